// Streams that FFmpeg's muxers never write: subpicture units over several packets, hundreds of streams.
#include <gtest/gtest.h>

#include <array>

#include "tests/modules_demux/mp2_module.h"
#include "tests/modules_demux/mpeg_syntax.h"

namespace trovix::test {
namespace {

constexpr int64_t kTicksPerDelay = 1024 * 300;

/// A subpicture unit (DVD-Video): pixel data, then a control sequence that shows it and one that hides it.
Bytes subpicture_unit(uint16_t show_delay, uint16_t hide_delay, size_t pixels) {
    Bytes unit(4 + pixels, 0x5A);
    const size_t first = unit.size(), second = first + 6;
    append(unit, {static_cast<uint8_t>(show_delay >> 8), static_cast<uint8_t>(show_delay),
                  static_cast<uint8_t>(second >> 8), static_cast<uint8_t>(second), 0x01, 0xFF});
    append(unit, {static_cast<uint8_t>(hide_delay >> 8), static_cast<uint8_t>(hide_delay),
                  static_cast<uint8_t>(second >> 8), static_cast<uint8_t>(second), 0x02, 0xFF});
    unit[0] = static_cast<uint8_t>(unit.size() >> 8);
    unit[1] = static_cast<uint8_t>(unit.size());
    unit[2] = static_cast<uint8_t>(first >> 8);
    unit[3] = static_cast<uint8_t>(first);
    return unit;
}

/// Each unit over packets of at most 2000 bytes, the first with its time stamp, each in a pack of its own.
Bytes subpicture_stream(const std::vector<std::pair<int64_t, Bytes>>& units) {
    Bytes file;
    for (const auto& [pts, unit] : units) {
        for (size_t at = 0; at < unit.size(); at += 2000) {
            Bytes payload = {0x21};
            payload.insert(payload.end(), unit.begin() + static_cast<ptrdiff_t>(at),
                           unit.begin() + static_cast<ptrdiff_t>(std::min(unit.size(), at + 2000)));
            append(file, pack_header(pts));
            append(file, pes_packet(0xBD, payload, at == 0 ? std::optional(pts) : std::nullopt));
        }
    }
    append(file, {0, 0, 1, 0xB9});
    return file;
}

TEST(Subpictures, UnitsComeWholeAndTellWhenTheyAreShown) {
    const std::vector<std::pair<int64_t, Bytes>> units = {{90000, subpicture_unit(10, 100, 4500)},
                                                          {180000, subpicture_unit(0, 50, 100)},
                                                          {270000, subpicture_unit(3, 0, 2500)}};
    const ScratchFolder folder;
    write_file(folder.file("subpictures.vob"), subpicture_stream(units));

    const ImporterDemuxer importer(folder.file("subpictures.vob"));
    ASSERT_TRUE(importer.is_open());
    ImporterParser chunks(importer, importer.pid_of_kind(MPEG_KIND_SUBPICTURE));
    const ContainerDemuxer container(folder.file("subpictures.vob"));
    ASSERT_TRUE(container.is_open());
    const ContainerDemuxer::Entry entry = container.stream_of_type(STREAM_DVD_SUBPICTURE);
    EXPECT_EQ(copy_of(entry.format.sub_stream_id), 0x21);
    ContainerParser whole(container, entry.program, entry.stream);

    for (const auto& [pts, unit] : units) {
        const std::optional<demux_packet> chunk = chunks.next();
        ASSERT_TRUE(chunk && chunk->size > 0);
        EXPECT_EQ(Bytes(chunk->data, chunk->data + chunk->size), unit);
        EXPECT_EQ(copy_of(chunk->header_size), 1);
        EXPECT_EQ(copy_of(chunk->header[0]), 0x21);
        EXPECT_EQ(copy_of(chunk->time), pts * 300);
        const sample_timing shown = chunks.timing();
        const int64_t show = unit[unit.size() - 12] << 8 | unit[unit.size() - 11];
        const int64_t hide = unit[unit.size() - 6] << 8 | unit[unit.size() - 5];
        EXPECT_EQ(copy_of(shown.start), pts * 300 + show * kTicksPerDelay);
        EXPECT_EQ(copy_of(shown.end), std::max(shown.start, pts * 300 + hide * kTicksPerDelay));

        const std::optional<Unit> read = whole.next();
        ASSERT_TRUE(read);
        EXPECT_EQ(copy_of(read->bytes), unit);
        EXPECT_EQ(copy_of(read->packet.time), pts * 300 + show * kTicksPerDelay);
        EXPECT_EQ(read->timing.end - read->timing.start, hide > show ? (hide - show) * kTicksPerDelay : 0);
    }
    EXPECT_TRUE(chunks.next()->end_of_stream);
    EXPECT_FALSE(whole.next());
}

/// A stop clock ends the reading at the first pack whose system clock reference lies past it, and names that
/// pack; a unit of which a packet has been read is finished first; reading on without the clock begins with
/// that pack.
TEST(Subpictures, AStopClockEndsTheReadingAtThePackPastIt) {
    const Bytes first = subpicture_unit(0, 10, 3000);  // Two packets.
    const Bytes second = subpicture_unit(0, 10, 100);
    struct Piece {
        int64_t scr;
        std::optional<int64_t> pts;
        const Bytes* unit;
        size_t from, to;
    };
    // The first unit's second pack is past 90000 already; the second unit's only pack is at 170000.
    const std::vector<Piece> pieces = {{80000, 90000, &first, 0, 2000},
                                       {95000, std::nullopt, &first, 2000, first.size()},
                                       {170000, 180000, &second, 0, second.size()}};
    Bytes file;
    std::vector<int64_t> pack_positions;
    for (const Piece& piece : pieces) {
        pack_positions.push_back(static_cast<int64_t>(file.size()));
        Bytes payload = {0x21};
        payload.insert(payload.end(), piece.unit->begin() + static_cast<ptrdiff_t>(piece.from),
                       piece.unit->begin() + static_cast<ptrdiff_t>(piece.to));
        append(file, pack_header(piece.scr));
        append(file, pes_packet(0xBD, payload, piece.pts));
    }
    append(file, {0, 0, 1, 0xB9});
    const ScratchFolder folder;
    write_file(folder.file("clock.vob"), file);
    const ImporterDemuxer importer(folder.file("clock.vob"));
    ASSERT_TRUE(importer.is_open());

    struct Case {
        int64_t clock;  ///< 90 kHz.
        size_t units;   ///< Read before the end.
        int64_t stop;   ///< The pack named at the end; -1 for the end of the file.
    };
    for (const Case& test : {Case{70000, 0, pack_positions[0]}, Case{90000, 1, pack_positions[2]},
                             Case{169999, 1, pack_positions[2]}, Case{170000, 2, -1}}) {
        SCOPED_TRACE(test.clock);
        ImporterParser chunks(importer, importer.pid_of_kind(MPEG_KIND_SUBPICTURE));
        chunks.set_stop_clock(test.clock * 300);
        std::vector<Bytes> units;
        std::optional<demux_packet> chunk;
        while ((chunk = chunks.next()) && chunk->size > 0)
            units.emplace_back(chunk->data, chunk->data + chunk->size);
        ASSERT_TRUE(chunk && chunk->end_of_stream);
        EXPECT_EQ(copy_of(chunk->packet_position), test.stop);
        ASSERT_EQ(units.size(), test.units);
        if (!units.empty()) {
            EXPECT_EQ(units[0], first);
        }
        // Without the clock, the reading goes on with the pack at which it stopped.
        chunks.set_stop_clock(-1);
        for (const Bytes* unit : {&first, &second}) {
            if (units.size() > static_cast<size_t>(unit == &second)) continue;
            chunk = chunks.next();
            ASSERT_TRUE(chunk && chunk->size > 0);
            EXPECT_EQ(Bytes(chunk->data, chunk->data + chunk->size), *unit);
        }
        EXPECT_TRUE(chunks.next()->end_of_stream);
    }
}

/// Packs written one after the other, each stamped with a clock 300 (90 kHz) past the one before.
class PackWriter {
public:
    static constexpr int64_t kClockStep = 300;

    /// A pack of `size` bytes: its header with `stuffing` bytes, the packets, and padding to its end. Answers
    /// its position.
    int64_t pack(const std::vector<Bytes>& packets, uint8_t stuffing = 0, size_t size = 2048) {
        const auto position = static_cast<int64_t>(file.size());
        Bytes header = pack_header(clock());
        header[13] = static_cast<uint8_t>((header[13] & ~7) | stuffing);
        header.insert(header.end(), stuffing, 0xFF);
        append(file, header);
        for (const Bytes& packet : packets) append(file, packet);
        const size_t used = file.size() - static_cast<size_t>(position);
        EXPECT_TRUE(used == size || used + 6 <= size) << "no room for padding in the pack at " << position;
        if (used < size) append(file, plain_packet(0xBE, Bytes(size - used - 6, 0xFF)));
        ++packs_;
        return position;
    }
    /// `count` packs of video, full or (`half`) half full and padded.
    void video(int count, bool half = false, size_t size = 2048) {
        for (int i = 0; i < count; ++i)
            pack({pes_packet(0xE0, Bytes(half ? 1000 : size - 14 - 9, 0))}, 0, size);
    }
    /// The clock of the next pack, 90 kHz.
    int64_t clock() const { return packs_ * kClockStep; }

    Bytes file;

private:
    int64_t packs_ = 0;
};

/// A packet of the subpicture stream 0x20 with the bytes [from, to) of a unit.
Bytes unit_packet(const Bytes& unit, size_t from, size_t to, std::optional<int64_t> pts) {
    Bytes payload = {0x20};
    payload.insert(payload.end(), unit.begin() + static_cast<ptrdiff_t>(from),
                   unit.begin() + static_cast<ptrdiff_t>(to));
    return pes_packet(0xBD, payload, pts);
}

/// A reader of one subpicture stream passes the packs of DVD form (2048 bytes: a pack header, one packet and
/// padding) that hold other streams by their headers alone. Every unit is still found, with its time, and a
/// seek to the position that it is given finds it again, whatever its pack: an ordinary one far behind the
/// last unit, one whose header has stuffing, a unit over two packs with others between, a pack that holds
/// a video packet before the unit's, one with a system header, packs of another size; a unit of another
/// subpicture stream and one of audio are passed, and a navigation pack is still handed on. The stop clock
/// and the stop position end the reading where reading packet by packet did.
TEST(Subpictures, PacksOfOtherStreamsArePassedAndNoUnitIsMissed) {
    const std::vector<Bytes> units = {subpicture_unit(0, 10, 3000), subpicture_unit(0, 10, 500),
                                      subpicture_unit(0, 10, 2500), subpicture_unit(0, 10, 300),
                                      subpicture_unit(0, 10, 400),  subpicture_unit(0, 10, 600)};
    PackWriter writer;
    std::vector<int64_t> times, first_packs;  // Of each unit.
    const auto whole_unit = [&](size_t index, uint8_t stuffing = 0, size_t size = 2048) {
        times.push_back(writer.clock() + 9000);
        first_packs.push_back(
            writer.pack({unit_packet(units[index], 0, units[index].size(), times.back())}, stuffing, size));
    };
    const auto two_packs = [&](size_t index, int between) {
        times.push_back(writer.clock() + 9000);
        first_packs.push_back(writer.pack({unit_packet(units[index], 0, 2000, times.back())}));
        writer.video(between);
        writer.pack({unit_packet(units[index], 2000, units[index].size(), std::nullopt)});
    };
    writer.pack({pes_packet(0xE0, mpeg2_video_picture(), 0)});
    two_packs(0, 0);
    writer.video(200);
    whole_unit(1, 3);
    const int64_t past_second = writer.clock();
    writer.video(20, true);
    Bytes other_unit = subpicture_unit(0, 10, 200);
    other_unit.insert(other_unit.begin(), 0x21);
    writer.pack({pes_packet(0xBD, other_unit, writer.clock())});
    Bytes audio = {0x80, 1, 0, 1};
    audio.resize(1500, 0);
    writer.pack({pes_packet(0xBD, audio, writer.clock())});
    Bytes pci(DVD_PCI_BYTES + 1, 0), dsi(DVD_DSI_BYTES + 1, 0);
    pci[0] = 0, dsi[0] = 1, pci[1] = 0x5C;
    writer.pack({plain_packet(0xBF, pci), plain_packet(0xBF, dsi)});
    writer.pack({});
    writer.video(30);
    two_packs(2, 30);
    writer.video(20);
    times.push_back(writer.clock() + 9000);
    first_packs.push_back(writer.pack(
        {pes_packet(0xE0, Bytes(600, 0)), unit_packet(units[3], 0, units[3].size(), times.back())}));
    writer.video(20);
    times.push_back(writer.clock() + 9000);
    const Bytes system_header = {0, 0, 1, 0xBB, 0, 9, 0x80, 0x00, 0x01, 0x04, 0xE1, 0xFF, 0xE0, 0xE0, 0xE8};
    first_packs.push_back(
        writer.pack({system_header, unit_packet(units[4], 0, units[4].size(), times.back())}));
    writer.video(20);
    writer.video(5, false, 2324);
    whole_unit(5, 0, 2324);
    writer.video(5, false, 2324);
    writer.video(20);
    append(writer.file, {0, 0, 1, 0xB9});

    const ScratchFolder folder;
    write_file(folder.file("packs.vob"), writer.file);
    const ImporterDemuxer importer(folder.file("packs.vob"));
    ASSERT_TRUE(importer.is_open());
    constexpr uint32_t kPid = 0xBD20;
    NavigationLog navigation;
    ImporterParser parser(importer, kPid, &navigation);
    const std::vector<Chunk> chunks = parser.read_to_end();
    ASSERT_EQ(chunks.size(), units.size());
    EXPECT_EQ(navigation.pci.size(), 1u);
    const std::array<int64_t, 6> named_after = {0, 0, 0, 14 + 6 + 3 + 600, 14 + std::ssize(system_header), 0};
    for (size_t index = 0; index < units.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(chunks[index].payload, units[index]);
        EXPECT_EQ(copy_of(chunks[index].packet.time), times[index] * 300);
        // A packet that follows a video packet or a system header in its pack is named by its own position.
        EXPECT_EQ(copy_of(chunks[index].packet.packet_position), first_packs[index] + named_after[index]);
        ImporterParser again(importer, kPid);
        ASSERT_EQ(again.seek(chunks[index].packet.packet_position), 0);
        const std::vector<Chunk> found = again.read_to_end(1);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].payload, units[index]);
    }

    // The clock stops the reading at the first pack past it, one of video that is passed by its header.
    ImporterParser clocked(importer, kPid);
    const int64_t clock = past_second + 10 * PackWriter::kClockStep;
    clocked.set_stop_clock(clock * 300 - 1);
    const std::vector<Chunk> before_clock = clocked.read_to_end();
    ASSERT_EQ(before_clock.size(), 2u);
    EXPECT_EQ(copy_of(clocked.next()->packet_position), first_packs[1] + 11 * 2048);

    // A stop position before a unit's first pack leaves it out; one at it lets the unit be finished beyond
    // it, over the packs of video between its two packets.
    struct Case {
        int64_t stop;
        size_t units;
    };
    for (const Case test : {Case{first_packs[2] - 1, 1}, Case{first_packs[2], 2}}) {
        SCOPED_TRACE(test.stop);
        ImporterParser bounded(importer, kPid);
        ASSERT_EQ(bounded.seek(first_packs[1]), 0);
        bounded.set_stop_position(test.stop);
        const std::vector<Chunk> read = bounded.read_to_end();
        ASSERT_EQ(read.size(), test.units);
        EXPECT_EQ(read.back().payload, units[test.units]);
    }
}

TEST(ManyStreams, ThreeHundredStreamsOfThreeProgramsOpen) {
    Bytes file;
    uint8_t continuity[0x2000] = {};
    append(file, association_table({{1, 0x100}, {2, 0x200}, {3, 0x300}}, continuity[0]));
    for (uint16_t program = 1; program <= 3; ++program) {
        std::vector<std::pair<uint8_t, uint16_t>> streams;
        for (uint16_t i = 0; i < 100; ++i)
            streams.emplace_back(0x06, static_cast<uint16_t>(program * 0x400 + i));
        append(file, program_map(static_cast<uint16_t>(program * 0x100), program, streams,
                                 continuity[program * 0x100]));
    }
    for (uint16_t program = 1; program <= 3; ++program) {
        for (uint16_t i = 0; i < 100; ++i) {
            const auto pid = static_cast<uint16_t>(program * 0x400 + i);
            const Bytes payload(50 + i, static_cast<uint8_t>(i));
            append(file, transport_packets(pid, pes_packet(0xBD, payload, 9000 * i), continuity[pid]));
        }
    }
    const ScratchFolder folder;
    write_file(folder.file("many.ts"), file);

    const ImporterDemuxer demuxer(folder.file("many.ts"));
    ASSERT_TRUE(demuxer.is_open());
    const std::vector<ImporterDemuxer::Entry> streams = demuxer.streams();
    ASSERT_EQ(streams.size(), 300u);
    for (const ImporterDemuxer::Entry& entry : {streams[0], streams[150], streams[299]}) {
        const uint16_t i = entry.info.pid % 0x400;
        EXPECT_EQ(ImporterParser(demuxer, entry.info.pid).payload_to_end(),
                  Bytes(50 + i, static_cast<uint8_t>(i)));
    }
    const ContainerDemuxer container(folder.file("many.ts"));
    ASSERT_TRUE(container.is_open());
    EXPECT_EQ(container.file_info().program_count, 3);
    EXPECT_EQ(container.streams().size(), 300u);
}

TEST(ManyStreams, EverySubStreamIdOfPrivateStream1) {
    Bytes file;
    for (int id = 0; id < 256; ++id) {
        append(file, pack_header(id * 90));
        Bytes payload = {static_cast<uint8_t>(id), 1, 0, 1};
        payload.resize(200, static_cast<uint8_t>(id));
        append(file, pes_packet(0xBD, payload, id * 90));
    }
    const ScratchFolder folder;
    write_file(folder.file("sub_streams.vob"), file);
    const ImporterDemuxer demuxer(folder.file("sub_streams.vob"), {.search_mebibytes = 1});
    ASSERT_TRUE(demuxer.is_open());
    const std::vector<ImporterDemuxer::Entry> streams = demuxer.streams();
    EXPECT_EQ(streams.size(), 256u);
    for (const ImporterDemuxer::Entry& entry : streams) {
        EXPECT_EQ(copy_of(entry.info.stream_id), 0xBD);
        EXPECT_EQ(copy_of(entry.info.pid), 0xBD00u | entry.info.sub_stream_id);
    }
    const ContainerDemuxer container(folder.file("sub_streams.vob"));
    ASSERT_TRUE(container.is_open());
    for (const ContainerDemuxer::Entry& entry : container.streams()) {
        const std::vector<Unit> units = ContainerParser(container, entry.program, entry.stream).read_to_end();
        EXPECT_LE(units.size(), 1u) << "sub-stream " << int(entry.format.sub_stream_id);
    }
}

}  // namespace
}  // namespace trovix::test
