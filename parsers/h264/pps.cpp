#include "parsers/h264/pps.h"

#include "parsers/h264/sps.h"

namespace trovix::SPL_H264 {
namespace {

constexpr uint32_t kMaxPpsId = 255;
constexpr uint32_t kMaxSliceGroups = 8;
constexpr uint32_t kMaxMapUnits = 1 << 20;

enum SliceGroupMapType : uint32_t {
    kInterleaved,
    kDispersed,
    kForeground,
    kBoxOut,
    kRaster,
    kWipe,
    kExplicit
};

}  // namespace

bool H264HdrPictParSet::Parse(ByteSpan data) {
    Restart();
    if (!ReadNalHeader(data, kNalPps)) return false;
    SPL::BitstreamReader reader = PayloadOf(data);
    return ParsePayload(reader) ? Accept(reader) : Refuse(reader);
}

bool H264HdrPictParSet::ParsePayload(SPL::BitstreamReader& reader) {
    pic_parameter_set_id = reader.ReadUE();
    if (pic_parameter_set_id > kMaxPpsId) return false;
    seq_parameter_set_id = reader.ReadUE();
    if (seq_parameter_set_id > kMaxSpsId) return false;
    entropy_coding_mode_flag = reader.ReadFlag();
    bottom_field_pic_order_in_frame_present_flag = reader.ReadFlag();
    num_slice_groups_minus1 = reader.ReadUE();
    if (num_slice_groups_minus1 >= kMaxSliceGroups) return false;
    if (num_slice_groups_minus1 > 0 && !ParseSliceGroups(reader)) return false;
    num_ref_idx_l0_default_active_minus1 = reader.ReadUE();
    num_ref_idx_l1_default_active_minus1 = reader.ReadUE();
    weighted_pred_flag = reader.ReadFlag();
    weighted_bipred_idc = reader.ReadBits(2);
    pic_init_qp_minus26 = reader.ReadSE();
    pic_init_qs_minus26 = reader.ReadSE();
    chroma_qp_index_offset = reader.ReadSE();
    deblocking_filter_control_present_flag = reader.ReadFlag();
    constrained_intra_pred_flag = reader.ReadFlag();
    redundant_pic_cnt_present_flag = reader.ReadFlag();
    return true;
}

bool H264HdrPictParSet::ParseSliceGroups(SPL::BitstreamReader& reader) {
    slice_group_map_type = reader.ReadUE();
    switch (slice_group_map_type) {
        case kInterleaved:
            skip_codes(reader, num_slice_groups_minus1 + 1);  // run_length_minus1
            return true;
        case kDispersed: return true;
        case kForeground:
            skip_codes(reader, 2 * num_slice_groups_minus1);  // top_left, bottom_right
            return true;
        case kBoxOut:
        case kRaster:
        case kWipe:
            slice_group_change_direction_flag = reader.ReadFlag();
            slice_group_change_rate_minus1 = reader.ReadUE();
            return true;
        case kExplicit: {
            pic_size_in_map_units_minus1 = reader.ReadUE();
            if (pic_size_in_map_units_minus1 >= kMaxMapUnits) return false;
            const uint64_t slice_group_id_bits = std::bit_width(num_slice_groups_minus1);
            reader.SkipBits(slice_group_id_bits * (pic_size_in_map_units_minus1 + 1));
            return true;
        }
        default: return false;
    }
}

}  // namespace trovix::SPL_H264
