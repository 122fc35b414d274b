// DVD material: titles, angles and menus behind an information file, the title set's video object files read
// as one, and DVD-VR recordings. The information files are written here; FFmpeg makes the video objects.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/modules_demux/mp2_module.h"
#include "tests/modules_demux/mpeg_syntax.h"

namespace trovix::test {
namespace {

// Unit in which the information files and cells count: a sector number times 2048 is a byte offset
// into the title's video objects, and the packet positions that the tests compare are byte offsets
// of that same kind.
constexpr size_t kSector = 2048;

// One stretch of the video objects, with both sector numbers inclusive: {0, 9} covers ten sectors,
// bytes 0 to 20479. The members are filled by position in the tests, so their order matters.
struct IfoCell {
    uint32_t first_sector;
    uint32_t last_sector;
    uint32_t frames;         ///< At 25 frames a second.
    uint8_t block_mode = 0;  ///< 1 first, 2 middle, 3 last cell of an angle block.
};

struct IfoChain {
    uint8_t title;
    std::vector<IfoCell> cells;
};

// Writes the low `count` bytes of `value` with the highest byte first and grows the buffer when
// the field ends behind it, so it never writes out of bounds. Higher bytes of a larger value are
// dropped: 0x0102 with a count of 2 gives 01 02, with a count of 1 only 02.
void put(Bytes& bytes, size_t offset, uint64_t value, size_t count) {
    if (bytes.size() < offset + count) bytes.resize(offset + count);
    for (size_t i = 0; i < count; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * (count - 1 - i)));
}

// Packs two decimal digits into the two halves of a byte, 47 becoming 0x47. It holds for 0 to 99
// only, which is why callers reduce seconds, minutes and frames first.
uint8_t bcd(uint32_t value) { return static_cast<uint8_t>(value / 10 << 4 | value % 10); }

/// A program chain (the DVD-Video specification's PGC) with its cell playback and position tables.
Bytes program_chain(const IfoChain& chain) {
    // The cell playback table starts right behind the fixed part of 236 bytes. Each cell takes 24
    // bytes there and another 4 in the position table that follows, so two cells make a chain of
    // 236 + 2 * 28 = 292 bytes.
    constexpr size_t kCells = 0xEC, kCellSize = 24;
    Bytes pgc(kCells + chain.cells.size() * (kCellSize + 4));
    // The cell count has a single byte, so a chain can describe at most 255 cells.
    put(pgc, 3, chain.cells.size(), 1);
    for (size_t i = 0; i < 64; ++i) pgc[0xA4 + i] = static_cast<uint8_t>(i + 1);
    // The two table offsets count from the start of the chain. With two cells they are 236 and 236
    // + 48 = 284.
    put(pgc, 0xE8, kCells, 2);
    put(pgc, 0xEA, kCells + chain.cells.size() * kCellSize, 2);
    for (size_t i = 0; i < chain.cells.size(); ++i) {
        const IfoCell& cell = chain.cells[i];
        const size_t at = kCells + i * kCellSize;
        // The block mode goes into the top two bits of the cell's first byte: 1 gives 0x40, 2
        // gives 0x80, 3 gives 0xC0, and an ordinary cell stays 0.
        pgc[at] = static_cast<uint8_t>(cell.block_mode << 6);
        const uint32_t seconds = cell.frames / 25;
        // Playing time as decimal digits: hours, minutes, seconds, then frames, with 0x40 set in
        // the frame byte to mark 25 frames a second. Frames stay below 25, so their digits never
        // touch that mark. A cell of 36 frames is 1 second and 11 frames, written as 00 00 01 51.
        put(pgc, at + 4,
            uint32_t{bcd(seconds / 3600)} << 24 | uint32_t{bcd(seconds / 60 % 60)} << 16 |
                uint32_t{bcd(seconds % 60)} << 8 | 0x40 | bcd(cell.frames % 25),
            4);
        put(pgc, at + 8, cell.first_sector, 4);
        put(pgc, at + 16, cell.last_sector, 4);
        put(pgc, at + 20, cell.last_sector, 4);
    }
    return pgc;
}

/// A program chain information table: search entries, then the chains.
Bytes chain_table(const std::vector<IfoChain>& chains) {
    Bytes table(8 + 8 * chains.size());
    put(table, 0, chains.size(), 2);
    for (size_t i = 0; i < chains.size(); ++i) {
        // The title number shares its byte with the flag 0x80, so it has to stay below 128; title
        // 3 is stored as 0x83.
        table[8 + 8 * i] = static_cast<uint8_t>(0x80 | chains[i].title);
        // The current end of the table is where the next chain will start, so the offset must be
        // written before the chain is appended. With two titles the first chain is at 8 + 16 = 24;
        // if it has two cells, the second is at 24 + 292 = 316.
        put(table, 8 + 8 * i + 4, table.size(), 4);
        append(table, program_chain(chains[i]));
    }
    // The address of the last byte, not the length, and known only once the last chain is in
    // place.
    put(table, 4, table.size() - 1, 4);
    return table;
}

/// A title set information file with its titles' chains and, when given, one language unit of menus.
Bytes title_set_file(const std::vector<IfoChain>& titles, const std::vector<IfoChain>& menus = {}) {
    Bytes file(kSector);
    std::ranges::copy(std::string_view("DVDVIDEO-VTS"), file.begin());
    // The chain table's place is given in sectors. It is appended directly behind the one-sector
    // header, hence sector 1.
    put(file, 0xCC, 1, 4);
    append(file, chain_table(titles));
    // Rounds up to whole sectors, because whatever follows can only be addressed by sector number.
    // A header and a table of 280 bytes make 2328 bytes, which become 4096; a size that already
    // fits stays as it is.
    file.resize((file.size() + kSector - 1) / kSector * kSector);
    if (!menus.empty()) {
        // Must come before the units are appended, while the file's end is still the sector where
        // they will start. Without menus this field stays 0.
        put(file, 0xD0, file.size() / kSector, 4);
        Bytes units(16);
        put(units, 0, 1, 2);
        put(units, 8, 0x656E, 2);  // "en"
        // The offset of the menu chains counts from the start of the units, and the 16 bytes are
        // the header and single entry written above.
        put(units, 12, 16, 4);
        append(units, chain_table(menus));
        append(file, units);
        file.resize((file.size() + kSector - 1) / kSector * kSector);
    }
    return file;
}

/// The first sector of each video object unit: the sectors whose pack carries the system header.
std::vector<uint32_t> unit_sectors(const Bytes& vob) {
    std::vector<uint32_t> sectors;
    for (size_t sector = 0; sector + kSector <= vob.size(); sector += kSector) {
        // A pack header has 14 bytes and then as many stuffing bytes as the low three bits of its
        // last byte tell, so the next start code lies 14 to 21 bytes into the sector.
        const size_t pack = 14 + (vob[sector + 13] & 7);
        if (Bytes(vob.begin() + sector + pack, vob.begin() + sector + pack + 4) == Bytes{0, 0, 1, 0xBB})
            sectors.push_back(static_cast<uint32_t>(sector / kSector));
    }
    // The end of the file closes the list as one more entry, so n units give n + 1 sectors and the
    // last unit's end can be looked up like that of the others.
    sectors.push_back(static_cast<uint32_t>(vob.size() / kSector));
    return sectors;
}

/// The DVD of one title set: its video objects split over two files, and an information file for them.
class DvdFolder {
public:
    explicit DvdFolder(const std::vector<IfoChain>& titles, const std::vector<IfoChain>& menus = {},
                       const std::string& prefix = "VTS_01_") {
        vob_ = read_file(fixture("dvd_title.vob"));
        // The first file ends after 400 sectors, so the fixture must be at least that long.
        // Positions behind the split go on counting from the start of the first file.
        const size_t split = 400 * kSector;
        // The prefix's first letter decides the case of the endings too, so one folder has names
        // entirely in upper or lower case.
        const bool lower = prefix[0] == 'v';
        write_file(folder_.file(prefix + (lower ? "1.vob" : "1.VOB")), std::span(vob_).first(split));
        write_file(folder_.file(prefix + (lower ? "2.vob" : "2.VOB")), std::span(vob_).subspan(split));
        // The menu objects are an undivided copy of the same video, so sector numbers taken from
        // the fixture fit menu cells as well.
        if (!menus.empty()) write_file(folder_.file(prefix + (lower ? "0.vob" : "0.VOB")), vob_);
        information_ = folder_.file(prefix + (lower ? "0.ifo" : "0.IFO"));
        write_file(information_, title_set_file(titles, menus));
    }

    const std::string& information_file() const { return information_; }
    const Bytes& vob() const { return vob_; }
    const ScratchFolder& folder() const { return folder_; }

private:
    ScratchFolder folder_;
    Bytes vob_;
    std::string information_;
};

/// Cells of whole video object units, from unit `first` to unit `last`.
IfoCell units_cell(const std::vector<uint32_t>& units, size_t first, size_t last, uint8_t block_mode = 0) {
    // The sector before the next unit is the last one of the cell. `last` may name the final unit,
    // since the list ends with the file's end. Each unit counts as 12 frames, so units 0 to 2 give
    // 36.
    return {units[first], units[last + 1] - 1, static_cast<uint32_t>((last - first + 1) * 12), block_mode};
}

// The inclusive last sector turns into an exclusive byte limit by adding one. The sector is
// widened before it is multiplied, as a 32-bit product would wrap from sector 2097152 on. A
// negative position lies in no cell.
bool lies_in(int64_t position, const std::vector<IfoCell>& cells) {
    return std::ranges::any_of(cells, [&](const IfoCell& cell) {
        return position >= int64_t{cell.first_sector} * 2048 &&
               position < (int64_t{cell.last_sector} + 1) * 2048;
    });
}

/// The chunks of the plain program stream in the cells; those behind the first cell earlier by `shift`.
std::vector<Chunk> chunks_in_cells(const Bytes& vob, uint32_t pid, const std::vector<IfoCell>& cells,
                                   int64_t shift) {
    // Declared before the demuxer, so it is destroyed after the demuxer that reads from it.
    const ScratchFolder folder;
    write_file(folder.file("plain.vob"), vob);
    const ImporterDemuxer plain(folder.file("plain.vob"));
    std::vector<Chunk> chunks;
    for (Chunk& chunk : ImporterParser(plain, pid).read_to_end()) {
        if (!lies_in(chunk.packet.packet_position, cells)) continue;
        // Membership in the first cell decides on the shift, so `cells` must not be empty. One
        // shift serves the later cells alike, which fits a title with a single gap, between its
        // first cell and the next.
        const bool in_first = lies_in(chunk.packet.packet_position, {cells.front()});
        // Negative times are left as they are, so the shift is not taken off them.
        if (!in_first && chunk.packet.time >= 0) chunk.packet.time -= shift;
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

// Lists of different length are unequal; otherwise position, time and payload must agree pair by
// pair, in order.
bool same_chunks(const std::vector<Chunk>& a, const std::vector<Chunk>& b) {
    return std::ranges::equal(a, b, [](const Chunk& x, const Chunk& y) {
        return x.packet.packet_position == y.packet.packet_position && x.packet.time == y.packet.time &&
               x.payload == y.payload;
    });
}

class Dvd : public testing::Test {
protected:
    // Runs before each test, so the cells can be laid along the real unit borders of the fixture.
    void SetUp() override { units_ = unit_sectors(read_file(fixture("dvd_title.vob"))); }

    std::vector<uint32_t> units_;
};

TEST_F(Dvd, TitleReadsItsCellsOnlyAndJoinsTheirTimes) {
    // Seven entries are six units and the closing end sector, so units 0 to 5 may be used below.
    ASSERT_GE(units_.size(), 7u);
    // The fourth video object unit is left out: the times behind it come 12 frames earlier.
    const std::vector<IfoCell> cells = {units_cell(units_, 0, 2), units_cell(units_, 4, 5)};
    const DvdFolder dvd({{1, cells}, {2, {units_cell(units_, 3, 3)}}});
    const ImporterDemuxer demuxer(dvd.information_file());
    ASSERT_TRUE(demuxer.is_open());
    const mpeg_file_info info = demuxer.file_info();
    EXPECT_EQ(copy_of(info.file_kind), MPEG_FILE_PROGRAM);
    EXPECT_EQ(copy_of(info.dvd_title_count), 2u);
    EXPECT_EQ(copy_of(info.dvd_angle_count), 1u);
    // The size is that of both video object files together, although the title plays only part of
    // them.
    EXPECT_EQ(copy_of(info.file_size), dvd.vob().size());
    EXPECT_EQ(copy_of(info.program_count), 1);

    for (const mpeg_stream_kind kind : {MPEG_KIND_VIDEO, MPEG_KIND_AC3}) {
        const uint32_t pid = demuxer.pid_of_kind(kind);
        // Declared before the parser that gets its address, so it outlives the parser.
        NavigationLog navigation;
        ImporterParser parser(demuxer, pid, &navigation);
        EXPECT_TRUE(same_chunks(parser.read_to_end(), chunks_in_cells(dvd.vob(), pid, cells, 12 * 1'080'000)))
            << "kind " << kind;
        if (kind == MPEG_KIND_VIDEO) {
            // Units 0, 1, 2, 4 and 5 are played, and each brings one entry; a sixth would mean
            // that the skipped unit was read.
            EXPECT_EQ(navigation.pci.size(), 5u);
        }
    }
}

TEST_F(Dvd, SeekBetweenCellsGoesOnWithTheNextCell) {
    const std::vector<IfoCell> cells = {units_cell(units_, 0, 2), units_cell(units_, 4, 5)};
    const DvdFolder dvd({{1, cells}});
    const ImporterDemuxer demuxer(dvd.information_file());
    const uint32_t pid = demuxer.pid_of_kind(MPEG_KIND_VIDEO);
    const std::vector<Chunk> expected = chunks_in_cells(dvd.vob(), pid, cells, 12 * 1'080'000);
    // The expected chunks are in file order, so the first one at or behind the second cell's start
    // marks where reading must go on.
    const auto second_cell = std::ranges::find_if(expected, [&](const Chunk& chunk) {
        return chunk.packet.packet_position >= int64_t{cells[1].first_sector} * 2048;
    });
    ASSERT_NE(second_cell, expected.end());
    ImporterParser parser(demuxer, pid);
    // The target lies 5000 bytes into unit 3, which neither cell covers. The seek still has to
    // succeed, and the times read afterwards must be the shifted ones.
    ASSERT_EQ(parser.seek(int64_t{units_[3]} * 2048 + 5000), DEMUX_SEEK_OK);
    const std::vector<Chunk> read = parser.read_to_end();
    EXPECT_TRUE(same_chunks(read, std::vector<Chunk>(second_cell, expected.end())));
}

TEST_F(Dvd, AnAngleBlockPlaysTheChosenAngle) {
    const std::vector<IfoCell> block = {units_cell(units_, 0, 0, 1), units_cell(units_, 2, 2, 2),
                                        units_cell(units_, 4, 4, 3)};
    // The angle block belongs to the second title, while the first plays unit 5, so both the title
    // and the angle have to be picked correctly.
    const DvdFolder dvd({{1, {units_cell(units_, 5, 5)}}, {2, block}});
    for (const uint32_t angle : {1u, 2u, 3u}) {
        SCOPED_TRACE("angle " + std::to_string(angle));
        const ImporterDemuxer demuxer(dvd.information_file(), {.dvd_title = 2, .dvd_angle = angle});
        ASSERT_TRUE(demuxer.is_open());
        EXPECT_EQ(demuxer.file_info().dvd_angle_count, 3u);
        const uint32_t pid = demuxer.pid_of_kind(MPEG_KIND_VIDEO);
        ImporterParser parser(demuxer, pid);
        // Angles count from 1, so angle 2 must yield unit 2 alone. The expected list has one cell,
        // which is also its first, so no time is shifted.
        EXPECT_TRUE(
            same_chunks(parser.read_to_end(), chunks_in_cells(dvd.vob(), pid, {block[angle - 1]}, 0)));
    }
}

TEST_F(Dvd, MenusAreReadFromTheMenuObjects) {
    const std::vector<IfoCell> menu = {units_cell(units_, 1, 1)};
    // The title plays unit 0 and the menu unit 1, so opening the title instead would give other
    // chunks. The prefix in lower case also has the files found by such names.
    const DvdFolder dvd({{1, {units_cell(units_, 0, 0)}}}, {{1, menu}}, "vts_03_");
    const ImporterDemuxer demuxer(dvd.information_file(), {.dvd_menu = 1});
    ASSERT_TRUE(demuxer.is_open());
    const uint32_t pid = demuxer.pid_of_kind(MPEG_KIND_VIDEO);
    ImporterParser parser(demuxer, pid);
    EXPECT_TRUE(same_chunks(parser.read_to_end(), chunks_in_cells(dvd.vob(), pid, menu, 0)));
}

TEST_F(Dvd, EachTitleIsAProgramOfTheContainerFamily) {
    const std::vector<IfoCell> first = {units_cell(units_, 0, 2), units_cell(units_, 4, 5)};
    const DvdFolder dvd({{3, first}, {5, {units_cell(units_, 3, 3)}}});
    const ContainerDemuxer demuxer(dvd.information_file());
    ASSERT_TRUE(demuxer.is_open());
    const mp2_file_info info = demuxer.file_info();
    EXPECT_EQ(copy_of(info.file_kind), MPEG_FILE_PROGRAM);
    ASSERT_EQ(copy_of(info.program_count), 2);
    // The groups of pictures are open: the first of the file has 10 pictures, the others 12, of which 2 show
    // before their key picture and need the group before. The second title's first group has none before it.
    const uint32_t frames[] = {10 + 12 + 12 + 12 + 12, 12 - 2};
    for (int32_t program = 0; program < 2; ++program) {
        mpeg_program_info program_info{};
        ASSERT_EQ(container_entries().mp2DemuxGetProgramInfo(demuxer.get(), &program_info, program), 0);
        // The programs keep the title numbers of the file, 3 and 5, instead of being numbered by
        // their place.
        EXPECT_EQ(copy_of(program_info.program_number), program == 0 ? 3u : 5u);
        for (int32_t stream = 0; stream < program_info.stream_count; ++stream) {
            mp2_stream_format format{};
            ASSERT_EQ(container_entries().mp2DemuxGetStreamFormat(demuxer.get(), &format, program, stream),
                      0);
            if (format.format.stream_type != STREAM_MPEG2_VIDEO) continue;
            EXPECT_EQ(container_entries().mp2DemuxGetIndexCount(demuxer.get(), program, stream),
                      frames[program]);
            EXPECT_EQ(copy_of(format.duration), frames[program] * uint64_t{1'080'000});
            // The times run on over the cells: no gap where the fourth unit was left out.
            std::vector<int64_t> times;
            for (const Unit& unit : ContainerParser(demuxer, program, stream).read_to_end())
                times.push_back(unit.packet.time);
            // Units arrive in decoding order, where pictures shown earlier can follow later ones,
            // so the times are sorted before their distances are checked.
            std::ranges::sort(times);
            for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 1'080'000) << i;
        }
    }
}

TEST_F(Dvd, RecordingManagerLeadsToTheRecording) {
    const ScratchFolder folder;
    Bytes manager(kSector);
    std::ranges::copy(std::string_view("DVD_RTR_VMG0"), manager.begin());
    write_file(folder.file("VR_MANGR.IFO"), manager);
    write_file(folder.file("VR_MOVIE.VRO"), read_file(fixture("program_streams.vob")));
    const ImporterDemuxer recording(folder.file("VR_MANGR.IFO"));
    ASSERT_TRUE(recording.is_open());
    const ImporterDemuxer plain(fixture("program_streams.vob"));
    EXPECT_EQ(recording.streams().size(), plain.streams().size());
    // The stream is looked up in the plain file and its number used for both, so the recording has
    // to number its streams alike.
    const uint32_t pid = plain.pid_of_kind(MPEG_KIND_DTS);
    EXPECT_TRUE(
        same_chunks(ImporterParser(recording, pid).read_to_end(), ImporterParser(plain, pid).read_to_end()));
}

TEST_F(Dvd, InformationFilesAreReadWithinTheirBytes) {
    const DvdFolder dvd({{1, {units_cell(units_, 0, 0)}}});
    // Writes beside the video objects of title set 1, so names with that prefix find their
    // objects. The demuxer is gone when the call returns, before the next call replaces the file.
    const auto write_and_open = [&](const std::string& name, const Bytes& bytes) {
        write_file(dvd.folder().file(name), bytes);
        return ImporterDemuxer(dvd.folder().file(name)).is_open();
    };
    Bytes outside = title_set_file({{1, {units_cell(units_, 0, 0)}}});
    put(outside, 0xCC, 900, 4);  // The chain table beyond the file.
    Bytes huge_count = title_set_file({{1, {units_cell(units_, 0, 0)}}});
    // The chain table starts at the second sector with its count, which now claims 65535 chains
    // where only one exists.
    put(huge_count, kSector, 0xFFFF, 2);
    Bytes beyond_the_vob = title_set_file({{1, {{100000, 100100, 12}}}});
    Bytes letter = Bytes(kSector);
    std::ranges::copy(std::string_view("DVD_RTR_VMGx"), letter.begin());
    EXPECT_FALSE(write_and_open("VTS_01_0.BUP", outside));
    EXPECT_TRUE(write_and_open("VTS_01_0.BUP", huge_count)) << "the title in front of the end is read";
    EXPECT_FALSE(write_and_open("VTS_01_0.BUP", beyond_the_vob));
    EXPECT_FALSE(write_and_open("VR_MANGR.IFO", letter));
    EXPECT_FALSE(write_and_open("VTS_02_0.IFO", title_set_file({{1, {units_cell(units_, 0, 0)}}})))
        << "without video objects";

    // Cells that play the whole files again and again are cut where they have read them twice.
    const IfoCell whole = {0, static_cast<uint32_t>(dvd.vob().size() / kSector - 1), 75};
    write_file(dvd.folder().file("VTS_01_0.BUP"), title_set_file({{1, std::vector<IfoCell>(200, whole)}}));
    const ImporterDemuxer demuxer(dvd.folder().file("VTS_01_0.BUP"));
    ASSERT_TRUE(demuxer.is_open());
    const uint32_t pid = demuxer.pid_of_kind(MPEG_KIND_VIDEO);
    ImporterParser parser(demuxer, pid);
    // Two hundred cells are listed but only two passes come out. Only the number of chunks is
    // compared.
    EXPECT_EQ(parser.read_to_end().size(), 2 * chunks_in_cells(dvd.vob(), pid, {whole}, 0).size());
}

}  // namespace
}  // namespace trovix::test
