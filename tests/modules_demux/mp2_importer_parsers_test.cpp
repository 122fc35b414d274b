// The importer's side of the MPEG demuxer: parsers over one file, the host's callbacks, files beyond 4 GiB,
// sleep and wake, navigation packets, and what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/os/path.h"

#include "tests/modules_demux/mp2_module.h"
#include "tests/modules_demux/mpeg_syntax.h"

namespace trovix::test {
namespace {

// Compares two lists of packets in order. The entries of `b` must lie `shift` bytes behind those
// of `a`, in packet position and in byte position, while times and payloads must be the same.
// Lists of different lengths are never equal, and two empty ones are, so a caller has to make sure
// that there is something to compare.
bool same_chunks(const std::vector<Chunk>& a, const std::vector<Chunk>& b, int64_t shift = 0) {
    return std::ranges::equal(a, b, [&](const Chunk& x, const Chunk& y) {
        return x.packet.packet_position + shift == y.packet.packet_position &&
               x.packet.byte_position + shift == y.packet.byte_position && x.packet.time == y.packet.time &&
               x.payload == y.payload;
    });
}

/// The file twice, with more than 4 GiB of filler between: padding packets, or transport packets of the
/// null PID.
class LargeFile {
public:
    // Keeps a reference to `file`, so the bytes must outlive this object. Nothing of the filler's
    // gigabytes is stored: one unit of it is built here and at() repeats it.
    LargeFile(const Bytes& file, bool is_transport) : file_(file) {
        const int64_t unit = is_transport ? 188 : 2048;
        // Rounds 5 GiB up to whole units, so that the second copy begins where a filler unit ends.
        // Units of 2048 divide 5368709120 evenly; with units of 188 there are 76 bytes over, and
        // the size becomes 5368709232. The 5 is made 64 bits wide before the shift, which would
        // overflow an int.
        filler_size_ = ((int64_t{5} << 30) + unit - 1) / unit * unit;
        // The 0xFF bytes are the stuffing; the header written over the start of the unit makes it
        // a packet that demuxers skip.
        filler_unit_.assign(unit, 0xFF);
        if (is_transport) {
            // Sync byte, PID 0x1FFF and the flag for payload without an adaptation field; the 184
            // bytes behind it stay 0xFF.
            std::ranges::copy(Bytes{0x47, 0x1F, 0xFF, 0x10}, filler_unit_.begin());
        } else {
            // The start code of a padding packet and its length, 0x07FA = 2042: with the 6 bytes
            // of this header that makes 2048, so one packet ends exactly where the next begins.
            std::ranges::copy(Bytes{0, 0, 1, 0xBE, 0x07, 0xFA}, filler_unit_.begin());
        }
    }

    // What has to be added to a position in the small file to get the same byte in the second
    // copy. It lies beyond 5 GiB, so a position cut to 32 bits anywhere on the way would point
    // somewhere else.
    int64_t second_copy() const { return std::ssize(file_) + filler_size_; }
    int64_t length() const { return second_copy() + std::ssize(file_); }

    // Works out the buffer byte by byte. The span asked for must lie within length(), as at()
    // checks no upper end.
    void read(int64_t position, std::span<uint8_t> buffer) const {
        for (uint8_t& byte : buffer) byte = at(position++);
    }

private:
    // Three ranges: the first copy, the filler and the second copy. In the filler the distance
    // from the end of the first copy, modulo the unit, picks the byte: with units of 188, the byte
    // 190 behind the first copy is byte 2 of the unit.
    uint8_t at(int64_t position) const {
        if (position < std::ssize(file_)) return file_[position];
        if (position >= second_copy()) return file_[position - second_copy()];
        return filler_unit_[(position - std::ssize(file_)) % std::ssize(filler_unit_)];
    }

    // Not owned; both copies are read from it.
    const Bytes& file_;
    int64_t filler_size_;
    Bytes filler_unit_;
};

class BeyondFourGiB : public testing::TestWithParam<const char*> {};

// Opens the fixture itself and the enlarged file side by side. The packets that the small file
// gives from its middle on are the expectation for the second copy, with their positions moved by
// second_copy().
TEST_P(BeyondFourGiB, PositionsAndSizesHave64Bits) {
    const Bytes bytes = read_file(fixture(GetParam()));
    const ImporterDemuxer small(fixture(GetParam()));
    // The filler has to suit the kind of stream, so the demuxer's own finding about the small file
    // chooses it.
    const bool is_transport = small.file_info().file_kind == MPEG_FILE_TRANSPORT;
    const LargeFile large(bytes, is_transport);
    // The callback refers to `large`, and the demuxer reads through `file`; being declared in this
    // order, each is destroyed after what uses it.
    VirtualFile file(large.length(),
                     [&](int64_t position, std::span<uint8_t> buffer) { large.read(position, buffer); });
    mpeg_demux_settings settings{};
    file.use_in(settings);
    const ImporterDemuxer demuxer("large", settings);
    ASSERT_TRUE(demuxer.is_open());
    const mpeg_file_info info = demuxer.file_info();
    EXPECT_EQ(copy_of(info.file_size), static_cast<uint64_t>(large.length()));
    EXPECT_EQ(copy_of(info.last_position), static_cast<uint64_t>(large.length()));

    for (const ImporterDemuxer::Entry& entry : small.streams()) {
        SCOPED_TRACE("pid " + std::to_string(entry.info.pid));
        ImporterParser original(small, entry.info.pid);
        const std::vector<Chunk> chunks = original.read_to_end();
        // Guards the comparison below, which would hold for two empty lists too.
        ASSERT_GT(chunks.size(), 10u);
        const Chunk& from = chunks[chunks.size() / 2];
        const std::vector<Chunk> rest(chunks.begin() + static_cast<ptrdiff_t>(chunks.size() / 2),
                                      chunks.end());

        ImporterParser parser(demuxer, entry.info.pid);
        // Seeks to the exact start of the middle packet in the second copy, so the first packet
        // handed out has to be that one and not its neighbour.
        ASSERT_EQ(parser.seek(large.second_copy() + from.packet.packet_position), DEMUX_SEEK_OK);
        EXPECT_TRUE(same_chunks(rest, parser.read_to_end(), large.second_copy()));
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BeyondFourGiB, testing::Values("program_streams.vob", "transport_188.ts"));

// Reads the streams one after another first, then all at the same time with a parser per thread on
// the same demuxer. Any state shared between the parsers, such as a file position, would show as a
// difference between the two results.
TEST(Parsers, ReadOneFileIndependentlyOnThreadsOfTheirOwn) {
    const ImporterDemuxer demuxer(fixture("transport_programs.ts"));
    ASSERT_TRUE(demuxer.is_open());
    std::vector<uint32_t> pids;
    for (const ImporterDemuxer::Entry& entry : demuxer.streams()) pids.push_back(entry.info.pid);
    pids.push_back(pids.front());  // Twice the same stream.
    std::vector<std::vector<Chunk>> alone;
    for (const uint32_t pid : pids) alone.push_back(ImporterParser(demuxer, pid).read_to_end());

    // Sized before the threads start: each thread writes its own element and the vector never
    // reallocates, so no lock is needed here.
    std::vector<std::vector<Chunk>> together(pids.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < pids.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run. The rest is captured by reference and lives until after the joins.
        threads.emplace_back([&, i] {
            ImporterParser parser(demuxer, pids[i]);
            // A seek halfway through, and back, changes nothing for the others.
            parser.read_to_end(5);
            parser.seek(static_cast<int64_t>(demuxer.file_info().file_size / 2));
            parser.read_to_end(5);
            // Back to the start, so that the list read next can be compared with the one that a
            // fresh parser gave.
            parser.seek(0);
            together[i] = parser.read_to_end();
        });
    }
    // All threads have to be finished before their results are looked at.
    for (std::thread& thread : threads) thread.join();
    for (size_t i = 0; i < pids.size(); ++i)
        EXPECT_TRUE(same_chunks(alone[i], together[i])) << "pid " << pids[i];
}

// Counts the host's open files at each step to see when a parser holds one, and checks that the
// packets read before the sleep and after the wake join without a gap or a repeat.
TEST(Parsers, SleepClosesTheFileAndWakeGoesOnWhereItStood) {
    const Bytes bytes = read_file(fixture("program_streams.vob"));
    VirtualFile file(bytes);
    mpeg_demux_settings settings{};
    file.use_in(settings);
    const ImporterDemuxer demuxer("program", settings);
    ASSERT_TRUE(demuxer.is_open());
    const uint32_t pid = demuxer.pid_of_kind(MPEG_KIND_AC3);
    // The temporary parser is gone at the end of this statement, and its file with it: the demuxer
    // alone keeps none open, which the count of 0 below relies on.
    const std::vector<Chunk> expected = ImporterParser(demuxer, pid).read_to_end();
    EXPECT_EQ(file.open_files(), 0);

    ImporterParser parser(demuxer, pid);
    std::vector<Chunk> read = parser.read_to_end(7);
    EXPECT_EQ(file.open_files(), 1);
    EXPECT_EQ(importer_entries().mpegDemuxSleepParser(demuxer.get(), parser.id()), 0);
    EXPECT_EQ(file.open_files(), 0);
    // Compares the copy made when the packet was read with the memory that its pointer still
    // refers to. This has to happen while the parser sleeps, before the wake and further reads.
    EXPECT_EQ(read.back().payload,
              Bytes(read.back().packet.data, read.back().packet.data + read.back().packet.size))
        << "the last packet is kept";
    EXPECT_EQ(importer_entries().mpegDemuxWakeParser(demuxer.get(), parser.id()), 0);
    EXPECT_EQ(file.open_files(), 1);
    // Appends to the seven packets read before the sleep, so the whole list is compared and not
    // just the part after it.
    for (Chunk& chunk : parser.read_to_end()) read.push_back(std::move(chunk));
    EXPECT_TRUE(same_chunks(expected, read));
}

TEST(Parsers, ReadErrorsAreReportedAsSuch) {
    const Bytes bytes = read_file(fixture("transport_188.ts"));
    VirtualFile file(bytes);
    mpeg_demux_settings settings{};
    file.use_in(settings);
    const ImporterDemuxer demuxer("failing", settings);
    ASSERT_TRUE(demuxer.is_open());
    ImporterParser parser(demuxer, demuxer.pid_of_kind(MPEG_KIND_VIDEO));
    ASSERT_EQ(parser.read_to_end(3).size(), 3u);
    file.fail_reads();
    std::optional<demux_packet> packet;
    // Data read before the failure may still give some packets, so the loop allows for a number of
    // them. It ends when next() gives nothing; the limit of 1000 keeps a parser that never reports
    // the failure from looping on.
    for (int i = 0; i < 1000 && (packet = parser.next()); ++i) {
        ASSERT_FALSE(packet->end_of_stream) << "a read error is no end";
    }
    // Tells the two ways out of the loop apart: after 1000 packets without an error there would
    // still be one here.
    EXPECT_FALSE(packet);
}

/// The payloads that mpegDemuxPush writes to the stream's copy operation.
struct PushedBytes {
    // A copy of a null stream's record in which the test replaces the owner and the copy
    // operation; the other entries stay as they were.
    bufstream stream;
    Bytes bytes;
    size_t most_per_copy = SIZE_MAX;
};

TEST(Parsers, PushWritesTheNextPayloadToTheStream) {
    // The expected bytes come from an ordinary parser that reads the same stream packet by packet,
    // so pushing and pulling are held against each other.
    const ImporterDemuxer demuxer(fixture("system_mpeg1.mpg"));
    const uint32_t pid = demuxer.pid_of_kind(MPEG_KIND_MPEG_AUDIO);
    const Bytes expected = ImporterParser(demuxer, pid).payload_to_end();

    BufstreamPtr base = null_stream_create();
    PushedBytes pushed{*base};
    // Leads the callback, which can capture nothing, back to this object. `pushed` must therefore
    // not be moved or copied from here on.
    pushed.stream.owner = &pushed;
    pushed.most_per_copy = 100;  // A stream that takes a little at a time gets it all.
    // Returns how much it took, which may be less than offered; the caller has to offer the rest
    // again. A payload of 250 bytes takes three calls, of 100, 100 and 50 bytes.
    pushed.stream.copy = [](bufstream* self, uint8_t* data, uint32_t count) {
        auto& sink = *static_cast<PushedBytes*>(self->owner);
        const auto taken = static_cast<uint32_t>(std::min<size_t>(count, sink.most_per_copy));
        sink.bytes.insert(sink.bytes.end(), data, data + taken);
        return taken;
    };
    const uint32_t parser = importer_entries().mpegDemuxNewParser(demuxer.get(), nullptr);
    mpeg_stream_settings settings{.pid = pid, .packets = &pushed.stream};
    ASSERT_EQ(importer_entries().mpegDemuxAddStream(demuxer.get(), parser, &settings), 0);
    int32_t result = 0;
    // Each call that returns 0 has pushed and the loop goes on; the first other value ends it. The
    // check behind it accepts just 2, so an error does not pass for the end of the stream.
    while ((result = importer_entries().mpegDemuxPush(demuxer.get(), parser)) == 0) {
    }
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(pushed.bytes == expected);
    EXPECT_EQ(importer_entries().mpegDemuxFreeParser(demuxer.get(), parser), 0);
}

TEST(Parsers, StopPositionEndsTheStreamUntilItIsLifted) {
    const ImporterDemuxer demuxer(fixture("transport_188.ts"));
    const uint32_t pid = demuxer.pid_of_kind(MPEG_KIND_MPEG_AUDIO);
    const std::vector<Chunk> all = ImporterParser(demuxer, pid).read_to_end();
    // One byte before the middle packet, so that packet is the first one beyond the stop. Of 9
    // packets the one with index 4 is left out, and the 4 before it are read: all.size() / 2 in
    // either case, odd or even.
    const int64_t stop = all[all.size() / 2].packet.packet_position - 1;

    ImporterParser parser(demuxer, pid);
    parser.set_stop_position(stop);
    std::vector<Chunk> read = parser.read_to_end();
    ASSERT_FALSE(read.empty());
    EXPECT_LE(read.back().packet.packet_position, stop);
    EXPECT_EQ(read.size(), all.size() / 2);
    // 0 lifts the limit. The same parser then goes on without a seek, so the end it reported must
    // not stick, and the packet at which it stopped must not be lost.
    parser.set_stop_position(0);
    for (Chunk& chunk : parser.read_to_end()) read.push_back(std::move(chunk));
    EXPECT_TRUE(same_chunks(all, read));
}

// Both streams use the same bufstream. It answers packet requests while a stream is attached,
// refuses them after the removal, and answers again for the second stream.
TEST(Parsers, RemoveStreamGivesTheStreamBackAndTheParserTakesAnother) {
    const ImporterDemuxer demuxer(fixture("program_streams.vob"));
    BufstreamPtr packets = null_stream_create();
    const uint32_t parser = importer_entries().mpegDemuxNewParser(demuxer.get(), nullptr);
    mpeg_stream_settings video{.pid = demuxer.pid_of_kind(MPEG_KIND_VIDEO), .packets = packets.get()};
    mpeg_stream_settings audio{.pid = demuxer.pid_of_kind(MPEG_KIND_DTS), .packets = packets.get()};
    ASSERT_EQ(importer_entries().mpegDemuxAddStream(demuxer.get(), parser, &video), 0);
    EXPECT_NE(importer_entries().mpegDemuxAddStream(demuxer.get(), parser, &audio), 0)
        << "one stream at a time";
    demux_packet packet{};
    // Moves the parser into the file before the exchange, so that the audio stream's start,
    // checked further down, is not just the position of an unused parser.
    ASSERT_EQ(exchange_record(*packets, DEMUX_NEXT_PACKET, packet), 0u);
    EXPECT_EQ(importer_entries().mpegDemuxRemoveStream(demuxer.get(), parser, &video), 0);
    EXPECT_EQ(exchange_record(*packets, DEMUX_NEXT_PACKET, packet), BUFSTREAM_NOT_SERVED);
    ASSERT_EQ(importer_entries().mpegDemuxAddStream(demuxer.get(), parser, &audio), 0);
    ASSERT_EQ(exchange_record(*packets, DEMUX_NEXT_PACKET, packet), 0u);
    EXPECT_EQ(copy_of(packet.header[0]), 0x88) << "the DTS stream from its start";
    EXPECT_EQ(importer_entries().mpegDemuxFreeParser(demuxer.get(), parser), 0);
}

/// Counts the navigation packs of a DVD's program stream, each at the start of a 2048-byte sector.
size_t navigation_packs(const Bytes& file) {
    size_t count = 0;
    // Goes by whole sectors; a shorter rest at the end of the file is not looked at, which also
    // keeps the reads below inside the data.
    for (size_t sector = 0; sector + 2048 <= file.size(); sector += 2048) {
        // A pack header has 14 bytes, and the low three bits of its last byte give the number of
        // stuffing bytes behind it. With 0xF8 there are none and the next start code is at 14;
        // with 0xFB it is at 17.
        const size_t pack_size = 14 + (file[sector + 13] & 7);
        const auto at = file.begin() + static_cast<ptrdiff_t>(sector + pack_size);
        if (Bytes(at, at + 4) == Bytes{0, 0, 1, 0xBB})
            ++count;  // Only navigation packs have the system header.
    }
    return count;
}

// The number of packs is counted straight from the file's bytes, independently of the demuxer, and
// each pack must deliver one PCI and one DSI record of full size.
TEST(Navigation, PacketsOfADvdReachTheirReceivers) {
    const std::string path = fixture("dvd_title.vob");
    const ImporterDemuxer demuxer(path);
    NavigationLog log;
    ImporterParser parser(demuxer, demuxer.pid_of_kind(MPEG_KIND_VIDEO), &log);
    parser.read_to_end();
    const size_t packs = navigation_packs(read_file(path));
    ASSERT_GT(packs, 3u);
    EXPECT_EQ(log.pci.size(), packs);
    EXPECT_EQ(log.dsi.size(), packs);
    for (const Bytes& pci : log.pci) EXPECT_EQ(pci.size(), DVD_PCI_BYTES);
    for (const Bytes& dsi : log.dsi) EXPECT_EQ(dsi.size(), DVD_DSI_BYTES);
}

TEST(Navigation, APacketTooLongForTheRecordIsCutToIt) {
    const Bytes video = mpeg2_video_picture();
    Bytes file;
    for (int pack = 0; pack < 4; ++pack) {
        append(file, pack_header(pack * 3600));
        // Both are longer than their records. The first byte, set below, tells the two kinds
        // apart: 0x00 for PCI and 0x01 for DSI.
        Bytes pci(3000, 0x11), dsi(5000, 0x22);
        pci[0] = 0x00;
        dsi[0] = 0x01;
        append(file, plain_packet(0xBF, pci));
        append(file, plain_packet(0xBF, dsi));
        append(file, pes_packet(0xE0, video, pack * 3600));
    }
    const ScratchFolder folder;
    write_file(folder.file("long_navigation.vob"), file);
    const ImporterDemuxer demuxer(folder.file("long_navigation.vob"));
    ASSERT_TRUE(demuxer.is_open());
    NavigationLog log;
    ImporterParser parser(demuxer, 0xE0, &log);
    EXPECT_EQ(parser.read_to_end().size(), 4u);
    ASSERT_EQ(log.pci.size(), 4u);
    ASSERT_EQ(log.dsi.size(), 4u);
    // The record is filled with 0x11 from its first byte on, so the leading 0x00 that names the
    // kind is not part of it. The same goes for the 0x01 of the DSI packet.
    EXPECT_EQ(log.pci[0], Bytes(DVD_PCI_BYTES, 0x11));
    EXPECT_EQ(log.dsi[3], Bytes(DVD_DSI_BYTES, 0x22));
}

TEST(Refusals, FilesOfNoKindThatItReads) {
    const ScratchFolder folder;
    Bytes noise(300000);
    uint32_t state = 1;
    // A generator with a fixed seed, so the noise is the same in every run. The state wraps at 32
    // bits and bits 16 to 23 become the byte: the first state is 1103527590, which gives 0xC6.
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 16);
    const std::pair<const char*, Bytes> files[] = {{"empty.mpg", {}},
                                                   {"noise.ts", noise},
                                                   {"text.mpg", Bytes(5000, 'a')},
                                                   {"zeros.ts", Bytes(100000, 0)}};
    for (const auto& [name, bytes] : files) {
        write_file(folder.file(name), bytes);
        EXPECT_FALSE(ImporterDemuxer(folder.file(name)).is_open()) << name;
    }
    // This name was never written to the folder.
    EXPECT_FALSE(ImporterDemuxer(folder.file("missing.mpg")).is_open());
}

TEST(Refusals, NamesAndNumbersThatNameNothing) {
    const mpeg_dmux_struct& entries = importer_entries();
    const ImporterDemuxer demuxer(fixture("transport_programs.ts"));
    mpeg_demuxer* d = demuxer.get();
    mpeg_file_info file{};
    mpeg_program_info program{};
    mpeg_stream_info stream{};
    BufstreamPtr packets = null_stream_create();
    const uint32_t parser = entries.mpegDemuxNewParser(d, nullptr);
    const mpeg_stream_settings unknown_pid{.pid = 0x1234, .packets = packets.get()};
    // Names the same pid that a later call adds successfully, so the missing bufstream is what
    // gets this one refused.
    const mpeg_stream_settings no_stream{.pid = 0x100, .packets = nullptr};

    // The calls run while this array is built, in the order written; the loop behind it just
    // checks their results. The seek of a parser without a stream relies on the three refused
    // additions before it having left the parser empty.
    const std::pair<const char*, int32_t> refused[] = {
        {"file info of no instance", entries.mpegDemuxGetFileInfo(nullptr, &file)},
        {"file info into nothing", entries.mpegDemuxGetFileInfo(d, nullptr)},
        {"program -1", entries.mpegDemuxGetProgramInfo(d, &program, -1)},
        {"program 2", entries.mpegDemuxGetProgramInfo(d, &program, 2)},
        {"stream -1", entries.mpegDemuxGetStreamInfo(d, &stream, 0, -1)},
        {"stream 2", entries.mpegDemuxGetStreamInfo(d, &stream, 0, 2)},
        {"stream of program 5", entries.mpegDemuxGetStreamInfo(d, &stream, 5, 0)},
        {"unknown pid", entries.mpegDemuxAddStream(d, parser, &unknown_pid)},
        {"no bufstream", entries.mpegDemuxAddStream(d, parser, &no_stream)},
        {"no settings", entries.mpegDemuxAddStream(d, parser, nullptr)},
        {"unknown parser", entries.mpegDemuxSeek(d, parser + 100, 0)},
        {"parser without a stream", entries.mpegDemuxSeek(d, parser, 0)},
        {"push of no parser", entries.mpegDemuxPush(d, 0)},
        {"sleep of no parser", entries.mpegDemuxSleepParser(d, 77)},
        {"wake of no parser", entries.mpegDemuxWakeParser(d, 77)},
        {"free of no parser", entries.mpegDemuxFreeParser(d, 77)},
        {"open of no instance", entries.mpegDemuxOpen(nullptr, 0, "x")},
    };
    for (const auto& [what, result] : refused) EXPECT_NE(result, 0) << what;
    // A new parser's number is the result itself, so failure is 0 here, whereas the other entries
    // return 0 for success.
    EXPECT_EQ(entries.mpegDemuxNewParser(nullptr, nullptr), 0u);
    EXPECT_EQ(entries.mpegDemuxFreeParser(d, parser), 0);

    // Too small a record is not served.
    const mpeg_stream_settings video{.pid = 0x100, .packets = packets.get()};
    const uint32_t reader = entries.mpegDemuxNewParser(d, nullptr);
    ASSERT_EQ(entries.mpegDemuxAddStream(d, reader, &video), 0);
    uint8_t small[40];
    EXPECT_EQ(packets->auxinfo(packets.get(), 0, DEMUX_NEXT_PACKET, small, sizeof small),
              BUFSTREAM_NOT_SERVED);
    // A size is stated but there is no memory behind it; the null pointer alone must be enough to
    // refuse.
    EXPECT_EQ(packets->auxinfo(packets.get(), 0, DEMUX_NEXT_PACKET, nullptr, 214), BUFSTREAM_NOT_SERVED);
    EXPECT_EQ(packets->auxinfo(packets.get(), 0, 0x12345, small, sizeof small), BUFSTREAM_NOT_SERVED);
    EXPECT_EQ(entries.mpegDemuxFreeParser(d, reader), 0);

    // A failed open leaves no file open.
    EXPECT_NE(entries.mpegDemuxOpen(d, 0, nullptr), 0);
    // The demuxer had a file open until the failed call. That one is gone as well: there is
    // neither file information nor a new parser to be had.
    EXPECT_NE(entries.mpegDemuxGetFileInfo(d, &file), 0);
    EXPECT_EQ(entries.mpegDemuxNewParser(d, nullptr), 0u);
}

}  // namespace
}  // namespace trovix::test

namespace trovix::test {
namespace {

/// A file that the splitter's host has open: one position, moved by the callbacks' seeks.
struct SplitterFile {
    // Not owned; two of these may share the same bytes, as each keeps its own position and count
    // of reads.
    const Bytes* bytes;
    int64_t position = 0;
    int reads = 0;
};

// Gives the demuxer one handle to open with and another for a parser later. The counts of reads in
// the two files show which handle the callbacks were given.
TEST(HostCallbacks, SplitterCallbacksReadThroughTheHandleLastGiven) {
    const Bytes bytes = read_file(fixture("transport_188.ts"));
    SplitterFile first{&bytes}, second{&bytes};
    mpeg_demux_settings settings{
        .use_split_io = 1,
        .split_read =
            [](void* handle, uint8_t* buffer, uint32_t count) {
                auto& file = *static_cast<SplitterFile*>(handle);
                const auto size = static_cast<int64_t>(file.bytes->size());
                // What is left of the file, held between 0 and `count`: at 900 of 1000 bytes a
                // read of 188 takes 100, and at the end it takes 0. The signed 64-bit difference
                // keeps a position past the end from turning into a huge count.
                const auto taken = static_cast<uint32_t>(std::clamp<int64_t>(size - file.position, 0, count));
                std::copy_n(file.bytes->begin() + file.position, taken, buffer);
                file.position += taken;
                ++file.reads;
                return static_cast<int32_t>(taken);
            },
        .split_seek =
            [](void* handle, int64_t position) {
                static_cast<SplitterFile*>(handle)->position = position;
                return position;
            },
        .split_handle = &first,
        .file_length = static_cast<int64_t>(bytes.size())};
    mpeg_demuxer* demuxer = importer_entries().mpegDemuxNew(nullptr, nullptr, &settings);
    // No name is needed, since the file comes through the split callbacks and their handle;
    // without callbacks a null name is refused.
    ASSERT_EQ(importer_entries().mpegDemuxOpen(demuxer, 0, nullptr), 0);
    mpeg_file_info info{};
    ASSERT_EQ(importer_entries().mpegDemuxGetFileInfo(demuxer, &info), 0);
    EXPECT_EQ(copy_of(info.file_size), bytes.size());

    BufstreamPtr packets = null_stream_create();
    const uint32_t parser = importer_entries().mpegDemuxNewParser(demuxer, nullptr);
    const mpeg_stream_settings stream{.pid = 0x100, .packets = packets.get()};
    ASSERT_EQ(importer_entries().mpegDemuxAddStream(demuxer, parser, &stream), 0);
    demux_packet packet{};
    ASSERT_EQ(exchange_record(*packets, DEMUX_NEXT_PACKET, packet), 0u);
    // Taken after opening and a first packet, both of which used the first handle. From the change
    // of handle on this count must stand still.
    const int reads_of_first = first.reads;
    EXPECT_GT(reads_of_first, 0);
    EXPECT_EQ(importer_entries().mpegDemuxSetFirstSplitRead(demuxer, parser, &second), 0);
    // The second file has a position of its own, still 0, so the seek has to reach it before the
    // packets are read.
    ASSERT_EQ(importer_entries().mpegDemuxSeek(demuxer, parser, static_cast<int64_t>(bytes.size() / 2)), 0);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(exchange_record(*packets, DEMUX_NEXT_PACKET, packet), 0u);
    EXPECT_EQ(first.reads, reads_of_first);
    EXPECT_GT(second.reads, 0);
    importer_entries().mpegDemuxFreeParser(demuxer, parser);
    importer_entries().mpegDemuxClose(demuxer);
    importer_entries().mpegDemuxFree(demuxer);
}

TEST(HostCallbacks, WideNamesOpenTheFileTheyName) {
    const ScratchFolder folder;
    // The name holds a two-byte and a three-byte UTF-8 character, U+00E9 and U+6620. A hex escape
    // runs on as long as hex digits follow; here `o` and `.` end it, while a letter from a to f in
    // their place would be taken into the escape.
    const std::string name = folder.file("vid\xC3\xA9o \xE6\x98\xA0.mpg");
    write_file(name, read_file(fixture("system_mpeg1.mpg")));
    const std::optional<std::u16string> wide = utf8_to_utf16(name);
    ASSERT_TRUE(wide);
    mpeg_demux_settings settings{};
    mpeg_demuxer* demuxer = importer_entries().mpegDemuxNew(nullptr, nullptr, &settings);
    // The checks from here on do not stop the test, so the demuxer is freed even when one of them
    // fails.
    EXPECT_EQ(importer_entries().mpegDemuxOpenW(demuxer, 0, wide->c_str()), 0);
    mpeg_file_info info{};
    EXPECT_EQ(importer_entries().mpegDemuxGetFileInfo(demuxer, &info), 0);
    EXPECT_EQ(copy_of(info.file_kind), uint32_t{MPEG_FILE_SYSTEM});
    importer_entries().mpegDemuxFree(demuxer);
}

}  // namespace
}  // namespace trovix::test
