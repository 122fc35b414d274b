#include "modules/mxf_demux/index_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "platform/io/bytes.h"

namespace trovix::demux {
namespace {

constexpr size_t kKeyBytes = 16;
constexpr uint8_t kLabelPrefix[] = {0x06, 0x0E, 0x2B, 0x34};
/// Of the Flags of an index entry: the two lowest bits give the picture's coding type, 0 for I.
constexpr uint8_t kPictureTypeBits = 0x03;
constexpr uint8_t kBidirectional = 0x01;
/// Far beyond any file, and far enough from the limit of the positions that nothing added to it overflows.
constexpr int64_t kLongestOffset = int64_t{1} << 60;

struct KlvHead {
    std::array<uint8_t, kKeyBytes> key{};
    int64_t value_position = 0;
    int64_t length = 0;
};

std::optional<KlvHead> read_head(ByteSource& file, int64_t position) {
    std::array<uint8_t, kKeyBytes + 9> bytes{};
    const int64_t got = file.read_at(position, bytes);
    if (got <= int64_t{kKeyBytes}) return std::nullopt;
    const uint8_t first = bytes[kKeyBytes];
    const size_t length_bytes = first & 0x80 ? first & 0x7F : 0;
    if (length_bytes > 8 || int64_t(kKeyBytes + 1 + length_bytes) > got) return std::nullopt;
    uint64_t length = first & 0x80 ? 0 : first;
    for (size_t i = 0; i < length_bytes; ++i) length = length << 8 | bytes[kKeyBytes + 1 + i];
    if (length > static_cast<uint64_t>(file.size())) return std::nullopt;
    KlvHead head{.value_position = position + int64_t(kKeyBytes + 1 + length_bytes),
                 .length = static_cast<int64_t>(length)};
    std::copy_n(bytes.begin(), kKeyBytes, head.key.begin());
    return head;
}

/// A key of the generic container's essence elements (SMPTE 379M): 06.0E.2B.34.01.02.01.xx.0D.01.03.01.
bool is_essence_element(const std::array<uint8_t, kKeyBytes>& key) {
    return std::ranges::equal(kLabelPrefix, std::span(key).first<4>()) && key[4] == 0x01 && key[5] == 0x02 &&
           key[8] == 0x0D && key[9] == 0x01 && key[10] == 0x03 && key[11] == 0x01;
}

bool is_pcm(AVCodecID codec) { return codec >= AV_CODEC_ID_FIRST_AUDIO && codec < AV_CODEC_ID_ADPCM_IMA_QT; }

/// The stored pictures by the place where each is shown, from the temporal offsets, which lead from a
/// place in display order to the picture stored there.
std::optional<std::vector<int64_t>> display_places(const EditUnits& units) {
    std::vector<int64_t> shown_at(static_cast<size_t>(units.count()), -1);
    for (int64_t place = 0; place < units.count(); ++place) {
        const int64_t stored = place + units.entry(place).temporal_offset;
        if (stored < 0 || stored >= units.count() || shown_at[static_cast<size_t>(stored)] >= 0)
            return std::nullopt;
        shown_at[static_cast<size_t>(stored)] = place;
    }
    return shown_at;
}

std::optional<StatedPackets> picture_packets(const EditUnits& units, size_t element, const AVStream& stream,
                                             const AVPacket& first, int64_t head_bytes) {
    const int64_t count = units.count();
    if (stream.duration != count) return std::nullopt;
    const std::optional<std::vector<int64_t>> shown_at = display_places(units);
    if (!shown_at) return std::nullopt;
    const auto is_key = [&](int64_t unit) { return (units.entry(unit).flags & kPictureTypeBits) == 0; };
    // Pictures that refer to later ones, but no picture stored ahead of its place: the offsets are not the
    // file's order, which only the pictures' own headers would then tell.
    bool reordered = false;
    bool bidirectional = false;
    for (int64_t unit = 0; unit < count; ++unit) {
        reordered |= units.entry(unit).temporal_offset != 0;
        bidirectional |= (units.entry(unit).flags & kBidirectional) != 0;
    }
    const int64_t first_place = (*shown_at)[0];
    if ((bidirectional && !reordered) || first.pts == AV_NOPTS_VALUE ||
        is_key(0) != ((first.flags & AV_PKT_FLAG_KEY) != 0)) {
        return std::nullopt;
    }
    StatedPackets stated{.klv_samples = true};
    stated.packets.reserve(static_cast<size_t>(count - 1));
    for (int64_t unit = 1; unit < count; ++unit) {
        const int64_t position = units.position(unit, element);
        // The value's length is read with its bytes: here the bytes up to the next element stand for it.
        const std::optional<int64_t> next = units.next_position(unit, element);
        const int64_t size = next ? *next - position - head_bytes : first.size;
        if (size <= 0 || size > INT32_MAX) return std::nullopt;
        stated.packets.push_back({.position = position,
                                  .size = static_cast<int32_t>(size),
                                  .pts = first.pts + (*shown_at)[static_cast<size_t>(unit)] - first_place,
                                  .duration = 1,
                                  .key = is_key(unit)});
    }
    return stated;
}

std::optional<StatedPackets> pcm_packets(ByteSource& file, const EditUnits& units, size_t element,
                                         const AVStream& stream, const AVPacket& first) {
    const AVCodecParameters& codec = *stream.codecpar;
    const int64_t count = units.count();
    const int bits = av_get_bits_per_sample(codec.codec_id);
    const int64_t frame_bytes = int64_t{codec.ch_layout.nb_channels} * bits / 8;
    const std::optional<KlvHead> last = read_head(file, units.position(count - 1, element));
    const int64_t last_bytes = last ? last->length : 0;
    if (frame_bytes <= 0 || bits % 8 != 0 || codec.sample_rate <= 0 || stream.time_base.num != 1 ||
        stream.time_base.den != codec.sample_rate || first.pts == AV_NOPTS_VALUE || last_bytes <= 0 ||
        first.size % frame_bytes != 0 || last_bytes > first.size || last_bytes % frame_bytes != 0) {
        return std::nullopt;
    }
    // Every packet but the last holds as many samples as the first: they must come to the track's length.
    const int64_t per_packet = first.size / frame_bytes;
    if (count == 1 || (count - 1) * per_packet + last_bytes / frame_bytes != stream.duration)
        return std::nullopt;
    StatedPackets stated{.klv_samples = true};
    stated.packets.reserve(static_cast<size_t>(count - 1));
    for (int64_t unit = 1; unit < count; ++unit) {
        const int64_t size = unit + 1 < count ? first.size : last_bytes;
        stated.packets.push_back({.position = units.position(unit, element),
                                  .size = static_cast<int32_t>(size),
                                  .pts = first.pts + unit * per_packet,
                                  .duration = size / frame_bytes,
                                  .key = true});
    }
    return stated;
}

}  // namespace

namespace {

/// The entries that a table of constant edit units stands for: every edit unit of the essence container
/// begins a whole number of edit units into it, and all are key pictures. As many as the table's duration
/// says, else as fit whole in the partitions' essence.
ByEditUnit<mxf_index_entry> constant_entries(const MxfIndexLayout& layout,
                                             std::span<const MxfEssencePartition> partitions) {
    ByEditUnit<mxf_index_entry> entries;
    int64_t essence_bytes = 0;
    for (const MxfEssencePartition& partition : partitions) {
        if (partition.essence_end < partition.essence_start) return entries;
        essence_bytes += partition.essence_end - partition.essence_start;
    }
    const int64_t fitting = essence_bytes / layout.edit_unit_bytes;
    const int64_t count = layout.index_duration > 0 ? std::min(layout.index_duration, fitting) : fitting;
    entries.reserve(static_cast<size_t>(std::max<int64_t>(count, 0)));
    for (int64_t unit = 0; unit < count; ++unit) {
        mxf_index_entry entry{.flags = MXF_INDEX_RANDOM_ACCESS};
        const auto offset = static_cast<uint64_t>(unit * layout.edit_unit_bytes);
        for (size_t byte = 0; byte < sizeof entry.stream_offset; ++byte)
            entry.stream_offset[byte] =
                static_cast<uint8_t>(offset >> (8 * (sizeof entry.stream_offset - 1 - byte)));
        entries.emplace_back(unit, entry);
    }
    return entries;
}

}  // namespace

EditUnits::EditUnits(const MxfHeaderMetadata& metadata) {
    const MxfIndexLayout& layout = metadata.index_layout;
    std::vector<MxfEssencePartition> partitions;
    for (const MxfEssencePartition& partition : metadata.essence_partitions) {
        if (partition.body_sid == layout.body_sid) partitions.push_back(partition);
    }
    const ByEditUnit<mxf_index_entry> constant = layout.edit_unit_bytes > 0 && layout.usable
                                                     ? constant_entries(layout, partitions)
                                                     : ByEditUnit<mxf_index_entry>{};
    const ByEditUnit<mxf_index_entry>& entries =
        layout.edit_unit_bytes > 0 ? constant : metadata.index_entries;
    // One entry for each edit unit, in their order: from the first to the last, none is missing.
    const bool contiguous =
        !entries.empty() && entries.front().first == 0 && entries.back().first == std::ssize(entries) - 1;
    const bool ascending = std::ranges::is_sorted(partitions, {}, &MxfEssencePartition::body_offset);
    if (!layout.usable || !contiguous || !ascending || partitions.empty() || layout.deltas.empty()) return;

    elements_ = layout.deltas.size();
    constant_ = layout.edit_unit_bytes > 0;
    entries_.reserve(entries.size());
    positions_.reserve(entries.size() * elements_);
    auto partition = partitions.begin();
    auto slices = layout.slice_offsets.begin();
    for (const auto& [unit, entry] : entries) {
        entries_.push_back(entry);
        // The stream offsets rise, and so the partition that holds each edit unit moves on only.
        const auto offset = static_cast<int64_t>(big_endian<8>(ByteSpan(entry.stream_offset)));
        while (std::next(partition) != partitions.end() && std::next(partition)->body_offset <= offset)
            ++partition;
        while (slices != layout.slice_offsets.end() && slices->first < unit) ++slices;
        const bool has_slices = slices != layout.slice_offsets.end() && slices->first == unit;
        for (const MxfDeltaEntry& delta : layout.deltas) {
            const bool placed = offset >= partition->body_offset &&
                                offset - partition->body_offset < kLongestOffset &&
                                (delta.slice == 0 || (delta.slice <= kMostIndexSlices && has_slices));
            if (!placed) {
                positions_.clear();
                entries_.clear();
                return;
            }
            const int64_t start = partition->essence_start + (offset - partition->body_offset);
            const int64_t slice = delta.slice == 0 ? 0 : int64_t{slices->second[delta.slice - 1]};
            positions_.push_back(start + slice + delta.element_delta);
        }
    }
}

std::optional<int64_t> EditUnits::next_position(int64_t unit, size_t element) const {
    const int64_t own = position(unit, element);
    const size_t end = static_cast<size_t>(std::min(unit + 2, count())) * elements_;
    std::optional<int64_t> next;
    for (size_t at = static_cast<size_t>(unit) * elements_; at < end; ++at) {
        if (positions_[at] > own && (!next || positions_[at] < *next)) next = positions_[at];
    }
    return next;
}

std::optional<StatedPackets> packets_of_index_table(ByteSource& file, const EditUnits& units,
                                                    const AVStream& stream, const AVPacket& first) {
    if (units.count() == 0 || first.size <= 0 || first.size > INT32_MAX) return std::nullopt;
    // The element of the first edit unit that the first packet is, whole and as it lies in the file.
    std::optional<size_t> element;
    for (size_t candidate = 0; candidate < units.elements() && !element; ++candidate) {
        if (units.position(0, candidate) == first.pos) element = candidate;
    }
    const std::optional<KlvHead> head = element ? read_head(file, first.pos) : std::nullopt;
    if (!head || !is_essence_element(head->key) || head->length != first.size) return std::nullopt;
    // Constant edit units put the last element where the sizes say only if none of them was cut short.
    if (units.constant()) {
        const std::optional<KlvHead> last = read_head(file, units.position(units.count() - 1, *element));
        if (!last || last->key != head->key) return std::nullopt;
    }
    const int64_t head_bytes = head->value_position - first.pos;
    const AVCodecParameters& codec = *stream.codecpar;
    if (codec.codec_type == AVMEDIA_TYPE_VIDEO)
        return picture_packets(units, *element, stream, first, head_bytes);
    if (codec.codec_type == AVMEDIA_TYPE_AUDIO && is_pcm(codec.codec_id))
        return pcm_packets(file, units, *element, stream, first);
    return std::nullopt;
}

}  // namespace trovix::demux
