// Two users of whole groups that do not decode: the index built group by group at open, and the coded
// pictures handed to the host in decode order.
#include "video/gop/gop_reader.h"
#include "video/index/video_index.h"
#include "video/setup/video_setup.h"
#include "video/video_state.h"

namespace trovix {
namespace {

Status fail_index_build(mpegInInfo& info) {
    video_reader_of(info).error = true;
    if (video_of(info).gop) video_of(info).gop->gop_fifo_off = false;
    return kFailed;
}

video_index_entry index_entry_of(const mpegInInfo& info, const gop_frame_entry& entry, int32_t before,
                                 int32_t display, PacketOrdinal& ordinal) {
    const bool multiplexed = has_packets(info);
    const int64_t position = multiplexed ? entry.packet_position : entry.position;
    return video_index_entry{
        .packet_position = position,
        .picture_in_packet = ordinal.next(position),
        .picture_type = entry.picture_type,
        .temporal_reference = static_cast<uint16_t>(entry.temporal_reference),
        .reference_entry = entry.reference_entry >= 0 ? before + entry.reference_entry : kNoReference,
        .decode_number = before + entry.decode_order,
        .display_number = display,
        .timestamp = entry.time};
}

void publish_coded_entry(mpegInInfo& info, const gop_record& record, const gop_frame_entry& entry) {
    // The first picture of a group brings the headers in front of it: the sequence header and the GOP header.
    const uint32_t start = entry.decode_order == 0 ? 0 : entry.data_offset;
    info.coded_frame = record.data + start;
    info.coded_frame_size = entry.data_offset + entry.data_size - start;
    info.picture_type = entry.picture_type;
    info.picture_coding_type = entry.picture_type;
    info.temporal_reference = int32_t(entry.temporal_reference);
    info.picture_structure = entry.picture_structure;
    info.top_field_first = entry.top_field_first;
    info.repeat_first_field = entry.repeat_first_field;
    info.progressive_frame = entry.progressive_frame;
}

/// The coded picture of the group that comes next in decode order from `position` on; null after the last.
const gop_frame_entry* entry_in_decode_order(const gop_record& record, int32_t position) {
    const gop_frame_entry* next = nullptr;
    for (int32_t i = 0; i < record.entry_count && i < kMaxGopEntries; ++i) {
        const gop_frame_entry& entry = record.entries[size_t(i)];
        // A placeholder takes a display position of a picture that the group lacks: it has no coded bytes.
        if (entry.decode_order < position || entry.picture_type == 0 || entry.placeholder ||
            uint64_t{entry.data_offset} + entry.data_size > record.data_length) {
            continue;
        }
        if (!next || entry.decode_order < next->decode_order) next = &entry;
    }
    return next;
}

}  // namespace

Status build_video_index_sr(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    VideoState& video = video_of(info);
    GopReader& gop = gop_of(info);
    stream_reader& reader = video_reader_of(info);
    if (init_video(info) != kOk) return kFailed;
    reader.seek_stream_reader(video.timeline.video_start_byte, true);
    detect_decode_order_times(info);
    video.timeline.video_end_byte =
        context.source.last_data_byte > 0 ? context.source.last_data_byte : video.timeline.video_end_byte;
    reader.seek_stream_reader(video.timeline.video_start_byte, true);
    if (info.open_ended) return kOk;
    if (create_gop_reader(info) != kOk) return kFailed;
    if (!info.quiet_search) context.host.inform("Searching for video frames...");
    info.frame_count = 0;
    context.video_index.count = 0;
    gop.gop_fifo_off = true;
    gop.pending = PendingPicture{};
    gop_record& record = gop.gop_slots[0];
    PacketOrdinal ordinal(has_packets(info));
    ScanProgress progress(info, context.source.file_data_length, "%d frames found, %d%% complete");
    int64_t last_time = kNoTime;
    Status read = read_gop(info, 0, 0, false, 0, false);
    for (bool first = true; read == kOk && context.abort_flag == 0 && record.entry_count > 0; first = false) {
        if (first) info.video_start_time = record.start_time;
        const auto before = static_cast<int32_t>(info.frame_count);
        for (int32_t i = 0; i < record.entry_count; ++i) {
            const gop_frame_entry& entry = record.entries[size_t(i)];
            const video_index_entry written = index_entry_of(info, entry, before, before + i, ordinal);
            if (put_video_entry(info, before + i, written) != kOk) return fail_index_build(info);
            last_time = entry.time;
        }
        info.frame_count += uint32_t(record.entry_count);
        context.video_index.count = info.frame_count;
        if (!progress.update(reader.byte_position(), info.frame_count)) return fail_index_build(info);
        read = read_gop(info, 0, record.end_time, record.anchor_decodable != 0, 0, false);
    }
    gop.gop_fifo_off = false;
    gop.pending = PendingPicture{};
    if (context.abort_flag != 0) return fail_index_build(info);
    // Only the end of the stream ends the index: a group that cannot be read would leave it short.
    if (read == kFailed) return kFailed;
    if (info.frame_count == 0) return context.host.fail("No video frames found");
    info.video_end_time = last_time;
    return kOk;
}

namespace {

/// Where the coded frames follow on from: the entry last handed out, else the picture last delivered, else
/// the start of the video. False when that group is no longer at hand.
bool find_coded_cursor(mpegInInfo& info, int& slot, int32_t& entry) {
    GopReader& gop = gop_of(info);
    wait_for_read_ahead(info);
    if (gop.coded_following) {
        slot = gop.current_gop_slot;
        entry = gop.coded_entry;
        return true;
    }
    if (info.current_frame >= 0) {
        for (slot = 0; slot < 2; ++slot) {
            const gop_record& record = gop.gop_slots[size_t(slot)];
            if (record.entry_count > 0 && record.gop_number == gop.gop_current.gop_number) {
                entry = gop.sr_entry;
                return true;
            }
        }
        return false;
    }
    // Not positioned: from the first picture of the video.
    gop.gop_fifo.drain();
    gop.pending = PendingPicture{};
    video_reader_of(info).seek_stream_reader(video_of(info).timeline.video_start_byte, true);
    clear_gop_record(gop.gop_slots[1]);
    if (read_gop(info, 0, info.video_start_time, false, 0, false) != kOk) return false;
    gop.gop_fifo.drain();
    slot = 0;
    entry = -1;
    return true;
}

}  // namespace

Status next_coded_frame(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    const Host& host = context.host;
    if (context.sleep_mode) return host.fail("Sleep mode is active");
    info.coded_frame = nullptr;
    info.coded_frame_size = 0;
    if (!info.video_present || !context.video) return host.fail("No video available");
    if (!context.options.sr_mode) return host.fail("Coded frames are handed out in SR mode only");
    GopReader& gop = gop_of(info);
    int slot = 0;
    int32_t index = -1;
    if (!find_coded_cursor(info, slot, index)) return host.fail("No raw frame available");
    gop.current_gop_slot = slot;
    const gop_record* record = &gop.gop_slots[size_t(slot)];
    if (record->data_length == 0 || index >= record->entry_count) return host.fail("No raw frame available");
    info.current_frame = -1;
    int32_t position = index < 0 ? 0 : record->entries[size_t(index)].decode_order + 1;
    // A group with placeholders has fewer coded pictures than display positions.
    const gop_frame_entry* entry = entry_in_decode_order(*record, position);
    if (!entry && position > 0) {
        gop.gop_fifo.drain();
        const Status switched = switch_to_next_gop(info, gop.current_gop_slot);
        if (switched == kEnd) {
            host.fail("End of stream");
            return kEnd;
        }
        if (switched != kOk) return host.fail("No raw frame available");
        gop.current_gop_slot = 1 - gop.current_gop_slot;
        record = &gop.gop_slots[size_t(gop.current_gop_slot)];
        entry = entry_in_decode_order(*record, 0);
    }
    if (!entry) return host.fail("No raw frame available");
    publish_coded_entry(info, *record, *entry);
    gop.coded_following = true;
    gop.coded_entry = int32_t(entry - record->entries.data());
    return kOk;
}

}  // namespace trovix
