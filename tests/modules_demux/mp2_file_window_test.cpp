// The MPEG demuxer's file window reads the rest of a long span read in order up to a bound at once, in parts
// on several threads: what it hands out is what the window gives with ordinary reads, for spans of several
// lengths and bounds, at the end of the file, after a failed read and at the end of a file that grows; a
// source that a host's callbacks read is read on the calling thread alone. The bytes are held at the offset
// in the page that they have in the file.
#include "modules/mp2_demux/packets/file_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/os/os.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

using mp2::FileWindow;
using mp2::PartedReader;

constexpr int64_t kMiB = 1 << 20;

Bytes numbered_bytes(size_t size) {
    Bytes bytes(size);
    for (size_t n = 0; n < size; ++n) bytes[n] = static_cast<uint8_t>(n * 7 + n / 4099);
    return bytes;
}

/// A file in memory that notes each read: where, how long and on which thread. Reads that touch the bytes
/// from `bad_from` on (up to `bad_to`) fail; a read over `cut_at` ends there, as at the end of a file that
/// has grown since; the size it states may be less than it holds (a file that grows).
class NotingSource final : public ByteSource {
public:
    struct Read {
        int64_t position;
        size_t size;
        std::thread::id thread;
    };

    NotingSource(const Bytes& bytes, bool from_threads) : bytes_(bytes), from_threads_(from_threads) {}

    int64_t size() override { return stated_size >= 0 ? stated_size : std::ssize(bytes_); }
    bool reads_at_from_threads() const override { return from_threads_; }

    std::vector<Read> reads() const {
        const std::lock_guard lock(mutex_);
        return reads_;
    }

    int64_t bad_from = -1;
    int64_t bad_to = INT64_MAX;
    int64_t cut_at = -1;
    int64_t stated_size = -1;

private:
    std::optional<int64_t> read_in_place(int64_t position, std::span<uint8_t> buffer) override {
        {
            const std::lock_guard lock(mutex_);
            reads_.push_back({position, buffer.size(), std::this_thread::get_id()});
        }
        const int64_t end = position + std::ssize(buffer);
        if (bad_from >= 0 && position < bad_to && end > bad_from) return -1;
        const int64_t last = cut_at > position && cut_at < end ? cut_at : std::ssize(bytes_);
        if (position >= last) return 0;
        const auto count = static_cast<size_t>(std::min<int64_t>(std::ssize(buffer), last - position));
        std::copy_n(bytes_.begin() + position, count, buffer.begin());
        return static_cast<int64_t>(count);
    }
    bool seek(int64_t) override { return false; }
    int64_t read(std::span<uint8_t>) override { return -1; }

    const Bytes& bytes_;
    bool from_threads_;
    mutable std::mutex mutex_;
    std::vector<Read> reads_;
};

struct WindowCase {
    const char* name;
    int64_t file_size;
    int64_t start;
    int64_t bound;  ///< -1 for none.
    int64_t bad_from = -1;
    int64_t stated_size = -1;
    bool from_threads = true;
    /// Whether parts are read on other threads (where the machine has more than one core).
    bool helped = true;
    /// Bytes read in bounded spans before parts are read on other threads.
    int64_t before_fills = 0;
};

void PrintTo(const WindowCase& test, std::ostream* out) { *out << test.name; }

class FileWindowFill : public ::testing::TestWithParam<WindowCase> {};

/// A packet reader's walk from `start`: a DVD pack and the start code behind it at a time, with now and
/// then a longer packet, up to a pack past the bound or the end of the file; and the same walk again after a
/// seek back.
TEST_P(FileWindowFill, HandsOutWhatOrdinaryReadsGive) {
    const WindowCase& test = GetParam();
    const Bytes file = numbered_bytes(static_cast<size_t>(test.file_size));
    auto filled_source = std::make_unique<NotingSource>(file, test.from_threads);
    auto plain_source = std::make_unique<NotingSource>(file, false);
    for (NotingSource* source : {filled_source.get(), plain_source.get()}) {
        source->bad_from = test.bad_from;
        source->stated_size = test.stated_size;
    }
    const NotingSource& noted = *filled_source;
    FileWindow filled(std::move(filled_source), test.before_fills);
    FileWindow plain(std::move(plain_source));

    const int64_t end = test.bound >= 0 ? std::min(test.bound, test.file_size) : test.file_size;
    int calls = 0;
    for (int walk = 0; walk < 2; ++walk) {
        for (FileWindow* window : {&filled, &plain})
            window->set_read_end(test.bound >= 0 ? test.bound : FileWindow::kNoReadEnd);
        for (int64_t position = test.start + walk * 4096; position <= end; position += 2048, ++calls) {
            const size_t count = calls % 37 == 36 ? 40'000 : 2056;
            const ByteSpan got = filled.at(position, count);
            const ByteSpan expected = plain.at(position, count);
            ASSERT_EQ(std::min(got.size(), count), std::min(expected.size(), count)) << position;
            ASSERT_TRUE(std::equal(got.begin(), got.begin() + std::min(got.size(), expected.size()),
                                   expected.begin()))
                << position;
            ASSERT_EQ(filled.failed(), plain.failed()) << position;
            // Held at the offset in the page that they have in the file, where the system copies them
            // fastest.
            if (!got.empty()) {
                ASSERT_EQ(reinterpret_cast<uintptr_t>(got.data()) % 4096,
                          static_cast<uint64_t>(position) % 4096);
            }
            if (expected.size() < count) break;
        }
    }

    // Parts are read by other threads only where the source takes that, and never beyond the bound (plus
    // the bytes asked for) nor beyond the size that the file states.
    const std::vector<NotingSource::Read> reads = noted.reads();
    const bool helped = std::ranges::any_of(
        reads, [](const NotingSource::Read& read) { return read.thread != std::this_thread::get_id(); });
    const bool cores = get_cpu_count(CpuCount::process_affinity) > 1;
    EXPECT_EQ(helped, test.helped && cores);
    const int64_t stated = test.stated_size >= 0 ? test.stated_size : test.file_size;
    for (const NotingSource::Read& read : reads) {
        if (read.thread == std::this_thread::get_id()) continue;
        EXPECT_LE(read.position + static_cast<int64_t>(read.size), test.bound) << read.position;
        EXPECT_LE(read.position + static_cast<int64_t>(read.size), stated) << read.position;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spans, FileWindowFill,
    ::testing::Values(
        // A search window of 3 MiB and the pack above it, inside the file.
        WindowCase{"search_window", 12 * kMiB, 5 * kMiB, 8 * kMiB + 2056},
        // Of odd lengths, and starting at an odd position.
        WindowCase{"odd_window", 12 * kMiB + 333, 5 * kMiB + 77, 8 * kMiB + 5555},
        // Longer than one read at once: read in several.
        WindowCase{"longer_than_a_fill", 14 * kMiB, kMiB, 13 * kMiB + 1},
        // Too short to be read at once.
        WindowCase{"short_window", 12 * kMiB, 5 * kMiB, 6 * kMiB + 2056, -1, -1, true, false},
        // Reaching past the end of the file.
        WindowCase{"past_the_end", 10 * kMiB + 1000, 7 * kMiB, 11 * kMiB},
        // Without a bound the file is read as before.
        WindowCase{"unbounded", 6 * kMiB, 0, -1, -1, -1, true, false},
        // A read that fails in the span: from there on ordinary reads, which meet the failure as before.
        WindowCase{"failure_in_the_span", 12 * kMiB, 5 * kMiB, 8 * kMiB + 2056, 6 * kMiB + 100},
        WindowCase{"failure_past_the_span", 12 * kMiB, 5 * kMiB, 8 * kMiB + 2056, 9 * kMiB},
        // A file that grows: what lies past the size it states is read by ordinary reads as it comes.
        WindowCase{"growing_file", 12 * kMiB, 5 * kMiB, 8 * kMiB + 2056, -1, 7 * kMiB},
        WindowCase{"growing_file_short_of_a_fill", 12 * kMiB, 5 * kMiB, 8 * kMiB + 2056, -1,
                   5 * kMiB + 600'000, true, false},
        // A reader's first spans are read on its own thread, the later ones in parts.
        WindowCase{"first_spans_read_alone", 12 * kMiB, 5 * kMiB, 8 * kMiB + 2056, -1, -1, true, false,
                   FileWindow::kBoundedBeforeFills},
        WindowCase{"later_spans_in_parts", 20 * kMiB, kMiB, 19 * kMiB, -1, -1, true, true,
                   FileWindow::kBoundedBeforeFills},
        // A host's callbacks are never called from other threads.
        WindowCase{"host_callbacks", 12 * kMiB, 5 * kMiB, 8 * kMiB + 2056, -1, -1, false, false}),
    [](const ::testing::TestParamInfo<WindowCase>& param) { return std::string(param.param.name); });

struct PartsCase {
    const char* name;
    int64_t file_size;
    int64_t position;
    size_t size;
    int64_t bad_from = -1;
    int64_t bad_to = INT64_MAX;
    int64_t cut_at = -1;
};

void PrintTo(const PartsCase& test, std::ostream* out) { *out << test.name; }

class PartedRead : public ::testing::TestWithParam<PartsCase> {};

TEST_P(PartedRead, GivesWhatOneReadGives) {
    const PartsCase& test = GetParam();
    const Bytes file = numbered_bytes(static_cast<size_t>(test.file_size));
    NotingSource source(file, true);
    source.bad_from = test.bad_from;
    source.bad_to = test.bad_to;
    source.cut_at = test.cut_at;
    Bytes expected(test.size, 0xEE);
    const int64_t plain = source.read_at(test.position, expected);
    Bytes got(test.size, 0xEE);
    PartedReader parts;
    // Twice, so that the helpers started by the first read serve the second.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(parts.read_at(source, test.position, got), plain) << round;
        if (plain > 0) {
            ASSERT_TRUE(std::equal(got.begin(), got.begin() + plain, expected.begin())) << round;
        }
    }
}

constexpr size_t kPart = PartedReader::kPartSize;

INSTANTIATE_TEST_SUITE_P(
    Spans, PartedRead,
    ::testing::Values(PartsCase{"one_part", 4 * kMiB, 1000, kPart},
                      PartsCase{"two_parts", 4 * kMiB, 1000, kPart + 1},
                      PartsCase{"many_parts", 40 * kMiB, 3, 20 * kPart + 17},
                      // More than kMostParts: the parts grow.
                      PartsCase{"larger_parts", 40 * kMiB, 0, PartedReader::kMostParts* kPart * 2 + 5},
                      // The end of the file inside a part, and on a part's first byte.
                      PartsCase{"end_inside_a_part", 3 * kMiB + 12345, kMiB, 4 * kPart},
                      PartsCase{"end_at_a_part", kMiB + 2 * kPart, kMiB, 4 * kPart},
                      PartsCase{"from_the_end", 2 * kMiB, 2 * kMiB, 4 * kPart},
                      // An end met inside the span, behind which the file goes on: the read ends there.
                      PartsCase{"end_that_moved_on", 4 * kMiB, 0, 4 * kPart, -1, INT64_MAX, kPart + 99},
                      // A failure in the last part fails the whole read; one past the end of the file
                      // (which only a read there meets) does not.
                      PartsCase{"failure_in_the_last_part", 4 * kMiB, 0, 4 * kPart, 4 * kPart - 1},
                      PartsCase{"failure_in_the_first_part", 4 * kMiB, 0, 4 * kPart, 10, 11},
                      PartsCase{"failure_past_the_end", 3 * kMiB, 2 * kMiB, 4 * kPart, 3 * kMiB}),
    [](const ::testing::TestParamInfo<PartsCase>& param) { return std::string(param.param.name); });

/// Helpers that have had nothing to do for a while end, so that an idle reader keeps no threads; the next
/// read starts them again.
TEST(PartedReaderHelpers, EndWhenIdleAndStartAgain) {
    const Bytes file = numbered_bytes(8 * kMiB);
    NotingSource source(file, true);
    const size_t helpers =
        std::min<size_t>(PartedReader::kMostHelpers, get_cpu_count(CpuCount::process_affinity) - 1);
    // Long enough that none has ended by the end of the read that started it, on a machine that runs the
    // threads late (a helper that found every part taken waits from its start).
    PartedReader parts(std::chrono::milliseconds(2000));
    Bytes got(6 * kMiB);
    for (int round = 0; round < 2; ++round) {
        std::ranges::fill(got, 0);
        ASSERT_EQ(parts.read_at(source, 1000, got), std::ssize(got)) << round;
        ASSERT_TRUE(std::equal(got.begin(), got.end(), file.begin() + 1000)) << round;
        EXPECT_EQ(parts.running_helpers(), helpers) << round;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (parts.running_helpers() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(parts.running_helpers(), 0u) << round;
    }
}

/// Only the file system's files are read from several threads; the host's callbacks never are.
TEST(ByteSources, ReadFromThreadsOnlyForTheFileSystem) {
    const ScratchFolder folder;
    const std::string path = folder.file("bytes.mpg");
    write_file(path, numbered_bytes(4096));
    const std::unique_ptr<ByteSource> file = open_byte_source(FileSystemAccess{}, Path(path));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->reads_at_from_threads(), kFileReadsAtFromThreads);

    struct Host {
        static int32_t open(void*, const char*) { return 1; }
        static int64_t seek(void*, int32_t, int64_t position) { return position; }
        static int32_t read(void*, int32_t, uint8_t*, uint32_t count) { return static_cast<int32_t>(count); }
        static void close(void*, int32_t) {}
        static int64_t split_seek(void*, int64_t position) { return position; }
        static int32_t split_read(void*, uint8_t*, uint32_t count) { return static_cast<int32_t>(count); }
    };
    const std::unique_ptr<ByteSource> importer = open_byte_source(
        ImporterCallbackAccess{
            .open = Host::open, .seek = Host::seek, .read = Host::read, .close = Host::close, .length = 4096},
        Path(path));
    ASSERT_TRUE(importer);
    EXPECT_FALSE(importer->reads_at_from_threads());
    const std::unique_ptr<ByteSource> splitter = open_byte_source(
        SplitterCallbackAccess{.read = Host::split_read, .seek = Host::split_seek, .length = 4096},
        Path(path));
    ASSERT_TRUE(splitter);
    EXPECT_FALSE(splitter->reads_at_from_threads());
}

}  // namespace
}  // namespace trovix::test
