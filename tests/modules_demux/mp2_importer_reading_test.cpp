// The importer's side of the MPEG demuxer: seeking by byte, damage, files that grow, time stamps that wrap.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/modules_demux/mp2_module.h"

namespace trovix::test {
namespace {

// Checks that byte seeks, damaged files, growing files and wrapping time stamps leave the
// demuxer's packets as they should be. Each test opens an ImporterDemuxer on a fixture, a damaged
// or growing copy, or host callbacks, and pulls packets through an ImporterParser for one pid. The
// reference is a straight read of the intact file, the file's own bytes, or what FFmpeg and
// ffprobe report. Seek and wrap tests share a helper that compares the next few chunks with that
// reference. The range here is 2^33 = 8589934592 ticks, after which a 33-bit time stamp starts
// again at zero.
constexpr int64_t kTimestampRange = int64_t{1} << 33;

// A new parser for each call, so the list begins at the start of the stream whatever other parsers
// on the same demuxer have done.
std::vector<Chunk> all_chunks(const ImporterDemuxer& demuxer, uint32_t pid) {
    ImporterParser parser(demuxer, pid);
    return parser.read_to_end();
}

/// Chunks are the same when the module says the same of them, wherever their payloads are.
bool same_chunk(const Chunk& a, const Chunk& b, int64_t shift = 0) {
    // The shift is added to the positions of `a` alone, so the expected chunk goes first and the
    // one read second. Times, flags and payloads must match without any shift.
    return a.packet.packet_position + shift == b.packet.packet_position &&
           a.packet.byte_position + shift == b.packet.byte_position && a.packet.time == b.packet.time &&
           a.packet.flags == b.packet.flags && a.payload == b.payload;
}

/// Whether the chunks that the parser gives from here on begin as `expected` does.
void expect_chunks_from_here(ImporterParser& parser, std::span<const Chunk> expected, int64_t shift = 0) {
    // Eight chunks at most keep the many seeks cheap. Near the end of the stream `expected` may be
    // shorter, and then just that many are asked for.
    const std::vector<Chunk> read = parser.read_to_end(std::min<size_t>(expected.size(), 8));
    // Guards the indexing below. A fatal failure here leaves this helper but not the test that
    // called it.
    ASSERT_EQ(read.size(), std::min<size_t>(expected.size(), 8));
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_TRUE(same_chunk(expected[i], read[i], shift))
            << "chunk " << i << " at " << read[i].packet.packet_position << ", expected at "
            << expected[i].packet.packet_position + shift;
}

struct SeekCase {
    const char* file;
    mpeg_stream_kind kind;
};

void PrintTo(const SeekCase& c, std::ostream* out) { *out << c.file << " kind " << c.kind; }

class ByteSeek : public testing::TestWithParam<SeekCase> {};

TEST_P(ByteSeek, LandsOnTheNextPacketAndDeliversFromThere) {
    const std::string path = fixture(GetParam().file);
    const ImporterDemuxer demuxer(path);
    ASSERT_TRUE(demuxer.is_open());
    const uint32_t pid = demuxer.pid_of_kind(GetParam().kind);
    const std::vector<Chunk> chunks = all_chunks(demuxer, pid);
    const bool is_elementary = demuxer.file_info().file_kind == MPEG_FILE_ELEMENTARY;
    // The loop below reads chunks[k + 1] for k up to size - 2, so a short list would run out of
    // bounds or repeat the same few places.
    ASSERT_GT(chunks.size(), is_elementary ? 4u : 20u);

    ImporterParser parser(demuxer, pid);
    for (const size_t k : {size_t{0}, size_t{1}, chunks.size() / 3, chunks.size() / 2, chunks.size() - 2}) {
        const int64_t position = chunks[k].packet.packet_position;
        const int64_t next_position = chunks[k + 1].packet.packet_position;
        // With packets at 2048 and 4096 the targets are 2048, 2049 and 3072: the first must land
        // on 2048 itself, the other two on 4096. One parser serves all targets, so each seek must
        // also drop what the one before left behind.
        for (const int64_t target : {position, position + 1, (position + next_position) / 2}) {
            SCOPED_TRACE("seek to " + std::to_string(target) + " near chunk " + std::to_string(k));
            ASSERT_EQ(parser.seek(target), DEMUX_SEEK_OK);
            // An elementary stream has no packet layer to align to, so delivery starts at the very
            // byte asked for. Its chunks are then cut differently from those of the straight read,
            // which is why the file's bytes are the reference here.
            if (is_elementary) {
                const std::optional<demux_packet> first = parser.next();
                ASSERT_TRUE(first && first->size > 0);
                EXPECT_EQ(copy_of(first->packet_position), target);
                EXPECT_EQ(copy_of(first->byte_position), target);
                const Bytes file = read_file(path);
                EXPECT_TRUE(std::equal(first->data, first->data + first->size, file.begin() + target));
                continue;
            }
            // The first chunk at or behind the target. For k = size - 2 this may be the last
            // chunk, and the comparison then covers one chunk.
            const auto from = std::ranges::find_if(chunks, [&](const Chunk& chunk) {
                return chunk.packet.packet_position == target || chunk.packet.packet_position > target;
            });
            expect_chunks_from_here(parser, std::span(from, chunks.end()));
        }
    }

    const int64_t size = static_cast<int64_t>(demuxer.file_info().file_size);
    // A seek past the end has its own result code, yet the parser stays usable: the next read
    // gives an empty packet marked as end of stream, not nothing.
    EXPECT_EQ(parser.seek(size + 1000), DEMUX_SEEK_PAST_END);
    const std::optional<demux_packet> end = parser.next();
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->end_of_stream && end->size == 0);
    // A negative position counts as the start of the file. Coming after the end of stream, this
    // also shows that a seek clears that state.
    ASSERT_EQ(parser.seek(-5), DEMUX_SEEK_OK);
    expect_chunks_from_here(parser, chunks);
}

const SeekCase kSeekCases[] = {
    {"program_streams.vob", MPEG_KIND_VIDEO},   {"program_streams.vob", MPEG_KIND_DVD_LPCM},
    {"system_mpeg1.mpg", MPEG_KIND_MPEG_AUDIO}, {"transport_188.ts", MPEG_KIND_VIDEO},
    {"transport_188.ts", MPEG_KIND_AC3},        {"transport_192.m2ts", MPEG_KIND_VIDEO},
    {"elementary.m2v", MPEG_KIND_VIDEO},        {"elementary.mp2", MPEG_KIND_MPEG_AUDIO},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, ByteSeek, testing::ValuesIn(kSeekCases));

// The first two kinds overwrite bytes and keep the length; the last two change it, so everything
// behind the damage moves.
enum class Damage { random_bytes, zeros, bytes_cut, bytes_inserted };

struct DamageCase {
    const char* file;
    Damage damage;
    double where;  ///< As a part of the file.
    int64_t size;
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.file << " damage " << static_cast<int>(c.damage) << " at " << c.where << " of " << c.size;
}

// Works on its own copy of the bytes, so the caller's original stays as the reference. Where the
// damage overwrites or cuts, start plus size must lie within the file, as nothing here checks it.
Bytes damaged(Bytes bytes, const DamageCase& damage) {
    const auto start = static_cast<int64_t>(static_cast<double>(bytes.size()) * damage.where);
    const auto at = bytes.begin() + start;
    // The fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 random(7);
    switch (damage.damage) {
        case Damage::random_bytes:
            std::generate_n(at, damage.size, [&] { return static_cast<uint8_t>(random()); });
            break;
        case Damage::zeros: std::fill_n(at, damage.size, 0); break;
        case Damage::bytes_cut: bytes.erase(at, at + damage.size); break;
        // 0x47 is the sync byte of transport packets, so in a transport stream each inserted byte
        // looks like the start of one.
        case Damage::bytes_inserted: bytes.insert(at, damage.size, 0x47); break;
    }
    return bytes;
}

class DamagedFile : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFile, StreamsGoOnBehindTheDamage) {
    const DamageCase& c = GetParam();
    const std::string path = fixture(c.file);
    const Bytes original = read_file(path);
    const ScratchFolder folder;
    const std::string copy = folder.file(std::string("damaged_") + c.file);
    write_file(copy, damaged(original, c));

    const ImporterDemuxer intact(path);
    const ImporterDemuxer broken(copy);
    ASSERT_TRUE(broken.is_open());
    // Must be computed just as in damaged(), rounding included, or the limits below would not fit
    // the copy.
    const auto start = static_cast<int64_t>(static_cast<double>(original.size()) * c.where);
    // Inserting destroys no original byte, so packets from `start` on count as behind the damage.
    // The other kinds lose the bytes from start up to start + size.
    const int64_t end = c.damage == Damage::bytes_inserted ? start : start + c.size;
    // From a position in the original to that in the copy: a cut of 777 bytes moves a packet at
    // 500000 to 499223, an insertion of 93 moves it to 500093.
    const int64_t shift = c.damage == Damage::bytes_cut        ? -c.size
                          : c.damage == Damage::bytes_inserted ? c.size
                                                               : 0;
    for (const ImporterDemuxer::Entry& entry : intact.streams()) {
        SCOPED_TRACE("pid " + std::to_string(entry.info.pid));
        const std::vector<Chunk> before = all_chunks(intact, entry.info.pid);
        const std::vector<Chunk> after = all_chunks(broken, entry.info.pid);
        // Whole packets in front of the damage are as they were, and so is every packet that begins behind
        // it.
        constexpr int64_t kLongestPacket = 1 << 16;
        // A packet that begins before the damage may still reach into it, so a margin of 65536
        // bytes is left out. With the damage at 200000, a packet at 134463 counts and one at
        // 134464 does not.
        const auto intact_front = std::ranges::count_if(before, [&](const Chunk& chunk) {
            return chunk.packet.packet_position + kLongestPacket < start;
        });
        const auto intact_back = std::ranges::count_if(
            before, [&](const Chunk& chunk) { return chunk.packet.packet_position >= end; });
        // At least, not exactly: packets in or near the damage may be lost, changed or added, and
        // no claim is made about them. The check also keeps both loops within `after`.
        ASSERT_GE(after.size(), static_cast<size_t>(intact_front + intact_back));
        for (ptrdiff_t i = 0; i < intact_front; ++i)
            EXPECT_TRUE(same_chunk(before[i], after[i])) << "chunk " << i;
        // Counted from the back, since the number of chunks read from the damaged stretch is
        // unknown and indexes from the front no longer match.
        for (ptrdiff_t i = 1; i <= intact_back; ++i) {
            const Chunk& expected = before[before.size() - i];
            const Chunk& read = after[after.size() - i];
            EXPECT_TRUE(same_chunk(expected, read, shift)) << "chunk at " << expected.packet.packet_position
                                                           << " read at " << read.packet.packet_position;
        }
    }
}

// The cuts and the insertion in transport streams are no multiples of the packet size, so the
// parser must find the packet grid anew: 1001 is 5 * 188 + 61, which leaves later packets 61 bytes
// off.
const DamageCase kDamageCases[] = {
    {"program_streams.vob", Damage::random_bytes, 0.4, 5000},
    {"program_streams.vob", Damage::zeros, 0.5, 70000},
    {"program_streams.vob", Damage::bytes_cut, 0.3, 777},
    {"system_mpeg1.mpg", Damage::random_bytes, 0.5, 3000},
    {"transport_188.ts", Damage::random_bytes, 0.4, 5000},
    {"transport_188.ts", Damage::bytes_cut, 0.5, 1001},
    {"transport_188.ts", Damage::bytes_inserted, 0.6, 93},
    {"transport_188.ts", Damage::zeros, 0.3, 100000},
    {"transport_192.m2ts", Damage::zeros, 0.5, 4000},
    {"transport_192.m2ts", Damage::bytes_cut, 0.3, 5},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedFile, testing::ValuesIn(kDamageCases));

// The stream closes on return, which flushes the bytes to the file before a parser reads on.
void append_file(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::app);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class GrowingFile : public testing::TestWithParam<const char*> {};

/// A recorder writes on while the file is read: each write is read when the parser has met the end.
TEST_P(GrowingFile, WritesAfterTheOpenAreRead) {
    const Bytes whole = read_file(fixture(GetParam()));
    const ScratchFolder folder;
    const std::string path = folder.file(GetParam());
    const size_t first_part = whole.size() * 2 / 5;
    write_file(path, std::span(whole).first(first_part));

    const ImporterDemuxer growing(path);
    ASSERT_TRUE(growing.is_open());
    EXPECT_EQ(growing.file_info().file_size, first_part);
    std::map<uint32_t, std::unique_ptr<ImporterParser>> parsers;
    std::map<uint32_t, Bytes> read;
    for (const ImporterDemuxer::Entry& entry : growing.streams())
        parsers[entry.info.pid] = std::make_unique<ImporterParser>(growing, entry.info.pid);

    // For a file of 1000 bytes the lengths are 400, 603, 999 and 1000. The first round appends
    // nothing; the third stops one byte short of the end, so the last byte arrives alone.
    for (const size_t written : {first_part, whole.size() * 3 / 5 + 3, whole.size() - 1, whole.size()}) {
        if (written > first_part) {
            const size_t before = static_cast<size_t>(std::filesystem::file_size(path));
            append_file(path, std::span(whole).subspan(before, written - before));
        }
        for (auto& [pid, parser] : parsers) {
            // The same parsers live through all rounds, so each call must return just what came
            // since the last end. A packet cut off by the end of one round may be neither lost nor
            // given twice.
            const Bytes more = parser->payload_to_end();
            read[pid].insert(read[pid].end(), more.begin(), more.end());
        }
    }
    // No length is passed here, just 0, and the size reported afterwards is still that of the
    // whole file on disk. The host callback test passes the real length instead.
    EXPECT_EQ(importer_entries().mpegDemuxUpdateFilesize(growing.get(), parsers.begin()->second->id(), 0), 0);
    EXPECT_EQ(growing.file_info().file_size, whole.size());

    const ImporterDemuxer complete(fixture(GetParam()));
    for (auto& [pid, bytes] : read) {
        ImporterParser parser(complete, pid);
        EXPECT_TRUE(bytes == parser.payload_to_end()) << "pid " << pid;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GrowingFile,
                         testing::Values("program_streams.vob", "transport_188.ts", "transport_192.m2ts",
                                         "elementary.m2v"));

/// The importer's host callbacks say how long the file is, and tell a growing file's new length.
TEST(GrowingFile, HostCallbacksTellTheLength) {
    const Bytes whole = read_file(fixture("transport_188.ts"));
    // Declared before the demuxer, so it is destroyed after it and the callbacks have their data
    // for as long as the demuxer exists.
    VirtualFile file(whole);
    file.set_length(static_cast<int64_t>(whole.size() / 2));
    mpeg_demux_settings settings{};
    file.use_in(settings);
    const ImporterDemuxer growing("any name", settings);
    ASSERT_TRUE(growing.is_open());
    EXPECT_EQ(growing.file_info().file_size, whole.size() / 2);
    ImporterParser parser(growing, growing.pid_of_kind(MPEG_KIND_VIDEO));
    Bytes read = parser.payload_to_end();

    // The parser has already met the end at the old length. After the update it must go on from
    // there, so that both parts joined equal FFmpeg's copy of the video.
    file.set_length(static_cast<int64_t>(whole.size()));
    const int64_t length = file.length();
    EXPECT_EQ(importer_entries().mpegDemuxUpdateFilesize(growing.get(), parser.id(), length), 0);
    EXPECT_EQ(growing.file_info().file_size, whole.size());
    const Bytes rest = parser.payload_to_end();
    read.insert(read.end(), rest.begin(), rest.end());
    EXPECT_TRUE(read == ffmpeg_output(fixture("transport_188.ts"), "-map 0:v -c copy -f mpeg2video"));
}

/// (position, PTS) of the packets with which ffprobe says a PES packet begins, its time stamps unwrapped as
/// FFmpeg unwraps them.
std::vector<std::pair<int64_t, int64_t>> ffprobe_packet_starts(const std::string& path, const char* stream) {
    const Bytes text = output_of(std::string("ffprobe -v fatal -select_streams ") + stream +
                                 " -show_entries packet=pos,pts -of csv=p=0 '" + path + "'");
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::vector<std::pair<int64_t, int64_t>> starts;
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        // Packets without a position are passed over, as there is no chunk to look up for them.
        if (comma == std::string::npos || line.substr(comma + 1).starts_with("N/A")) continue;
        // ffprobe prints the PTS first although the position is asked for first, so the fields are
        // swapped: the line "-900,564" becomes (564, -900).
        starts.emplace_back(std::stoll(line.substr(comma + 1)), std::stoll(line.substr(0, comma)));
    }
    return starts;
}

TEST(Timestamps, CountOnAcrossTheWrapAt33Bits) {
    const std::string path = fixture("transport_wrap.ts");
    const ImporterDemuxer demuxer(path);
    ASSERT_TRUE(demuxer.is_open());
    for (const auto& [kind, stream] :
         {std::pair{MPEG_KIND_VIDEO, "v:0"}, std::pair{MPEG_KIND_MPEG_AUDIO, "a:0"}}) {
        SCOPED_TRACE(stream);
        const std::vector<Chunk> chunks = all_chunks(demuxer, demuxer.pid_of_kind(kind));
        const auto starts = ffprobe_packet_starts(path, stream);
        ASSERT_FALSE(starts.empty());
        // FFmpeg makes the times before the wrap negative, we make those after it count on.
        const int64_t wrap = starts.front().second < 0 ? kTimestampRange : 0;
        size_t compared = 0;
        bool passed_the_wrap = false;
        for (const auto& [position, pts] : starts) {
            const auto chunk =
                std::ranges::find(chunks, position, [](const Chunk& c) { return c.packet.packet_position; });
            ASSERT_NE(chunk, chunks.end()) << position;
            // The PTS counts at 90 kHz and the module's time at 27 MHz, hence 300. A PTS of -900
            // becomes (8589934592 - 900) * 300 = 2576980107600.
            EXPECT_EQ(copy_of(chunk->packet.time), (pts + wrap) * 300) << "at " << position;
            passed_the_wrap = passed_the_wrap || chunk->packet.time >= kTimestampRange * 300;
            ++compared;
        }
        // Without a time past the range the comparisons above would hold even if nothing were
        // unwrapped.
        EXPECT_TRUE(passed_the_wrap);
        EXPECT_GT(compared, 20u);

        // A parser that begins behind the wrap counts on as well.
        ImporterParser parser(demuxer, demuxer.pid_of_kind(kind));
        const Chunk& late = chunks[chunks.size() * 3 / 4];
        ASSERT_EQ(parser.seek(late.packet.packet_position), DEMUX_SEEK_OK);
        // One chunk is enough, because its time is compared too: the new parser must give the same
        // unwrapped time as the one that read through the wrap.
        expect_chunks_from_here(parser, std::span(&late, 1));
    }
}

}  // namespace
}  // namespace trovix::test
