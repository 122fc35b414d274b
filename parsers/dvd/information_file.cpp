#include "parsers/dvd/information_file.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "platform/host/ticks.h"

namespace trovix::SPL_DVD {
namespace {

constexpr size_t kSectorSize = 2048;

/// Reads that fail, rather than run past the end, when the file is too short.
class TableReader {
public:
    explicit TableReader(ByteSpan file) : file_(file) {}

    template <size_t Count>
    std::optional<uint32_t> at(size_t offset) const {
        if (offset > file_.size() || file_.size() - offset < Count) return {};
        return static_cast<uint32_t>(big_endian<Count>(file_, offset));
    }
    std::optional<ByteSpan> bytes(size_t offset, size_t count) const {
        if (offset > file_.size() || file_.size() - offset < count) return {};
        return file_.subspan(offset, count);
    }

private:
    ByteSpan file_;
};

/// The places in the header of a title set or video manager of the program chain tables.
constexpr size_t kTitleChains = 0xCC;
constexpr size_t kTitleSetMenus = 0xD0;
constexpr size_t kManagerMenus = 0xC8;

/// A program chain information table: its search entries (title number, offset of the chain from the table).
struct ChainEntry {
    uint32_t title;
    size_t chain;
};

std::vector<ChainEntry> chain_entries(const TableReader& file, size_t table) {
    constexpr size_t kEntriesOffset = 8, kEntrySize = 8;
    constexpr uint32_t kMostEntries = 1024;  // Far more than a disc can play; keeps the walk over them short.
    std::vector<ChainEntry> entries;
    const std::optional<uint32_t> count = file.at<2>(table);
    for (uint32_t i = 0; count && i < std::min(*count, kMostEntries); ++i) {
        const size_t entry = table + kEntriesOffset + i * kEntrySize;
        const std::optional<uint32_t> id = file.at<1>(entry), type = file.at<1>(entry + 1);
        const std::optional<uint32_t> offset = file.at<4>(entry + 4);
        if (!id || !type || !offset) break;
        if ((*type >> 6) > 1) continue;  // Only entries of type 0 and 1 name chains that play.
        entries.push_back({*id & 0x7F, table + *offset});
    }
    return entries;
}

uint32_t bcd(uint32_t value) { return (value >> 4) * 10 + (value & 0x0F); }

/// Hours, minutes and seconds in BCD, then the frames with the rate in their top two bits: 01 is 25 frames
/// a second, anything else 30.
bool is_25_frames(uint32_t time) { return (time & 0xFF) >> 6 == 1; }

int64_t playback_seconds(uint32_t time) {
    return (bcd(time >> 24) * 60 + bcd(time >> 16 & 0xFF)) * 60 + bcd(time >> 8 & 0xFF);
}

int64_t playback_ticks(uint32_t time) {
    const int64_t frame_ticks = is_25_frames(time) ? kTicksPerSecond / 25 : kTicksPerSecond * 1001 / 30000;
    return playback_seconds(time) * kTicksPerSecond + bcd(time & 0x3F) * frame_ticks;
}

int64_t playback_frames(uint32_t time) {
    return playback_seconds(time) * (is_25_frames(time) ? 25 : 30) + bcd(time & 0x3F);
}

/// What a program chain plays for the angle; in an angle block its cells are the angles.
struct ChainCells {
    bool whole =
        true;  ///< False for a cell playback table without a cell position table, which fails its title.
    std::optional<std::array<uint8_t, 64>> palette;  ///< Only a chain with a cell playback table plays.
    std::vector<DvdCell> cells;                      ///< Their `chain` is the title's to set.
    uint32_t angles = 0;      ///< The cells of its first angle block up to the last one read.
    bool block_ends = false;  ///< That block's last cell is among them.
    bool cut = false;         ///< The walk stopped at the most cells asked for, before the chain's end.
};

/// Reads the chain's cells, `most_cells` at most.
ChainCells read_chain(const TableReader& file, size_t chain, uint32_t angle, size_t most_cells) {
    constexpr size_t kCellCount = 3, kPalette = 0xA4, kPlaybackTable = 0xE8, kPositionTable = 0xEA;
    constexpr size_t kCellSize = 24;
    ChainCells read;
    const std::optional<uint32_t> count = file.at<1>(chain + kCellCount);
    const std::optional<uint32_t> playback = file.at<2>(chain + kPlaybackTable);
    const std::optional<uint32_t> positions = file.at<2>(chain + kPositionTable);
    if (!count || !playback || *playback == 0) return read;
    if (!positions || *positions == 0) return {.whole = false};
    const std::optional<ByteSpan> palette = file.bytes(chain + kPalette, 64);
    if (!palette) return read;
    std::ranges::copy(*palette, read.palette.emplace().begin());
    uint32_t in_block = 0;
    uint32_t i = 0;
    for (; i < *count && read.cells.size() < most_cells; ++i) {
        const size_t cell = chain + *playback + i * kCellSize;
        const std::optional<uint32_t> mode = file.at<1>(cell), still = file.at<1>(cell + 2);
        const std::optional<uint32_t> time = file.at<4>(cell + 4), first = file.at<4>(cell + 8);
        const std::optional<uint32_t> last_unit = file.at<4>(cell + 16), last = file.at<4>(cell + 20);
        if (!mode || !still || !time || !first || !last_unit || !last) return read;
        const uint32_t block_mode = *mode >> 6;  // 0 none, 1 first, 2 middle, 3 last cell of an angle block.
        in_block = block_mode == 0 ? 0 : block_mode == 1 ? 1 : in_block + 1;
        if (block_mode != 0 && !read.block_ends) {
            read.angles = std::max(read.angles, in_block);
            read.block_ends = block_mode == 3;
        }
        if (block_mode != 0 && in_block != angle) continue;
        if (*last < *first || *last_unit < *first || *last_unit > *last) continue;
        read.cells.push_back({.first_sector = *first,
                              .last_sector = *last,
                              .last_unit_sector = *last_unit,
                              .playback_ticks = playback_ticks(*time),
                              .playback_frames = playback_frames(*time),
                              .still = *still != 0});
    }
    read.cut = i < *count;
    return read;
}

/// Adds a chain's cells to its title, and counts the angles of the title's first angle block.
void take_chain(const ChainCells& chain, DvdTitle& title, bool& counted_angles) {
    if (!chain.palette) return;
    title.palettes.push_back(*chain.palette);
    if (!title.palette) title.palette = title.palettes.back();
    if (!counted_angles) {
        title.angle_count = std::max(title.angle_count, chain.angles);
        counted_angles = chain.block_ends;
    }
    const auto number = static_cast<uint32_t>(title.palettes.size() - 1);
    const size_t from = title.cells.size();
    title.cells.insert(title.cells.end(), chain.cells.begin(), chain.cells.end());
    for (size_t i = from; i < title.cells.size(); ++i) title.cells[i].chain = number;
}

/// The chains already read, by their place in the file: search entries may name one chain again and
/// again, for one title or many, and it is read once.
class ChainReader {
public:
    ChainReader(const TableReader& file, uint32_t angle) : file_(file), angle_(angle) {}

    /// False when the title fails by the chain.
    bool take(size_t chain, size_t most_cells, DvdTitle& title, bool& counted_angles) {
        const size_t room = most_cells - std::min(most_cells, title.cells.size());
        const auto known = read_.find(chain);
        // A chain read whole and with room for all its cells adds what it added before; one cut short by
        // the room left is read again up to the room there is now.
        if (known != read_.end() && known->second.cells.size() < room) {
            take_chain(known->second, title, counted_angles);
            return known->second.whole;
        }
        ChainCells cells = read_chain(file_, chain, angle_, room);
        take_chain(cells, title, counted_angles);
        const bool whole = cells.whole;
        if (!cells.cut) read_.insert_or_assign(chain, std::move(cells));
        return whole;
    }

private:
    const TableReader& file_;
    uint32_t angle_;
    std::map<size_t, ChainCells> read_;
};

/// The chains of a menu table's language unit.
std::optional<size_t> language_unit_table(const TableReader& file, size_t table, uint32_t unit) {
    constexpr size_t kUnitsOffset = 8, kUnitSize = 8;
    const std::optional<uint32_t> count = file.at<2>(table);
    if (!count || *count == 0) return {};
    const uint32_t chosen = *count >= 2 && unit < *count ? unit : 0;
    const std::optional<uint32_t> offset = file.at<4>(table + kUnitsOffset + chosen * kUnitSize + 4);
    if (!offset) return {};
    return table + *offset;
}

}  // namespace

std::optional<InformationKind> information_kind(ByteSpan file) {
    constexpr std::string_view kManager = "DVDVIDEO-VMG", kTitleSet = "DVDVIDEO-VTS",
                               kRecording = "DVD_RTR_VMG";
    const auto has = [&](std::string_view text) {
        return file.size() >= text.size() && std::ranges::equal(file.first(text.size()), text);
    };
    if (has(kManager)) return InformationKind::video_manager;
    if (has(kTitleSet)) return InformationKind::title_set;
    if (has(kRecording) && file.size() > kRecording.size() && file[kRecording.size()] >= '0' &&
        file[kRecording.size()] <= '9')
        return InformationKind::recording_manager;
    return {};
}

std::vector<DvdTitle> read_titles(ByteSpan bytes, InformationKind kind, const DvdChoice& choice) {
    const TableReader file(bytes);
    if (kind == InformationKind::recording_manager) return {};
    const bool menus = choice.menus || kind == InformationKind::video_manager;
    const size_t pointer = kind == InformationKind::video_manager ? kManagerMenus
                           : menus                                ? kTitleSetMenus
                                                                  : kTitleChains;
    const std::optional<uint32_t> sector = file.at<4>(pointer);
    if (!sector || *sector == 0) return {};
    std::optional<size_t> table = size_t{*sector} * kSectorSize;
    if (menus) table = language_unit_table(file, *table, choice.language_unit);
    if (!table) return {};

    // Chains may share their tables, so a small file can name the same cells over and over: a title and all
    // titles together take no more than these.
    constexpr size_t kMostCells = 1 << 14, kMostCellsOfAllTitles = 1 << 16;
    std::vector<DvdTitle> titles;
    size_t cells_taken = 0;
    const std::vector<ChainEntry> entries = chain_entries(file, *table);
    // The chains of each title, in the order of the table, and the titles in the order of their first chain
    // (the menus are all one), so that a table of many titles is read once rather than once a title.
    std::vector<uint32_t> numbers;
    std::map<uint32_t, std::vector<size_t>> chains_of;
    for (const ChainEntry& entry : entries) {
        const uint32_t number = menus ? 1 : entry.title;
        std::vector<size_t>& chains = chains_of[number];
        if (chains.empty()) numbers.push_back(number);
        chains.push_back(entry.chain);
    }
    ChainReader reader(file, choice.angle);
    for (const uint32_t number : numbers) {
        const size_t most_cells = std::min(kMostCells, kMostCellsOfAllTitles - cells_taken);
        if (most_cells == 0) break;
        DvdTitle title{.number = number};
        bool counted_angles = false;
        bool whole = true;
        for (const size_t chain : chains_of[number]) {
            if (!reader.take(chain, most_cells, title, counted_angles)) whole = false;
        }
        if (!whole) title.cells.clear();
        cells_taken += title.cells.size();
        if (!title.cells.empty()) titles.push_back(std::move(title));
        if (menus) break;
    }
    return titles;
}

}  // namespace trovix::SPL_DVD
