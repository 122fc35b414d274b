// The picture parameter set (ITU-T H.264 7.3.2.2), as far as slice headers depend on it.
#pragma once

#include <map>

#include "parsers/h264/nal_unit.h"

namespace trovix::SPL_H264 {

struct H264PpsFields {
    uint32_t pic_parameter_set_id;
    uint32_t seq_parameter_set_id;
    bool entropy_coding_mode_flag;
    bool bottom_field_pic_order_in_frame_present_flag;
    uint32_t num_slice_groups_minus1;
    uint32_t slice_group_map_type;
    bool slice_group_change_direction_flag;
    uint32_t slice_group_change_rate_minus1;
    uint32_t pic_size_in_map_units_minus1;
    uint32_t num_ref_idx_l0_default_active_minus1;
    uint32_t num_ref_idx_l1_default_active_minus1;
    bool weighted_pred_flag;
    uint8_t weighted_bipred_idc;
    int32_t pic_init_qp_minus26;
    int32_t pic_init_qs_minus26;
    int32_t chroma_qp_index_offset;
    bool deblocking_filter_control_present_flag;
    bool constrained_intra_pred_flag;
    bool redundant_pic_cnt_present_flag;
};

class H264HdrPictParSet : public SPL::HeaderOf<H264PpsFields, H264NalUnit> {
public:
    bool Parse(ByteSpan data);

private:
    // These return false at a value outside its range.
    bool ParsePayload(SPL::BitstreamReader& reader);
    bool ParseSliceGroups(SPL::BitstreamReader& reader);
};

/// By pic_parameter_set_id.
using H264PpsMap = std::map<uint32_t, H264HdrPictParSet>;

}  // namespace trovix::SPL_H264
