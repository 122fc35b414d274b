// The demuxer's search of a stream's first bytes for audio frames, as the bytes grow packet by packet.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "modules/mp2_demux/probe/content.h"

namespace trovix::mp2 {
namespace {

constexpr size_t kLayerTwoFrame = 384;  // 128 kbit/s at 48 kHz

/// MPEG-1 layer II frames of 384 bytes, their bodies zero.
std::vector<uint8_t> layer_two_frames(int count) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        const size_t at = bytes.size();
        bytes.resize(at + kLayerTwoFrame);
        bytes[at] = 0xFF, bytes[at + 1] = 0xFD, bytes[at + 2] = 0x84, bytes[at + 3] = 0x00;
    }
    return bytes;
}

/// Bytes that hold no frame header: no byte is 0xFF, 0x0B, 0x77, 0x7F, 0x64 or 0x56.
std::vector<uint8_t> noise(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(0x11 + i % 0x30);
    return bytes;
}

std::vector<uint8_t> joined(std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

/// Searches the bytes as they grow by `step`, from where each search before was settled, and checks each
/// answer against a search of the same bytes from their start.
void expect_as_from_the_start(const std::vector<uint8_t>& stream, size_t step) {
    size_t settled = 0;
    for (size_t size = step;; size += step) {
        const bool is_whole = size >= stream.size();
        const ByteSpan bytes = ByteSpan(stream).first(std::min(size, stream.size()));
        const AudioSearch search = identify_audio_from(bytes, is_whole, settled);
        const Content expected = identify_audio(bytes, is_whole);
        ASSERT_EQ(search.found.codec, expected.codec) << bytes.size() << " bytes";
        ASSERT_EQ(search.found.offset, expected.offset) << bytes.size() << " bytes";
        if (search.found.codec != Codec::unknown || is_whole) return;
        ASSERT_GE(search.settled, settled);
        settled = search.settled;
    }
}

TEST(Mp2AudioSearch, GrowingBytesGiveWhatASearchFromTheStartGives) {
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        size_t found_at;  // SIZE_MAX: nothing
    };
    // A header whose frame the bytes cut at every step, until the run is long enough; a run cut by the end
    // of the whole stream; headers of runs that break off; nothing at all.
    std::vector<uint8_t> broken = joined(noise(700), layer_two_frames(2));
    broken = joined(broken, noise(500));
    broken = joined(broken, layer_two_frames(4));
    const Case cases[] = {
        {"frames after noise", joined(noise(1000), layer_two_frames(5)), 1000},
        {"two frames that end the stream", layer_two_frames(2), 0},
        {"a run that breaks off, then one", broken, 700 + 2 * kLayerTwoFrame + 500},
        {"noise", noise(5000), SIZE_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Content whole = identify_audio(c.stream, true);
        if (c.found_at == SIZE_MAX) {
            EXPECT_EQ(whole.codec, Codec::unknown);
        } else {
            EXPECT_EQ(whole.codec, Codec::mpeg_audio);
            EXPECT_EQ(whole.offset, c.found_at);
        }
        for (const size_t step : {size_t{1}, size_t{7}, size_t{100}, size_t{384}, size_t{1000}})
            expect_as_from_the_start(c.stream, step);
    }
}

TEST(Mp2AudioSearch, SettlesNoOffsetWhoseRunTheEndCuts) {
    // Two whole frames and the header of a third: the run at 0 waits for more bytes, so nothing is
    // settled; the noise before frames is.
    const std::vector<uint8_t> frames = layer_two_frames(3);
    const AudioSearch cut = identify_audio_from(ByteSpan(frames).first(2 * kLayerTwoFrame + 12), false, 0);
    EXPECT_EQ(cut.found.codec, Codec::unknown);
    EXPECT_EQ(cut.settled, 0u);
    const std::vector<uint8_t> late = joined(noise(3000), layer_two_frames(1));
    const AudioSearch search = identify_audio_from(late, false, 0);
    EXPECT_EQ(search.found.codec, Codec::unknown);
    EXPECT_EQ(search.settled, 3000u);
    // Bytes that begin no sync word hold no frame whatever follows them, up to the last one.
    const std::vector<uint8_t> bare = noise(3000);
    EXPECT_EQ(identify_audio_from(bare, false, 0).settled, 3000u);
    EXPECT_EQ(identify_audio_from(bare, false, 2990).settled, 3000u);
}

}  // namespace
}  // namespace trovix::mp2
