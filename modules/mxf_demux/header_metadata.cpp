#include "modules/mxf_demux/header_metadata.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/io/bytes.h"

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
/// The system, picture, sound and data items of the generic container (SMPTE 379M).
constexpr uint32_t kGenericContainerItem = 0x0D010301;
// Bytes 12 and 13 of a key of that family.
constexpr uint32_t kIndexTableSegment = 0x0110;
constexpr uint32_t kHeaderPartitionPack = 0x0102;
constexpr uint32_t kFooterPartitionPack = 0x0104;
constexpr int64_t kLongestSegment = 16 << 20;
// Byte 14 of a structural set's key.
constexpr uint8_t kTimelineTrack = 0x3B;
constexpr uint8_t kAes3Descriptor = 0x47;

enum LocalTag {
    kTrackId = 0x4801,
    kTrackNumber = 0x4804,
    kEditRate = 0x4B01,
    kOrigin = 0x4B02,
    kEditUnitByteCount = 0x3F05,
    kIndexSid = 0x3F06,
    kBodySid = 0x3F07,
    kSliceCount = 0x3F08,
    kDeltaEntryArray = 0x3F09,
    kIndexStartPosition = 0x3F0C,
    kIndexDuration = 0x3F0D,
    kIndexEntryArray = 0x3F0A,
    kPositionTableCount = 0x3F0E
};

struct Klv {
    std::array<uint8_t, kKeyBytes> key{};
    uint32_t family = 0;
    uint32_t kind = 0;  ///< Bytes 12 and 13.
    uint8_t set_kind = 0;
    int64_t value_position = 0;
    int64_t length = 0;
};

/// `size`: the file's, where the caller has it.
std::optional<Klv> read_klv(ByteSource& file, int64_t position, std::optional<int64_t> size = std::nullopt) {
    std::array<uint8_t, kKeyBytes + 9> bytes{};
    if (file.read_at(position, bytes) != std::ssize(bytes)) return std::nullopt;
    const uint8_t first = bytes[kKeyBytes];
    const size_t length_bytes = first & 0x80 ? first & 0x7F : 0;
    if (!std::ranges::equal(kLabelPrefix, std::span(bytes).first<4>()) || length_bytes > 8)
        return std::nullopt;

    uint64_t length = first & 0x80 ? 0 : first;
    for (size_t i = 0; i < length_bytes; ++i) length = length << 8 | bytes[kKeyBytes + 1 + i];
    if (length > static_cast<uint64_t>(size ? *size : file.size())) return std::nullopt;
    Klv klv{.family = big_endian<4>(bytes, 8),
            .kind = big_endian<2>(bytes, 12),
            .set_kind = bytes[14],
            .value_position = position + static_cast<int64_t>(kKeyBytes + 1 + length_bytes),
            .length = static_cast<int64_t>(length)};
    std::copy_n(bytes.begin(), kKeyBytes, klv.key.begin());
    return klv;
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
/// The delta entries of a segment: a slice and an element delta each, after a position table index.
std::vector<MxfDeltaEntry> read_deltas(ByteSpan array) {
    constexpr size_t kDeltaEntryBytes = 6;
    std::vector<MxfDeltaEntry> deltas;
    if (array.size() < 8 || big_endian<4>(array, 4) != kDeltaEntryBytes) return deltas;
    const uint32_t count = big_endian<4>(array);
    array = array.subspan(8);
    for (uint32_t i = 0; i < count && array.size() >= kDeltaEntryBytes;
         ++i, array = array.subspan(kDeltaEntryBytes))
        deltas.push_back({array[1], big_endian<4>(array, 2)});
    return deltas;
}

/// The items of an index table segment that the layout takes.
struct IndexSegmentItems {
    uint32_t sid = 0;
    uint32_t body_sid = 0;
    int64_t start = 0;
    size_t slices = 0;
    size_t extra_bytes = 0;  ///< Of each index entry, after its fixed part: slice offsets and positions.
    ByteSpan entries;
    ByteSpan deltas;
    uint32_t edit_unit_bytes = 0;
    int64_t duration = 0;
};

IndexSegmentItems read_segment_items(ByteSpan set) {
    IndexSegmentItems items;
    for_each_item(set, [&](uint32_t tag, ByteSpan value) {
        if (tag == kEditUnitByteCount && value.size() == 4) items.edit_unit_bytes = big_endian<4>(value);
        if (tag == kIndexDuration && value.size() == 8)
            items.duration = static_cast<int64_t>(big_endian<8>(value));
        if (tag == kIndexSid && value.size() == 4) items.sid = big_endian<4>(value);
        if (tag == kBodySid && value.size() == 4) items.body_sid = big_endian<4>(value);
        if (tag == kIndexStartPosition && value.size() == 8)
            items.start = static_cast<int64_t>(big_endian<8>(value));
        if (tag == kSliceCount && value.size() == 1) {
            items.slices = value[0];
            items.extra_bytes += 4 * size_t{value[0]};
        }
        if (tag == kPositionTableCount && value.size() == 1) items.extra_bytes += 8 * size_t{value[0]};
        if (tag == kIndexEntryArray) items.entries = value;
        if (tag == kDeltaEntryArray) items.deltas = value;
    });
    return items;
}

void read_index_segment(ByteSpan set, uint32_t& index_sid, MxfHeaderMetadata& metadata) {
    const IndexSegmentItems items = read_segment_items(set);
    const uint32_t sid = items.sid;
    const uint32_t body_sid = items.body_sid;
    const int64_t start = items.start;
    const size_t slices = items.slices;
    const size_t extra_bytes = items.extra_bytes;
    ByteSpan entries = items.entries;
    const ByteSpan deltas = items.deltas;
    const uint32_t edit_unit_bytes = items.edit_unit_bytes;
    const int64_t duration = items.duration;
    if (start < 0 || (index_sid != 0 && sid != index_sid)) return;
    if (entries.size() < 8) {
        // A table of constant edit units, in one segment that starts at the first edit unit.
        if (edit_unit_bytes == 0 || index_sid != 0 || start != 0 || !metadata.index_entries.empty()) return;
        index_sid = sid;
        MxfIndexLayout& layout = metadata.index_layout;
        layout.body_sid = body_sid;
        layout.deltas = read_deltas(deltas);
        layout.edit_unit_bytes = edit_unit_bytes;
        layout.index_duration = std::max<int64_t>(duration, 0);
        layout.usable &= slices == 0;
        return;
    }
    if (metadata.index_layout.edit_unit_bytes != 0) {
        // Entries after a table of constant edit units: the segments disagree.
        metadata.index_layout.usable = false;
        return;
    }
    const uint32_t count = big_endian<4>(entries);
    const uint32_t size = big_endian<4>(entries, 4);
    if (size < sizeof(mxf_index_entry) + extra_bytes) return;
    const bool first_segment = index_sid == 0;
    index_sid = sid;

    MxfIndexLayout& layout = metadata.index_layout;
    const std::vector<MxfDeltaEntry> read = read_deltas(deltas);
    const auto same = [](const MxfDeltaEntry& a, const MxfDeltaEntry& b) {
        return a.slice == b.slice && a.element_delta == b.element_delta;
    };
    if (first_segment) {
        layout.body_sid = body_sid;
        layout.deltas = read;
    } else if (body_sid != layout.body_sid || !std::ranges::equal(read, layout.deltas, same)) {
        layout.usable = false;
    }
    layout.usable &= slices <= kMostIndexSlices;

    // In the file's order; `in_edit_unit_order` sorts them where segments repeat or come out of order.
    entries = entries.subspan(8);
    for (uint32_t i = 0; i < count && entries.size() >= size; ++i, entries = entries.subspan(size)) {
        mxf_index_entry entry{};
        std::memcpy(&entry, entries.data(), sizeof entry);
        metadata.index_entries.emplace_back(start + i, entry);
        if (slices == 0 || slices > kMostIndexSlices) continue;
        MxfSliceOffsets offsets{};
        for (size_t slice = 0; slice < slices; ++slice)
            offsets[slice] = big_endian<4>(entries, sizeof(mxf_index_entry) + 4 * slice);
        layout.slice_offsets.emplace_back(start + i, offsets);
    }
}

/// Values read in the file's order, put in the order of their edit units with the last one read for each.
/// Segments come in the order of their edit units, as a rule, and then nothing moves; a file may repeat
/// them, in its footer for one.
template <class Value>
void in_edit_unit_order(ByEditUnit<Value>& values) {
    const auto before = [](const auto& a, const auto& b) { return a.first < b.first; };
    const auto same_unit = [](const auto& a, const auto& b) { return a.first == b.first; };
    const auto not_before = [](const auto& a, const auto& b) { return a.first >= b.first; };
    if (std::adjacent_find(values.begin(), values.end(), not_before) == values.end()) return;
    // Reversed, so that of the values of one edit unit the last one read comes first, and is kept.
    std::reverse(values.begin(), values.end());
    std::stable_sort(values.begin(), values.end(), before);
    values.erase(std::unique(values.begin(), values.end(), same_unit), values.end());
}

/// Reads what the metadata takes of one KLV packet: an index table segment, or a set.
void read_item(ByteSource& file, const Klv& klv, uint32_t& index_sid, MxfHeaderMetadata& metadata) {
    if (klv.family == kPartitionFamily && klv.kind == kIndexTableSegment && klv.length <= kLongestSegment) {
        read_index_segment(read_bytes(file, klv.value_position, static_cast<size_t>(klv.length)), index_sid,
                           metadata);
    }
    if (klv.family != kStructuralSet || klv.length > kLongestSet) return;
    metadata.has_aes3_descriptor |= klv.set_kind == kAes3Descriptor;
    if (klv.set_kind == kTimelineTrack) {
        read_track(read_bytes(file, klv.value_position, static_cast<size_t>(klv.length)), metadata);
    }
}

/// How far `read_sets` goes without an end.
enum class Through { file, header };

/// Reads the sets and index table segments among the KLVs from `position` on, up to `end` (a KLV that begins
/// before it is read whole), or without one to the end of the file or to the first item of the generic
/// container. Gives where it stopped.
int64_t read_sets(ByteSource& file, int64_t position, int64_t end, uint32_t& index_sid,
                  MxfHeaderMetadata& metadata, Through through = Through::file) {
    const int64_t size = file.size();
    for (auto klv = read_klv(file, position, size); klv && (end < 0 || position < end);
         position = klv->value_position + klv->length, klv = read_klv(file, position, size)) {
        if (through == Through::header && klv->family == kGenericContainerItem) return position;
        read_item(file, *klv, index_sid, metadata);
    }
    return position;
}

/// The KLV of a head that the walk found.
Klv klv_of(const WalkedKlv& head) {
    return {.key = head.key,
            .family = big_endian<4>(head.key, 8),
            .kind = big_endian<2>(head.key, 12),
            .set_kind = head.key[14],
            .value_position = head.value_position,
            .length = head.length};
}

/// Walks every KLV from `position` to the end of the file, for its sets and index table segments and its
/// essence elements, as `read_sets` reads them one after the other.
void read_whole_file(ByteSource& file, int64_t position, uint32_t& index_sid, MxfHeaderMetadata& metadata,
                     const std::optional<Path>& name) {
    const int64_t size = file.size();
    const KlvStep step = [size](ByteSource& source, int64_t at) -> std::optional<WalkedKlv> {
        const std::optional<Klv> klv = read_klv(source, at, size);
        if (!klv) return std::nullopt;
        return WalkedKlv{at, klv->key, klv->value_position, klv->length};
    };
    const KlvChain chain = walk_klv_chain(file, position, step, name);
    EssenceWalk& essence = metadata.essence_walk.emplace();
    for (const WalkedKlv& head : chain.heads) {
        essence.add(head.key, head.position, head.length);
        read_item(file, klv_of(head), index_sid, metadata);
    }
    essence.end_at(chain.end, size);
}

/// The bytes of a partition that hold header metadata and index table segments (SMPTE 377M, 7.1).
struct PartitionRegion {
    int64_t begin = 0;
    int64_t end = 0;
};

struct PartitionPack {
    int64_t position = 0;
    int64_t previous = 0;  ///< These two count from the header partition.
    int64_t footer = 0;
    PartitionRegion region;  ///< The essence begins at its end.
    int64_t body_offset = 0;
    uint32_t body_sid = 0;
};

bool is_fill(const std::array<uint8_t, kKeyBytes + 9>& bytes) {
    return std::ranges::equal(kLabelPrefix, std::span(bytes).first<4>()) && bytes[8] == 0x03 &&
           bytes[9] == 0x01 && bytes[10] == 0x02 && bytes[11] == 0x10 && bytes[12] == 0x01;
}

std::optional<PartitionPack> read_partition_pack(ByteSource& file, int64_t position) {
    constexpr size_t kPackBytes = 64;  // Up to the BodySID, which the region does not need.
    const std::optional<Klv> klv = read_klv(file, position);
    const uint32_t kind = klv ? klv->kind : 0;
    if (!klv || klv->family != kPartitionFamily || kind < kHeaderPartitionPack ||
        kind > kFooterPartitionPack || klv->length < int64_t{kPackBytes})
        return std::nullopt;
    const std::vector<uint8_t> value = read_bytes(file, klv->value_position, kPackBytes);
    if (value.size() != kPackBytes) return std::nullopt;
    const auto field = [&](size_t at) { return static_cast<int64_t>(big_endian<8>(value, at)); };
    const int64_t metadata_bytes = field(32);
    const int64_t index_bytes = field(40);
    if (field(16) < 0 || field(24) < 0 || field(52) < 0 || metadata_bytes < 0 || index_bytes < 0 ||
        metadata_bytes > file.size() || index_bytes > file.size()) {
        return std::nullopt;
    }
    // The pack may be followed by a fill item up to the next grid line, which neither count includes.
    int64_t begin = klv->value_position + klv->length;
    std::array<uint8_t, kKeyBytes + 9> key{};
    if (file.read_at(begin, key) == std::ssize(key) && is_fill(key)) {
        if (const auto fill = read_klv(file, begin)) begin = fill->value_position + fill->length;
    }
    return PartitionPack{position,  field(16),
                         field(24), {begin, begin + metadata_bytes + index_bytes},
                         field(52), static_cast<uint32_t>(big_endian<4>(value, 60))};
}

/// The packs of every partition in the file's order, found from the footer back to the header by the packs'
/// links; nothing when they do not lead there, as in a file whose footer was never written.
std::optional<std::vector<PartitionPack>> partitions_of(ByteSource& file, int64_t header) {
    constexpr size_t kMostPartitions = 1 << 20;
    const std::optional<PartitionPack> first = read_partition_pack(file, header);
    if (!first || first->footer <= 0) return std::nullopt;
    std::vector<PartitionPack> packs = {*first};
    for (int64_t offset = first->footer; offset > 0;) {
        const std::optional<PartitionPack> pack = read_partition_pack(file, header + offset);
        if (!pack || pack->previous >= offset || packs.size() == kMostPartitions) return std::nullopt;
        packs.push_back(*pack);
        offset = pack->previous;
    }
    std::reverse(packs.begin() + 1, packs.end());
    return packs;
}

/// A KLV packet of an edit unit: where it lies from the unit's start, its key and its value's length.
struct UnitItem {
    int64_t offset = 0;
    std::array<uint8_t, kKeyBytes> key{};
    int64_t length = 0;
};

/// The KLV packets of the edit unit at `start`: up to the next packet that has the first one's key.
std::vector<UnitItem> edit_unit_at(ByteSource& file, int64_t start, int64_t size) {
    constexpr size_t kMostItems = 64;
    std::vector<UnitItem> items;
    for (int64_t position = start; items.size() <= kMostItems;) {
        const std::optional<Klv> klv = read_klv(file, position, size);
        if (!klv || klv->length > size - klv->value_position) return {};
        if (!items.empty() && klv->key == items.front().key) {
            items.push_back({position - start});  // Where the next edit unit begins.
            return items;
        }
        items.push_back({position - start, klv->key, klv->length});
        position = klv->value_position + klv->length;
    }
    return {};
}

/// The edit unit at `start` has the layout of `items`.
bool has_layout(ByteSource& file, int64_t start, std::span<const UnitItem> items, int64_t size) {
    return std::ranges::all_of(items, [&](const UnitItem& item) {
        const std::optional<Klv> klv = read_klv(file, start + item.offset, size);
        return klv && klv->key == item.key && klv->length == item.length;
    });
}

/// For a file whose partitions are not linked, as one cut before its footer: where the essence after the
/// header metadata consists of edit units of one layout up to the end of the file, each as long as the first,
/// as the first, the middle and the last one show, the walk of the essence is laid out from the first, and
/// only the header metadata (and an index table that it holds) is read. Nothing where they differ.
std::optional<EssenceWalk> constant_edit_units(ByteSource& file, int64_t partition, uint32_t& index_sid,
                                               MxfHeaderMetadata& metadata) {
    const int64_t size = file.size();
    const int64_t start = read_sets(file, partition, -1, index_sid, metadata, Through::header);
    std::vector<UnitItem> items = edit_unit_at(file, start, size);
    if (items.size() < 2) return std::nullopt;
    const int64_t unit_bytes = items.back().offset;
    items.pop_back();
    const int64_t units = (size - start) / unit_bytes;
    if ((size - start) % unit_bytes != 0 || !has_layout(file, start + units / 2 * unit_bytes, items, size) ||
        !has_layout(file, start + (units - 1) * unit_bytes, items, size))
        return std::nullopt;
    EssenceWalk walk;
    for (int64_t unit = 0; unit < units; ++unit) {
        for (const UnitItem& item : items)
            walk.add(item.key, start + unit * unit_bytes + item.offset, item.length);
    }
    walk.end_at(size, size);
    return walk;
}

MxfHeaderMetadata read_in_file_order(ByteSource& file, const std::optional<Path>& name, MetadataReach reach) {
    const std::vector<uint8_t> start = read_bytes(file, 0, kLongestRunIn + kKeyBytes);
    const int64_t partition =
        std::search(start.begin(), start.end(), std::begin(kPartitionKey), std::end(kPartitionKey)) -
        start.begin();

    MxfHeaderMetadata metadata;
    uint32_t index_sid = 0;
    // Without links between the partitions, the whole file is walked key by key, unless its essence is of
    // constant edit units or only the header is wanted, whose sets are read by then.
    const std::optional<std::vector<PartitionPack>> packs = partitions_of(file, partition);
    if (!packs) {
        metadata.essence_walk = constant_edit_units(file, partition, index_sid, metadata);
        if (metadata.essence_walk || reach == MetadataReach::header) return metadata;
        metadata = {};
        index_sid = 0;
        read_whole_file(file, partition, index_sid, metadata, name);
        return metadata;
    }
    for (auto pack = packs->begin(); pack != packs->end(); ++pack) {
        const PartitionRegion& region = pack->region;
        if (region.end > region.begin) read_sets(file, region.begin, region.end, index_sid, metadata);
        const int64_t end = std::next(pack) != packs->end() ? std::next(pack)->position : file.size();
        if (pack->body_sid != 0)
            metadata.essence_partitions.push_back({pack->body_sid, pack->body_offset, region.end, end});
    }
    return metadata;
}

}  // namespace

MxfHeaderMetadata read_header_metadata(ByteSource& file, const std::optional<Path>& name,
                                       MetadataReach reach) {
    MxfHeaderMetadata metadata = read_in_file_order(file, name, reach);
    in_edit_unit_order(metadata.index_entries);
    in_edit_unit_order(metadata.index_layout.slice_offsets);
    return metadata;
}

}  // namespace trovix::demux
