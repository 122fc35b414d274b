#include "modules/mp4_demux/data_references.h"

#include <optional>
#include <vector>

#include "platform/io/bytes.h"

namespace trovix::demux {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int64_t kLongestMovieBox = 256 << 20;
constexpr size_t kEntryCountEnd = 8;      // version, flags and entry_count of a box that lists entries
constexpr uint32_t kSelfContained = 0x1;  // The flag of a data entry whose data lie in this file.

constexpr uint32_t box_type(const char (&name)[5]) {
    return uint32_t(name[0]) << 24 | uint32_t(name[1]) << 16 | uint32_t(name[2]) << 8 | uint32_t(name[3]);
}

struct Box {
    uint32_t type = 0;
    size_t body = 0;  ///< Offsets into the bytes that hold the box.
    size_t end = 0;
};

/// The boxes one after another in `bytes[begin, end)`, as far as they are whole.
std::vector<Box> boxes_in(ByteSpan bytes, size_t begin, size_t end) {
    std::vector<Box> boxes;
    for (size_t at = begin; at + 8 <= end;) {
        uint64_t size = big_endian<4>(bytes, at);
        size_t header = 8;
        if (size == 1 && at + 16 <= end) {
            size = big_endian<8>(bytes, at + 8);
            header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        if (size < header || size > end - at) break;
        boxes.push_back({big_endian<4>(bytes, at + 4), at + header, at + static_cast<size_t>(size)});
        at += static_cast<size_t>(size);
    }
    return boxes;
}

std::optional<Box> child(ByteSpan bytes, const Box& parent, uint32_t type) {
    for (const Box& box : boxes_in(bytes, parent.body, parent.end)) {
        if (box.type == type) return box;
    }
    return std::nullopt;
}

/// Follows a path of boxes down from `parent`.
std::optional<Box> descend(ByteSpan bytes, Box parent, std::initializer_list<uint32_t> path) {
    for (const uint32_t type : path) {
        const std::optional<Box> found = child(bytes, parent, type);
        if (!found) return std::nullopt;
        parent = *found;
    }
    return parent;
}

/// The movie box, read whole; top-level boxes are skipped by their sizes.
std::optional<Bytes> read_movie_box(ByteSource& file) {
    const int64_t size = file.size();
    uint8_t header[16];
    for (int64_t at = 0; at + 8 <= size;) {
        if (file.read_at(at, header) < 8) return std::nullopt;
        uint64_t length = big_endian<4>(header);
        if (length == 1) length = big_endian<8>(header, 8);
        if (length == 0) length = static_cast<uint64_t>(size - at);
        if (length < 8 || length > static_cast<uint64_t>(size - at)) return std::nullopt;
        if (big_endian<4>(header, 4) == box_type("moov")) {
            if (length > kLongestMovieBox) return std::nullopt;
            Bytes movie(static_cast<size_t>(length));
            if (file.read_at(at, movie) != static_cast<int64_t>(movie.size())) return std::nullopt;
            return movie;
        }
        at += static_cast<int64_t>(length);
    }
    return std::nullopt;
}

/// Whether entry `index` (from 1) of a data reference box names this file.
bool is_self_contained(ByteSpan bytes, const Box& references, uint32_t index) {
    const std::vector<Box> entries = boxes_in(bytes, references.body + kEntryCountEnd, references.end);
    if (index == 0 || index > entries.size()) return true;  // Nothing names another file.
    const Box& entry = entries[index - 1];
    return entry.body + 4 <= entry.end && (big_endian<4>(bytes, entry.body) & kSelfContained) != 0;
}

bool has_external_data(ByteSpan bytes, const Box& track) {
    const auto references =
        descend(bytes, track, {box_type("mdia"), box_type("minf"), box_type("dinf"), box_type("dref")});
    const auto descriptions =
        descend(bytes, track, {box_type("mdia"), box_type("minf"), box_type("stbl"), box_type("stsd")});
    if (!references || !descriptions) return false;
    constexpr size_t kReferenceIndex = 6;  // After the six reserved bytes of a SampleEntry.
    for (const Box& entry : boxes_in(bytes, descriptions->body + kEntryCountEnd, descriptions->end)) {
        if (entry.body + kReferenceIndex + 2 > entry.end) continue;
        if (!is_self_contained(bytes, *references, big_endian<2>(bytes, entry.body + kReferenceIndex)))
            return true;
    }
    return false;
}

}  // namespace

std::set<uint32_t> tracks_with_external_data(ByteSource& file) {
    std::set<uint32_t> tracks;
    const std::optional<Bytes> movie = read_movie_box(file);
    if (!movie) return tracks;
    const ByteSpan bytes = *movie;
    const Box whole{box_type("moov"), 8, bytes.size()};
    for (const Box& track : boxes_in(bytes, whole.body, whole.end)) {
        if (track.type != box_type("trak")) continue;
        const auto header = child(bytes, track, box_type("tkhd"));
        if (!header || header->body + 4 > header->end) continue;
        // track_ID follows the times, which are of 32 or 64 bits by the version.
        const size_t id_at = header->body + (bytes[header->body] == 1 ? 20 : 12);
        if (id_at + 4 > header->end) continue;
        if (has_external_data(bytes, track)) tracks.insert(big_endian<4>(bytes, id_at));
    }
    return tracks;
}

}  // namespace trovix::demux
