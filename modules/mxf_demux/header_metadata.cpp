#include "modules/mxf_demux/header_metadata.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "core/io/bytes.h"

namespace trovix::demux {
namespace {

constexpr size_t kKeyBytes = 16;
constexpr size_t kLongestRunIn = 65536;
constexpr int64_t kLongestSet = 65536;
constexpr uint8_t kLabelPrefix[] = {0x06, 0x0E, 0x2B, 0x34};
constexpr uint8_t kPartitionKey[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02};
// Bytes 8 to 11 of a key.
constexpr uint32_t kStructuralSet = 0x0D010101;
constexpr uint32_t kPartitionFamily = 0x0D010201;
// Bytes 12 and 13 of a key of that family.
constexpr uint32_t kIndexTableSegment = 0x0110;
constexpr int64_t kLongestSegment = 16 << 20;
// Byte 14 of a structural set's key.
constexpr uint8_t kTimelineTrack = 0x3B;
constexpr uint8_t kAes3Descriptor = 0x47;

enum LocalTag {
    kTrackId = 0x4801,
    kTrackNumber = 0x4804,
    kEditRate = 0x4B01,
    kOrigin = 0x4B02,
    kIndexSid = 0x3F06,
    kSliceCount = 0x3F08,
    kIndexStartPosition = 0x3F0C,
    kIndexEntryArray = 0x3F0A,
    kPositionTableCount = 0x3F0E
};

struct Klv {
    uint32_t family = 0;
    uint32_t kind = 0;  ///< Bytes 12 and 13.
    uint8_t set_kind = 0;
    int64_t value_position = 0;
    int64_t length = 0;
};

std::optional<Klv> read_klv(ByteSource& file, int64_t position) {
    std::array<uint8_t, kKeyBytes + 9> bytes{};
    if (file.read_at(position, bytes) != std::ssize(bytes)) return std::nullopt;
    const uint8_t first = bytes[kKeyBytes];
    const size_t length_bytes = first & 0x80 ? first & 0x7F : 0;
    if (!std::ranges::equal(kLabelPrefix, std::span(bytes).first<4>()) || length_bytes > 8)
        return std::nullopt;

    uint64_t length = first & 0x80 ? 0 : first;
    for (size_t i = 0; i < length_bytes; ++i) length = length << 8 | bytes[kKeyBytes + 1 + i];
    if (length > static_cast<uint64_t>(file.size())) return std::nullopt;
    return Klv{big_endian<4>(bytes, 8), big_endian<2>(bytes, 12), bytes[14],
               position + static_cast<int64_t>(kKeyBytes + 1 + length_bytes), static_cast<int64_t>(length)};
}

std::vector<uint8_t> read_bytes(ByteSource& file, int64_t position, size_t count) {
    std::vector<uint8_t> bytes(count);
    bytes.resize(static_cast<size_t>(std::max<int64_t>(file.read_at(position, bytes), 0)));
    return bytes;
}

/// Calls `take` with each tag and value of a local set.
template <class Take>
void for_each_item(ByteSpan set, Take&& take) {
    while (set.size() >= 4 && big_endian<2>(set, 2) <= set.size() - 4) {
        const ByteSpan value = set.subspan(4, big_endian<2>(set, 2));
        take(big_endian<2>(set), value);
        set = set.subspan(4 + value.size());
    }
}

// Only the tracks of the file package have a track number, which ties them to essence.
void read_track(ByteSpan set, MxfHeaderMetadata& metadata) {
    MxfTrackMetadata track;
    uint32_t id = 0;
    uint32_t number = 0;
    for_each_item(set, [&](uint32_t tag, ByteSpan value) {
        if (tag == kTrackId && value.size() == 4) id = big_endian<4>(value);
        if (tag == kTrackNumber && value.size() == 4) number = big_endian<4>(value);
        if (tag == kOrigin && value.size() == 8) track.origin = static_cast<int64_t>(big_endian<8>(value));
        if (tag == kEditRate && value.size() == 8 && big_endian<4>(value, 4) != 0) {
            track.edit_rate = static_cast<double>(big_endian<4>(value)) / big_endian<4>(value, 4);
        }
    });
    if (number != 0) metadata.essence_tracks[id] = track;
}

// SMPTE 377M, 10.2: an IndexEntryArray of a count, an entry size and the entries, each 11 bytes followed by
// a slice offset for every slice and a position for every position table.
void read_index_segment(ByteSpan set, uint32_t& index_sid, MxfHeaderMetadata& metadata) {
    uint32_t sid = 0;
    int64_t start = 0;
    size_t extra_bytes = 0;
    ByteSpan entries;
    for_each_item(set, [&](uint32_t tag, ByteSpan value) {
        if (tag == kIndexSid && value.size() == 4) sid = big_endian<4>(value);
        if (tag == kIndexStartPosition && value.size() == 8)
            start = static_cast<int64_t>(big_endian<8>(value));
        if (tag == kSliceCount && value.size() == 1) extra_bytes += 4 * size_t{value[0]};
        if (tag == kPositionTableCount && value.size() == 1) extra_bytes += 8 * size_t{value[0]};
        if (tag == kIndexEntryArray) entries = value;
    });
    if (entries.size() < 8 || start < 0 || (index_sid != 0 && sid != index_sid)) return;
    const uint32_t count = big_endian<4>(entries);
    const uint32_t size = big_endian<4>(entries, 4);
    if (size < sizeof(mxf_index_entry) + extra_bytes) return;
    index_sid = sid;
    entries = entries.subspan(8);
    for (uint32_t i = 0; i < count && entries.size() >= size; ++i, entries = entries.subspan(size)) {
        mxf_index_entry entry{};
        std::memcpy(&entry, entries.data(), sizeof entry);
        metadata.index_entries[start + i] = entry;
    }
}

}  // namespace

MxfHeaderMetadata read_header_metadata(ByteSource& file) {
    const std::vector<uint8_t> start = read_bytes(file, 0, kLongestRunIn + kKeyBytes);
    const int64_t partition =
        std::search(start.begin(), start.end(), std::begin(kPartitionKey), std::end(kPartitionKey)) -
        start.begin();

    MxfHeaderMetadata metadata;
    uint32_t index_sid = 0;
    for (auto klv = read_klv(file, partition); klv; klv = read_klv(file, klv->value_position + klv->length)) {
        if (klv->family == kPartitionFamily && klv->kind == kIndexTableSegment &&
            klv->length <= kLongestSegment) {
            read_index_segment(read_bytes(file, klv->value_position, static_cast<size_t>(klv->length)),
                               index_sid, metadata);
        }
        if (klv->family != kStructuralSet || klv->length > kLongestSet) continue;
        metadata.has_aes3_descriptor |= klv->set_kind == kAes3Descriptor;
        if (klv->set_kind == kTimelineTrack) {
            read_track(read_bytes(file, klv->value_position, static_cast<size_t>(klv->length)), metadata);
        }
    }
    return metadata;
}

}  // namespace trovix::demux
