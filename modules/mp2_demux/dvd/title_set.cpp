/*
 * Presents the object files behind a DVD information file as one continuous byte source and maps
 * titles onto it. File names are derived from that of the information file, those that open are
 * joined, and a title's sector ranges become byte ranges in the whole. The joined size must be
 * known first, because it limits the cells. Once the streams are found, each cell gets a time
 * offset that lets times run on where the time stamps jump.
 */
#include "modules/mp2_demux/dvd/title_set.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "modules/mp2_demux/packets/fragment_reader.h"
#include "modules/mp2_demux/packets/pes.h"

namespace trovix::mp2 {
namespace {

/// The length of a file of the importer's callbacks, which tell no length of their own: by reading.
int64_t length_by_reading(ByteSource& source) {
    uint8_t byte = 0;
    int64_t low = 0, high = int64_t{1} << 40;  // The first position without a byte lies in (low, high].
    // The loop takes position 0 to be readable, so an empty or unreadable file is settled here.
    if (source.read_at(0, {&byte, 1}) <= 0) return 0;
    // The range halves from 2^40 to 1 in 40 reads. A file of 5 bytes ends with low at 4, its last
    // readable position, and high at 5, its length.
    while (high - low > 1) {
        const int64_t middle = low + (high - low) / 2;
        (source.read_at(middle, {&byte, 1}) > 0 ? low : high) = middle;
    }
    return high;
}

class JoinedSource final : public ByteSource {
public:
    JoinedSource(std::vector<std::unique_ptr<ByteSource>> parts, bool sizes_by_reading)
        : parts_(std::move(parts)), sizes_by_reading_(sizes_by_reading) {}

    int64_t size() override {
        int64_t total = 0;
        for (size_t i = 0; i < parts_.size(); ++i) {
            const int64_t size = size_of(i, i + 1 == parts_.size());
            // One unknown size makes the total unknown; a partial sum would pass for a shorter
            // file.
            if (size < 0) return -1;
            total += size;
        }
        return total;
    }

private:
    /// Known once, but for the last part, which can grow.
    int64_t size_of(size_t part, bool fresh) {
        // A size of -1 means not yet known. A failed query leaves a negative value too, so it is
        // tried again at the next call.
        if (part >= sizes_.size()) sizes_.resize(part + 1, -1);
        if (fresh || sizes_[part] < 0)
            sizes_[part] = sizes_by_reading_ ? length_by_reading(*parts_[part]) : parts_[part]->size();
        return sizes_[part];
    }

    bool seek(int64_t position) override {
        position_ = position;
        return position >= 0;
    }

    int64_t read(std::span<uint8_t> buffer) override {
        int64_t start = 0;
        for (size_t i = 0; i < parts_.size(); ++i) {
            const bool is_last = i + 1 == parts_.size();
            // The last part takes all positions that are left, so bytes added to it later can be
            // read without measuring it. Subtracting start keeps start + size from overflowing.
            const int64_t size = is_last ? INT64_MAX - start : size_of(i, false);
            if (size < 0) return -1;
            // A position on a boundary belongs to the next part: with parts of 100 and 50 bytes,
            // position 100 is read from the second at offset 0.
            if (position_ < start + size) {
                // One call reads from one part only, so near a boundary it may return less than
                // the buffer holds. position_ has moved on by then, and the next call continues in
                // the following part.
                const int64_t count = parts_[i]->read_at(position_ - start, buffer);
                if (count > 0) position_ += count;
                return count;
            }
            start += size;
        }
        return 0;
    }

    std::vector<std::unique_ptr<ByteSource>> parts_;
    bool sizes_by_reading_;
    std::vector<int64_t> sizes_;
    int64_t position_ = 0;
};

bool is_lower_case(const Path& name) {
    const std::string extension = name.extension();
    // One lower-case letter in the extension is enough to make the derived names lower case.
    return std::ranges::any_of(extension, [](char c) { return std::islower(static_cast<unsigned char>(c)); });
}

std::string in_case(std::string text, bool lower) {
    if (lower)
        std::ranges::transform(text, text.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::vector<Path> video_object_names(const Path& information_file, InformationKind kind, bool menus) {
    const bool lower = is_lower_case(information_file);
    switch (kind) {
        case InformationKind::recording_manager:
            return {information_file.with_ending(std::string_view("VR_MANGR.IFO").size(),
                                                 in_case("VR_MOVIE.VRO", lower))};
        case InformationKind::video_manager: return {information_file.with_ending(3, in_case("VOB", lower))};
        case InformationKind::title_set: break;
    }
    // Five characters give way and the title set number before them stays: VTS_01_0.IFO becomes
    // VTS_01_1.VOB.
    constexpr size_t kNumberAndExtension = std::string_view("0.IFO").size();
    if (menus) return {information_file.with_ending(kNumberAndExtension, in_case("0.VOB", lower))};
    std::vector<Path> names;
    for (char number = '1'; number <= '9'; ++number)
        names.push_back(information_file.with_ending(kNumberAndExtension,
                                                     in_case(std::string(1, number) + ".VOB", lower)));
    return names;
}

std::vector<Path> existing_files(const FileAccess& access, const std::vector<Path>& names) {
    std::vector<Path> existing;
    for (const Path& name : names) {
        // The source is opened only as a test and released at once. With files 1, 2 and 4 present
        // the result is 1 and 2, since joining across the gap would shift every position behind
        // it.
        if (!open_byte_source(access, name)) break;
        existing.push_back(name);
    }
    return existing;
}

std::unique_ptr<ByteSource> open_joined(const FileAccess& access, const std::vector<Path>& names) {
    std::vector<std::unique_ptr<ByteSource>> parts;
    for (const Path& name : names) {
        std::unique_ptr<ByteSource> part = open_byte_source(access, name);
        // Going on without a part would put all later cells at wrong positions, so the whole join
        // fails.
        if (!part) return nullptr;
        parts.push_back(std::move(part));
    }
    const bool sizes_by_reading = std::holds_alternative<ImporterCallbackAccess>(access);
    return std::make_unique<JoinedSource>(std::move(parts), sizes_by_reading);
}

std::vector<Cell> cells_of(const DvdTitle& title, int64_t file_size) {
    constexpr int64_t kSectorSize = 2048;
    // Cells may play a part of the files again, but a title that would read them more than twice over is
    // cut there: an information file must not make the reading endless.
    const int64_t most_bytes = 2 * file_size;
    int64_t bytes = 0;
    std::vector<Cell> cells;
    for (const DvdCell& cell : title.cells) {
        const int64_t first = int64_t{cell.first_sector} * kSectorSize;
        // The last sector is included, hence the + 1: sectors 10 to 19 give bytes 20480 up to, but
        // not including, 40960. Widening to 64 bits comes before the multiplication, which could
        // overflow 32 bits.
        const int64_t end = std::min((int64_t{cell.last_sector} + 1) * kSectorSize, file_size);
        // Drops a cell that starts at or beyond the end of the files, or whose last sector comes
        // before its first.
        if (end <= first) continue;
        bytes += end - first;
        // With a file of 100 MB and cells of 60 MB, three cells pass at 180 MB and the fourth, at
        // 240 MB, ends the list.
        if (bytes > most_bytes) break;
        cells.push_back({.first = first, .end = end, .playback_ticks = cell.playback_ticks});
    }
    return cells;
}

namespace {

/// The time stamp of the first video packet in the cell, in ticks.
std::optional<int64_t> first_video_time(FragmentReader& reader, const Multiplex& multiplex,
                                        const Cell& cell) {
    constexpr int64_t kFarthest = 256 << 10;  // The first picture follows the navigation pack at once.
    reader.seek(cell.first);
    Fragment fragment;
    while (reader.next(kEveryPid, std::min(cell.end, cell.first + kFarthest), fragment) == kOk) {
        if (fragment.position >= cell.end) break;
        const bool is_video = fragment.pid >= kFirstVideoStream && fragment.pid <= kLastVideoStream;
        // Only a fragment that starts a packet carries the header in which the time stamp stands.
        if (!is_video || !fragment.starts) continue;
        const std::optional<PesHeader> header = parse_pes_header(fragment.bytes);
        if (header && header->pts >= 0) return unwrapped_time(header->pts, multiplex.earliest_timestamp);
    }
    return {};
}

}  // namespace

void join_cell_times(FileWindow& window, Multiplex& multiplex) {
    constexpr int64_t kLargestMismatch = kTicksPerSecond / 10;  // Cell durations are rounded to frames.
    if (multiplex.cells.size() < 2) return;
    const std::unique_ptr<FragmentReader> reader = make_fragment_reader(window, multiplex);
    std::map<int64_t, std::optional<int64_t>> first_times;  // Chains may play a cell more than once.
    int64_t offset = 0;
    std::optional<int64_t> expected;
    for (Cell& cell : multiplex.cells) {
        // Cells are keyed by their start, and a failed lookup is stored as an empty value, so a
        // repeated cell is not read again in either case.
        const auto [known, is_new] = first_times.try_emplace(cell.first);
        if (is_new) known->second = first_video_time(*reader, multiplex, cell);
        const std::optional<int64_t> first = known->second;
        // If the first cell starts at 0 s and plays 10 s, the next is expected at 10 s; should its
        // stamps begin at 0 s again, its offset becomes 10 s. Differences up to a tenth of a
        // second keep the old offset.
        if (first && expected && std::abs(*first + offset - *expected) > kLargestMismatch)
            offset = *expected - *first;
        cell.time_offset = offset;
        if (first) {
            // A cell without a video time inherits the offset and moves the expected time on by
            // its duration, so the cell after it can still be joined.
            expected = *first + offset + cell.playback_ticks;
        } else if (expected) {
            *expected += cell.playback_ticks;
        }
    }
}

}  // namespace trovix::mp2
