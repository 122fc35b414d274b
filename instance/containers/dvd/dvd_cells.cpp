// The cells of a DVD title, and the search for the video object unit (VOBU) of a time through the data
// search information of the navigation packs.
#include <algorithm>
#include <map>
#include <vector>

#include "instance/containers/dvd/dvd_title.h"
#include "parsers/dvd/information_file.h"
#include "platform/io/bytes.h"

namespace trovix {
namespace {

constexpr int64_t kSectorBytes = 2048;
constexpr int64_t kHalfSecond = kTicksPerSecond / 2;

/// The data search information of a navigation pack (DVD-Video, DSI_GI and VOBU_SRI), without its
/// sub-stream id.
constexpr size_t kPackSector = 4;
constexpr size_t kForwardEntries = 0xEE;  ///< 240, 120, 60, 20, 15, 14, ..., 2, 1 half-seconds ahead.
constexpr size_t kNextUnit = 0x13A;
constexpr size_t kAudioSync = 0x192;  ///< Eight 16-bit offsets, one per audio stream.
constexpr uint32_t kNoUnit = 0x3FFFFFFF;
constexpr int kForwardSteps[] = {240, 120, 60, 20, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

/// Walks over a title's units stop here, whatever the navigation packs say.
constexpr int kMostSteps = 1 << 16;

uint32_t dsi_word(const stream_reader& reader, size_t offset) {
    return static_cast<uint32_t>(big_endian<4>(ByteSpan(reader.link.navigation.dsi), offset));
}

/// The time of the first timed byte from `position` on; -1 when the reader finds none.
int64_t time_at(stream_reader& reader, int64_t position) {
    reader.take_time();
    if (!reader.seek_stream_reader(position)) return kNoTime;
    while (reader.time() < 0 && reader.good()) {
        const ByteSpan bytes = reader.refill_stream_buffer();
        if (bytes.empty() || reader.time() >= 0) break;
        reader.advance_video_pointer(bytes.size());
    }
    return reader.good() ? reader.time() : kNoTime;
}

/// The navigation pack that the reader passed last is that of the unit at `position`.
bool navigation_of(const stream_reader& reader, int64_t position) {
    return int64_t{dsi_word(reader, kPackSector)} * kSectorBytes == position;
}

/// Where the unit `offset` sectors on from the pack at `position` starts; -1 for none.
int64_t unit_after(int64_t position, uint32_t entry) {
    const uint32_t offset = entry & kNoUnit;
    if (offset == kNoUnit || offset == 0) return -1;
    return position + int64_t{offset} * kSectorBytes;
}

/// The entry that jumps closest to `ahead` without passing it; the next unit's when none does.
uint32_t forward_entry(const stream_reader& reader, int64_t ahead) {
    const int64_t halves = ahead / kHalfSecond;
    for (size_t i = 0; i + 1 < std::size(kForwardSteps); ++i) {
        if (kForwardSteps[i] >= halves) continue;
        const uint32_t entry = dsi_word(reader, kForwardEntries + 4 * i);
        if ((entry & kNoUnit) != kNoUnit) return entry;
    }
    return dsi_word(reader, kNextUnit);
}

bool unit_has_audio(const stream_reader& reader) {
    const ByteSpan sync(reader.link.navigation.dsi);
    for (size_t stream = 0; stream < 8; ++stream)
        if (big_endian<2>(sync, kAudioSync + 2 * stream) != 0) return true;
    return false;
}

bool cell_has_audio(stream_reader& reader, const dvd_cell& cell) {
    int64_t position = cell.first_vobu;
    for (int step = 0; step < kMostSteps; ++step) {
        if (time_at(reader, position) < 0 && !reader.good()) return false;
        if (!navigation_of(reader, position)) return false;
        if (unit_has_audio(reader)) return true;
        const int64_t next = unit_after(position, dsi_word(reader, kNextUnit));
        if (next <= position || next > cell.last_byte) return false;
        position = next;
    }
    return false;
}

SPL_DVD::DvdChoice choice_of(const mpegInInfo& info, ifo_kind kind) {
    return {.menus = kind == ifo_kind::title_set_menus,
            .title = static_cast<uint32_t>(std::max(info.dvd_title, 1)),
            .angle = static_cast<uint32_t>(std::max(info.dvd_angle, 1)),
            .language_unit = static_cast<uint32_t>(std::max(info.dvd_language_unit, 0))};
}

std::optional<SPL_DVD::InformationKind> parser_kind(ifo_kind kind) {
    switch (kind) {
        case ifo_kind::video_manager: return SPL_DVD::InformationKind::video_manager;
        case ifo_kind::title_set_menus:
        case ifo_kind::title_set: return SPL_DVD::InformationKind::title_set;
        default: return std::nullopt;  // A DVD-VR manager has no program chains to walk.
    }
}

/// Start times one after the other from the first cell's, and each cell's offset from its own stream time.
/// Cells that start at one unit read its time once: the work grows with the units of the title's data, not
/// with the cells that name them.
void set_cell_times(DvdTitle& title, stream_reader& reader) {
    const std::span<dvd_cell> cells = title.cells.span().first(title.cell_count);
    title.start_time = title.end_time = kNoTime;
    std::map<int64_t, int64_t> unit_times;
    for (size_t i = 0; i < cells.size(); ++i) {
        dvd_cell& cell = cells[i];
        const auto [known, added] = unit_times.try_emplace(cell.first_vobu, kNoTime);
        if (added) known->second = time_at(reader, cell.first_vobu);
        const int64_t unit_time = known->second;
        if (i == 0) title.start_time = title.end_time = std::max<int64_t>(unit_time, 0);
        cell.start_time = title.end_time;
        cell.time_offset = unit_time >= 0 ? cell.start_time - unit_time : 0;
        title.end_time += cell.duration;
    }
}

}  // namespace

Status build_dvd_cells(mpegInInfo& info, stream_reader& reader) {
    DvdTitle* title = dvd_of(info);
    if (!title) return kFailed;
    const std::optional<SPL_DVD::InformationKind> kind = parser_kind(title->kind);
    if (!kind) return kFailed;
    SPL_DVD::DvdChoice choice = choice_of(info, title->kind);
    if (info.dvd_title_count > 0 && choice.title > info.dvd_title_count) {
        info.dvd_title = 1;
        choice.title = 1;
    }
    const std::vector<SPL_DVD::DvdTitle> titles =
        SPL_DVD::read_titles(title->information.span(), *kind, choice);
    if (titles.empty()) return kFailed;
    const auto chosen = std::ranges::find(titles, choice.title, &SPL_DVD::DvdTitle::number);
    const SPL_DVD::DvdTitle& played = chosen != titles.end() ? *chosen : titles.front();

    const int64_t data_end = info.context->source.file_data_length;
    std::vector<dvd_cell> cells;
    int64_t previous_last_unit = 0;
    for (const SPL_DVD::DvdCell& cell : played.cells) {
        const int64_t first = int64_t{cell.first_sector} * kSectorBytes;
        if (data_end > 0 && first >= data_end) continue;  // Behind the video object files.
        dvd_cell& taken = cells.emplace_back();
        taken.still = cell.still;
        taken.duration = cell.playback_ticks;
        taken.first_vobu = first;
        // An end behind the video object files is where their data ends: the searches that walk back from
        // the end of the title then cover the data there is, and not the terabytes that a sector number can
        // name.
        taken.last_byte = int64_t{cell.last_sector} * kSectorBytes + kSectorBytes - 1;
        if (data_end > 0) taken.last_byte = std::min(taken.last_byte, data_end - 1);
        taken.previous_last_vobu = previous_last_unit;
        if (cell.chain < played.palettes.size()) taken.palette = played.palettes[cell.chain];
        previous_last_unit = int64_t{cell.last_unit_sector} * kSectorBytes;
    }
    if (cells.empty() || !title->cells.allocate(host_of(info), cells.size())) return kFailed;
    std::ranges::copy(cells, title->cells.data());
    title->cell_count = cells.size();
    set_cell_times(*title, reader);
    return kOk;
}

void trim_cells_without_audio(mpegInInfo& info, stream_reader& reader) {
    DvdTitle* title = dvd_of(info);
    if (!title || title->cell_count == 0) return;
    if (!cell_has_audio(reader, title->cells[0])) {
        HostArray<dvd_cell> rest;
        if (title->cell_count > 1 && rest.allocate(host_of(info), title->cell_count - 1)) {
            std::copy_n(title->cells.data() + 1, title->cell_count - 1, rest.data());
            rest[0].previous_last_vobu = 0;
            title->cells.swap(rest);
            --title->cell_count;
            set_cell_times(*title, reader);
        }
    }
    if (title->cell_count > 1 && !cell_has_audio(reader, title->cells[title->cell_count - 1])) {
        title->end_time -= title->cells[title->cell_count - 1].duration;
        --title->cell_count;
    }
}

const dvd_cell* cell_at_time(const DvdTitle& title, int64_t time) {
    if (title.cell_count == 0) return nullptr;
    const std::span<const dvd_cell> cells = title.cells.span().first(title.cell_count);
    const auto found = std::ranges::find_if(
        cells, [&](const dvd_cell& cell) { return cell.start_time + cell.duration >= time; });
    return found != cells.end() ? &*found : &cells.back();
}

int64_t find_vobu_by_time(mpegInInfo& info, stream_reader& reader, int64_t time) {
    const DvdTitle* title = dvd_of(info);
    const dvd_cell* cell = title ? cell_at_time(*title, time) : nullptr;
    if (!cell) return -1;
    int64_t position = cell->first_vobu;
    int64_t unit_time = time_at(reader, position);
    if (unit_time < 0) return -1;
    if (time < unit_time) return cell == title->cells.data() ? position : cell->previous_last_vobu;
    int64_t found = position;
    for (int step = 0; step < kMostSteps && unit_time < time; ++step) {
        found = position;
        if (!navigation_of(reader, position)) break;
        const int64_t next = unit_after(position, forward_entry(reader, time - unit_time));
        if (next <= position) break;
        unit_time = time_at(reader, next);
        position = next;
        if (unit_time < 0) break;
    }
    return found;
}

}  // namespace trovix
