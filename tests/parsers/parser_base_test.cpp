// Sync scanners, stream detectors and listeners.
#include <gtest/gtest.h>

#include "parsers/base/parser.h"
#include "parsers/base/stream.h"
#include "parsers/base/stream_detector.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

/// Finds "sync", one byte at a time.
class WordScanner : public SPL::BaseParserSimple {
public:
    WordScanner() : BaseParserSimple(4) {}

    // first(4) requires at least four bytes, which is the window size given to the base class; the
    // two numbers must stay the same.
    bool IsSync(ByteSpan bytes) const override { return std::ranges::equal(bytes.first(4), sync_); }

private:
    std::string_view sync_ = "sync";
};

Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }
std::string text_of(ByteSpan bytes) { return {bytes.begin(), bytes.end()}; }

TEST(SyncScanner, KeepsASyncThatAWindowCutsOff) {
    WordScanner scanner;
    const Bytes short_window = bytes_of("syn");
    scanner.SetData(short_window);
    EXPECT_TRUE(scanner.FindSync().empty());
    EXPECT_EQ(scanner.GetPosition(), 0u);
    EXPECT_EQ(text_of(scanner.GetUnconsumed()), "syn");

    const Bytes first = bytes_of("..sync..syn");
    scanner.SetData(first);
    EXPECT_EQ(text_of(scanner.FindSync()), "sync..syn");
    // The sync starts at 2 and its window ends at 6. GetRemaining() counts from that end, 11 - 6 =
    // 5, but GetAvailable() counts from the sync, 11 - 2 = 9.
    EXPECT_EQ(scanner.GetPosition(), 6u);
    EXPECT_EQ(scanner.GetRemaining(), 5u);
    EXPECT_EQ(scanner.GetAvailable(), 9u) << "counted from the sync";
    EXPECT_TRUE(scanner.FindSync().empty());
    // The tail is copied out before SetData replaces the data. Put in front of the next bytes, it
    // completes the sync that was cut in two.
    const std::string tail = text_of(scanner.GetUnconsumed());
    EXPECT_EQ(tail, ".syn") << "the last window stays for the next";

    const Bytes second = bytes_of(tail + "c!");
    scanner.SetData(second);
    EXPECT_EQ(text_of(scanner.FindSync()), "sync!");

    const Bytes at_end = bytes_of("..sync");
    scanner.SetData(at_end);
    EXPECT_EQ(text_of(scanner.FindSync()), "sync") << "a sync with its whole window counts";
}

TEST(SyncScanner, SkipsFromTheSyncFound) {
    WordScanner scanner;
    const Bytes bytes = bytes_of("xsync123");
    scanner.SetData(bytes);
    ASSERT_FALSE(scanner.FindSync().empty());
    EXPECT_EQ(scanner.Skip(0), 7u);
    EXPECT_EQ(scanner.GetPosition(), 1u) << "back to the sync";
    // Skip returns the bytes available before it moves, not the number skipped: 7 here, then 5
    // from position 3. A distance beyond the end stops at the end.
    EXPECT_EQ(scanner.Skip(2), 7u);
    EXPECT_EQ(text_of(scanner.GetUnconsumed()), "nc123");
    EXPECT_EQ(scanner.Skip(100), 5u);
    EXPECT_EQ(scanner.GetPosition(), bytes.size());
    EXPECT_TRUE(scanner.FindSync().empty());
    scanner.Clear();
    EXPECT_EQ(scanner.GetAvailable(), 0u);
}

class Detector : public SPL::BaseStreamDetector {};

TEST(StreamDetector, KeepsACopyOfTheConfiguration) {
    Detector detector;
    Bytes bytes = {1, 2, 3};
    detector.SetBuffer(bytes);
    // Changing the source after the call shows that the detector does not merely refer to it.
    bytes[0] = 9;
    EXPECT_EQ(Bytes(detector.GetBuffer().begin(), detector.GetBuffer().end()), Bytes({1, 2, 3}));
    EXPECT_TRUE(detector.SetBuffer({}).empty());
    EXPECT_TRUE(detector.GetBuffer().empty());
    // Storing a configuration does not by itself count as a detection.
    EXPECT_FALSE(detector.IsDetected());
}

class Listener : public SPL::BaseNotify {
public:
    void Notify(SPL::StreamStateHelper* source) override { heard.push_back(source->GetCurrentEvent()); }

    std::vector<const SPL::BaseEvent*> heard;
};

TEST(StreamState, NotifiesEachListenerOnce) {
    SPL::StreamStateHelper source;
    const SPL::BaseEvent event;
    // An event sent before any listener is added is not delivered later, so the listeners below
    // hear one event and not two.
    source.NotifyListeners(&event);
    Listener first;
    Listener second;
    source.AddListener(&first);
    source.AddListener(&second);
    source.AddListener(&first);
    source.NotifyListeners(&event);
    EXPECT_EQ(first.heard, std::vector<const SPL::BaseEvent*>{&event});
    EXPECT_EQ(second.heard.size(), 1u);
    source.RemoveListener(&first);
    // Removing a listener that is no longer registered has no effect, and the other one goes on
    // hearing events.
    source.RemoveListener(&first);
    source.NotifyListeners(&event);
    EXPECT_EQ(first.heard.size(), 1u);
    EXPECT_EQ(second.heard.size(), 2u);
}

}  // namespace
}  // namespace trovix::test
