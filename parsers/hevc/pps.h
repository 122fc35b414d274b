// The picture parameter set (ITU-T H.265 7.3.2.3), up to its scaling lists.
#pragma once

#include <map>
#include <vector>

#include "parsers/hevc/nal_unit.h"

namespace trovix::SPL_HEVC {

struct HEVCPpsFields {
    uint32_t pps_pic_parameter_set_id;
    uint32_t pps_seq_parameter_set_id;
    bool dependent_slice_segments_enabled_flag;
    bool output_flag_present_flag;
    uint8_t num_extra_slice_header_bits;
    bool sign_data_hiding_enabled_flag;
    bool cabac_init_present_flag;
    uint32_t num_ref_idx_l0_default_active_minus1;
    uint32_t num_ref_idx_l1_default_active_minus1;
    int32_t init_qp_minus26;
    bool constrained_intra_pred_flag;
    bool transform_skip_enabled_flag;
    bool cu_qp_delta_enabled_flag;
    uint32_t diff_cu_qp_delta_depth;
    int32_t pps_cb_qp_offset;
    int32_t pps_cr_qp_offset;
    bool pps_slice_chroma_qp_offsets_present_flag;
    bool weighted_pred_flag;
    bool weighted_bipred_flag;
    bool transquant_bypass_enabled_flag;
    bool tiles_enabled_flag;
    bool entropy_coding_sync_enabled_flag;
    uint32_t num_tile_columns_minus1;
    uint32_t num_tile_rows_minus1;
    bool uniform_spacing_flag;
    std::vector<uint32_t> column_width_minus1;
    std::vector<uint32_t> row_height_minus1;
    bool loop_filter_across_tiles_enabled_flag = true;
    bool pps_loop_filter_across_slices_enabled_flag;
    bool deblocking_filter_control_present_flag;
    bool deblocking_filter_override_enabled_flag;
    bool pps_deblocking_filter_disabled_flag;
    int32_t pps_beta_offset_div2;
    int32_t pps_tc_offset_div2;
    bool pps_scaling_list_data_present_flag;
};

class THEVCHdrPPS : public SPL::HeaderOf<HEVCPpsFields, THEVCHdrNU> {
public:
    /// A lenient parse checks only the two identifiers and the number of tiles.
    bool ParseBuffer(ByteSpan data, SPL::Strictness strictness = SPL::Strictness::kStrict);

private:
    // Those with a result return false at a value outside its range.
    bool ParsePayload(SPL::BitstreamReader& reader);
    bool ParseTiles(SPL::BitstreamReader& reader);
    void ParseDeblockingControl(SPL::BitstreamReader& reader);
    bool HasUsualDefaults() const;
};

/// By pps_pic_parameter_set_id.
using HEVCPpsMap = std::map<uint32_t, THEVCHdrPPS>;

}  // namespace trovix::SPL_HEVC
