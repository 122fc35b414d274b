// The raw AVC SR reader: it hands out the coded pictures of its groups in display order, without decoding
// them, and after a start the parameter sets of the group.
#include <algorithm>

#include "video/gop/gop_reader.h"
#include "video/video_state.h"

namespace trovix {
namespace {

constexpr uint32_t kLongestParameterSet = 2047;

Status no_frames_left(mpegInInfo& info) {
    return host_of(info).fail("next_pic_avc_sr_raw(), no frames left");
}

void publish_raw_entry(mpegInInfo& info, const gop_record& record, int32_t index) {
    const gop_frame_entry& entry = record.entries[size_t(index)];
    info.picture_type = entry.picture_type;
    info.picture_coding_type = entry.picture_type;
    info.picture_structure = entry.picture_structure;
    info.top_field_first = entry.top_field_first;
    info.repeat_first_field = entry.repeat_first_field;
    info.progressive_frame = entry.progressive_frame;
    info.sr_decode_order = uint32_t(entry.decode_order) & 0xFFFF;
    info.sr_idr = entry.idr;
    info.temporal_reference = index;
    const bool inside = uint64_t{entry.data_offset} + entry.data_size <= record.data_length;
    info.coded_frame = inside ? record.data + entry.data_offset : nullptr;
    info.coded_frame_size = inside ? entry.data_size : 0;
}

/// Copies a parameter set of the group, when it lies within its data.
uint32_t copy_parameter_set(const gop_record& record, bool present, uint32_t offset, uint32_t size,
                            uint8_t* destination) {
    if (!present || uint64_t{offset} + size > record.data_length) return 0;
    const uint32_t length = std::min(size, kLongestParameterSet);
    std::copy_n(record.data + offset, length, destination);
    return length;
}

/// The next group, in the other slot, which becomes the current one.
Status step_to_next_group(mpegInInfo& info) {
    GopReader& gop = gop_of(info);
    const Status switched = switch_to_next_gop(info, gop.current_gop_slot);
    if (switched != kOk) return switched;
    gop.current_gop_slot = 1 - gop.current_gop_slot;
    return kOk;
}

Status next_pic_avc_sr_raw(mpegInInfo& info, int32_t, bool) {
    GopReader& gop = gop_of(info);
    info.coded_frame = nullptr;
    info.coded_frame_size = 0;
    int32_t index = std::max(info.temporal_reference, -1) + 1;
    if (index >= gop.gop_slots[size_t(gop.current_gop_slot)].entry_count) {
        if (step_to_next_group(info) != kOk) return no_frames_left(info);
        index = 0;
    }
    publish_raw_entry(info, gop.gop_slots[size_t(gop.current_gop_slot)], index);
    return kOk;
}

/// After a seek: the picture that the seek chose, which is named by its entry in the group chosen. The seek
/// leaves that group's copy as the one being delivered; the slot that holds it becomes the current one.
Status start_pic_avc_sr_raw(mpegInInfo& info, const start_request& request) {
    GopReader& gop = gop_of(info);
    info.coded_frame = nullptr;
    info.coded_frame_size = 0;
    int slot = -1;
    for (int candidate = 0; candidate < 2; ++candidate) {
        const gop_record& record = gop.gop_slots[size_t(candidate)];
        if (record.entry_count > 0 && record.gop_number == gop.gop_current.gop_number &&
            record.start_time == gop.gop_current.start_time) {
            slot = candidate;
        }
    }
    if (slot < 0 || request.wanted < 0 || request.wanted >= gop.gop_slots[size_t(slot)].entry_count)
        return no_frames_left(info);
    gop.current_gop_slot = slot;
    const gop_record& record = gop.gop_slots[size_t(slot)];
    publish_raw_entry(info, record, request.wanted);
    info.sps_size = copy_parameter_set(record, record.has_sequence_header, record.sps_offset, record.sps_size,
                                       info.sps_bytes);
    info.pps_size =
        copy_parameter_set(record, record.has_pps, record.pps_offset, record.pps_size, info.pps_bytes);
    return kOk;
}

}  // namespace

void select_video_functions_avc_sr_raw(mpegInInfo& info) {
    stream_function_table& functions = info.context->functions;
    functions.decode_next_picture = next_pic_avc_sr_raw;
    functions.start_decode = start_pic_avc_sr_raw;
    functions.redeliver_picture = [](mpegInInfo&) {};
}

}  // namespace trovix
