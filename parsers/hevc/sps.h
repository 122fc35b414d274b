// The sequence parameter set (ITU-T H.265 7.3.2.2) with its VUI (E.2.1), without its extensions.
#pragma once

#include <map>

#include "parsers/h264/cropping.h"
#include "parsers/h264/vui_signal.h"
#include "parsers/hevc/nal_unit.h"
#include "parsers/hevc/sub_layers.h"

namespace trovix::SPL_HEVC {

constexpr uint32_t kMaxSpsId = 15;

struct HEVCVuiFields : SPL_H264::VuiSignal {
    bool neutral_chroma_indication_flag;
    bool field_seq_flag;
    /// Without a VUI it is inferred: set when both general source flags are.
    bool frame_field_info_present_flag;
    bool default_display_window_flag;
    SPL_H264::CropOffsets def_disp_win_offset;
    bool vui_timing_info_present_flag;
    uint32_t vui_num_units_in_tick;
    uint32_t vui_time_scale;
    bool vui_poc_proportional_to_timing_flag;
    uint32_t vui_num_ticks_poc_diff_one_minus1;
    bool vui_hrd_parameters_present_flag;
    HEVCHrdParameters hrd;
    bool bitstream_restriction_flag;
    bool tiles_fixed_structure_flag;
    bool motion_vectors_over_pic_boundaries_flag;
    bool restricted_ref_pic_lists_flag;
    uint32_t min_spatial_segmentation_idc;
    uint32_t max_bytes_per_pic_denom;
    uint32_t max_bits_per_min_cu_denom;
    uint32_t log2_max_mv_length_horizontal = 15;
    uint32_t log2_max_mv_length_vertical = 15;

    /// Pictures per second, which are fields with field_seq_flag; 0 when not known.
    double GetPictureRate() const {
        return vui_num_units_in_tick == 0 ? 0 : static_cast<double>(vui_time_scale) / vui_num_units_in_tick;
    }
};

struct HEVCSpsFields : HEVCVuiFields {
    uint8_t sps_video_parameter_set_id;
    uint8_t sps_max_sub_layers_minus1;
    bool sps_temporal_id_nesting_flag;
    HEVCProfileTierLevel profile_tier_level;
    uint32_t sps_seq_parameter_set_id;
    uint32_t chroma_format_idc;
    bool separate_colour_plane_flag;
    uint32_t pic_width_in_luma_samples;
    uint32_t pic_height_in_luma_samples;
    bool conformance_window_flag;
    SPL_H264::CropOffsets conf_win_offset;
    uint32_t bit_depth_luma_minus8;
    uint32_t bit_depth_chroma_minus8;
    uint32_t log2_max_pic_order_cnt_lsb_minus4;
    bool sps_sub_layer_ordering_info_present_flag;
    HEVCSubLayerOrdering ordering;  ///< Of the highest sub-layer.
    uint32_t log2_min_luma_coding_block_size_minus3;
    uint32_t log2_diff_max_min_luma_coding_block_size;
    uint32_t log2_min_luma_transform_block_size_minus2;
    uint32_t log2_diff_max_min_luma_transform_block_size;
    bool vui_parameters_present_flag;
};

class THEVCHdrSPS : public SPL::HeaderOf<HEVCSpsFields, THEVCHdrNU> {
public:
    /// A lenient parse takes any profile, 15- and 16-bit samples, and VUI values outside their ranges.
    bool ParseBuffer(ByteSpan data, SPL::Strictness strictness = SPL::Strictness::kStrict);

    /// The conformance window.
    SPL_H264::VisibleRect GetVisibleRect() const;
    /// Of a valid set.
    uint64_t PicSizeInCtbsY() const;

private:
    // These return false at a value outside its range.
    bool ParsePayload(SPL::BitstreamReader& reader, bool strict);
    bool ParsePictureFormat(SPL::BitstreamReader& reader, bool strict);
    bool ParseBlockSizes(SPL::BitstreamReader& reader);
    bool SkipCodingTools(SPL::BitstreamReader& reader) const;
    bool ParseVui(SPL::BitstreamReader& reader, bool strict);
    bool ParseVuiTiming(SPL::BitstreamReader& reader, bool strict);

    uint64_t CtbLog2SizeY() const {
        return uint64_t{3} + log2_min_luma_coding_block_size_minus3 +
               log2_diff_max_min_luma_coding_block_size;
    }
};

/// By sps_seq_parameter_set_id.
using HEVCSpsMap = std::map<uint32_t, THEVCHdrSPS>;

}  // namespace trovix::SPL_HEVC
