// The video index of an MXF file, made from the index table that the MXF demuxer read (SMPTE 377M).
#include "instance/context/stream_tables.h"
#include "video/index/video_index.h"
#include "video/video_state.h"

namespace trovix {
namespace {

/// An index entry of SMPTE 377M: TemporalOffset, KeyFrameOffset and Flags of a byte each, then the 8-byte
/// StreamOffset.
constexpr uint32_t kIndexEntryBytes = 11;
constexpr size_t kStreamOffsetAt = 3;
/// Of the Flags: a sequence header precedes the picture; the two lowest bits give its coding type.
constexpr uint8_t kSequenceHeaderFlag = 0x40;
constexpr uint8_t kPictureTypeBits = 0x03;

/// One entry of an index table segment.
struct MxfEntry {
    int8_t temporal_offset;  ///< Stored position less display position.
    int8_t key_frame_offset;
    uint8_t flags;
    uint64_t stream_offset;

    uint8_t picture_type() const {
        switch (flags & kPictureTypeBits) {
            case 0: return PICTURE_I;
            case 2: return PICTURE_P;
            default: return PICTURE_B;
        }
    }
    bool starts_sequence() const { return (flags & kSequenceHeaderFlag) != 0 || flags == 0; }
};

MxfEntry entry_at(const MxfIndexTable& table, int64_t number) {
    const ByteSpan bytes(table.entries + number * kIndexEntryBytes, kIndexEntryBytes);
    return {static_cast<int8_t>(bytes[0]), static_cast<int8_t>(bytes[1]), bytes[2],
            big_endian<8>(bytes, kStreamOffsetAt)};
}

Status fail_build(mpegInInfo& info, const char* text = nullptr) {
    video_reader_of(info).error = true;
    return text ? host_of(info).fail(text) : kFailed;
}

/// The stored position of the picture shown at `display`; none when its offset leads out of the table.
std::optional<int64_t> stored_position(const MxfIndexTable& table, int64_t display) {
    const int64_t stored = display + entry_at(table, display).temporal_offset;
    if (stored < 0 || stored >= int64_t{table.entry_count}) return std::nullopt;
    return stored;
}

}  // namespace

namespace {

/// The display position of the first picture that starts a sequence; 0 for the kinds without sequences.
int64_t first_anchor(const MxfIndexTable& table, uint32_t stream_type) {
    if (stream_type == STREAM_DV || stream_type == STREAM_J2K || stream_type == STREAM_VC3) return 0;
    for (int64_t display = 0; display < int64_t{table.entry_count}; ++display) {
        const auto stored = stored_position(table, display);
        if (stored && entry_at(table, *stored).starts_sequence()) return display;
    }
    return 0;
}

/// An index entry for each frame of the table, `step` entries a frame, in display order.
Status add_table_entries(mpegInInfo& info, const MxfIndexTable& table, int64_t step, int64_t anchor) {
    VideoTimeline& timeline = video_of(info).timeline;
    uint16_t picture_count = 0;
    int64_t running_time = 0;
    for (int64_t display = 0; display < int64_t{table.entry_count}; display += step) {
        const auto stored = stored_position(table, display);
        if (!stored) continue;
        if (entry_at(table, display).starts_sequence()) picture_count = 0;
        const MxfEntry source = entry_at(table, *stored);
        video_index_entry entry{.packet_position = static_cast<int64_t>(source.stream_offset),
                                .picture_in_packet = 1,
                                .picture_type = source.picture_type(),
                                .temporal_reference = picture_count,
                                .decode_number = static_cast<int32_t>(*stored / step),
                                .display_number = static_cast<int32_t>(display / step),
                                .timestamp = running_time};
        const int64_t anchor_number = anchor / step;
        switch (entry.picture_type) {
            case PICTURE_I:
                entry.reference_entry = kNoReference;
                anchor = display;
                break;
            case PICTURE_P:
                if (anchor > display) return fail_build(info, "Invalid forward reference for P frame");
                entry.reference_entry = static_cast<int32_t>(anchor_number);
                anchor = display;
                break;
            default: entry.reference_entry = static_cast<int32_t>(anchor_number); break;
        }
        if (*stored == 0) timeline.first_header_position = entry.packet_position;
        if (put_video_entry(info, entry.display_number, entry) != kOk) return fail_build(info);
        running_time += timeline.frame_duration;
        ++picture_count;
        ++info.frame_count;
        ++info.context->video_index.count;
    }
    return kOk;
}

}  // namespace

Status build_index_from_mxf_table(mpegInInfo& info) {
    VideoState& video = video_of(info);
    VideoTimeline& timeline = video.timeline;
    const stream_table_entry* stream = selected_entry(info, StreamKind::video);
    if (!stream || stream->index.entry_size != kIndexEntryBytes || !stream->index.entries) {
        return fail_build(info, "Unknown MXF index type");
    }
    const MxfIndexTable& table = stream->index;
    timeline.video_start_byte = 0;
    timeline.video_end_byte = info.context->source.file_data_length;
    video_reader_of(info).seek_stream_reader(0);
    if (info.open_ended) return kOk;

    info.video_start_time = 0;
    info.frame_count = 0;
    info.context->video_index.count = 0;
    // Two codestreams, one per field, make a frame.
    const bool field_pairs =
        video.format.codec == VideoCodec::j2k && (video.format.mj2_flags & SCAN_INTERLACED) != 0;
    const int64_t step = field_pairs ? 2 : 1;
    if (add_table_entries(info, table, step, first_anchor(table, stream->stream_type)) != kOk) return kFailed;
    // Entries whose offsets led out of the table left gaps behind.
    info.context->video_index.count = static_cast<uint32_t>((int64_t{table.entry_count} + step - 1) / step);
    if (remove_video_index_gaps(info) != kOk) return fail_build(info);
    if (stream->sample_count > 0 && stream->sample_count < int64_t{info.frame_count}) {
        info.frame_count = static_cast<uint32_t>(stream->sample_count);
    }
    return kOk;
}

}  // namespace trovix
