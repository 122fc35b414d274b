// The sequence parameter set (ITU-T H.264 7.3.2.1.1) with its VUI and HRD parameters (E.1).
#pragma once

#include <array>
#include <map>
#include <vector>

#include "parsers/h264/cropping.h"
#include "parsers/h264/nal_unit.h"
#include "parsers/h264/vui_signal.h"

namespace trovix::SPL_H264 {

constexpr uint32_t kMaxSpsId = 31;
constexpr uint32_t kMaxCpbCount = 32;

struct H264HrdParameters {
    uint32_t cpb_cnt_minus1;
    uint32_t bit_rate_scale;
    uint32_t cpb_size_scale;
    std::array<uint32_t, kMaxCpbCount> bit_rate_value_minus1;
    std::array<uint32_t, kMaxCpbCount> cpb_size_value_minus1;
    std::array<bool, kMaxCpbCount> cbr_flag;
    uint32_t initial_cpb_removal_delay_length_minus1;
    uint32_t cpb_removal_delay_length_minus1;
    uint32_t dpb_output_delay_length_minus1;
    uint32_t time_offset_length;

    /// Of one of the cpb_cnt_minus1 + 1 schedules, in bits per second and in bits.
    uint64_t GetBitRate(size_t i) const {
        return (bit_rate_value_minus1[i] + uint64_t{1}) << (6 + bit_rate_scale);
    }
    uint64_t GetCpbSize(size_t i) const {
        return (cpb_size_value_minus1[i] + uint64_t{1}) << (4 + cpb_size_scale);
    }
};

struct H264VuiFields : VuiSignal {
    bool timing_info_present_flag;
    uint32_t num_units_in_tick;
    uint32_t time_scale;
    bool fixed_frame_rate_flag;
    bool nal_hrd_parameters_present_flag;
    bool vcl_hrd_parameters_present_flag;
    H264HrdParameters nal_hrd;
    H264HrdParameters vcl_hrd;
    bool low_delay_hrd_flag;
    bool pic_struct_present_flag;
    bool bitstream_restriction_flag;
    bool motion_vectors_over_pic_boundaries_flag;
    uint32_t max_bytes_per_pic_denom;
    uint32_t max_bits_per_mb_denom;
    uint32_t log2_max_mv_length_horizontal;
    uint32_t log2_max_mv_length_vertical;
    uint32_t max_num_reorder_frames;
    uint32_t max_dec_frame_buffering;

    /// Frames per second, a frame being two ticks; 0 when not known.
    double GetFrameRate() const { return num_units_in_tick == 0 ? 0 : time_scale / 2.0 / num_units_in_tick; }

    /// The parameters that give the lengths of the fields of pic_timing, or null.
    const H264HrdParameters* GetHrd() const {
        if (nal_hrd_parameters_present_flag) return &nal_hrd;
        return vcl_hrd_parameters_present_flag ? &vcl_hrd : nullptr;
    }
};

struct H264SpsFields : H264VuiFields {
    uint8_t profile_idc;
    std::array<bool, 6> constraint_set_flag;
    uint8_t reserved_zero_2bits;
    uint8_t level_idc;
    uint32_t seq_parameter_set_id;

    uint32_t chroma_format_idc = 1;
    bool separate_colour_plane_flag;
    uint32_t bit_depth_luma_minus8;
    uint32_t bit_depth_chroma_minus8;
    bool qpprime_y_zero_transform_bypass_flag;
    bool seq_scaling_matrix_present_flag;
    std::array<bool, 12> seq_scaling_list_present_flag;
    std::array<std::array<uint8_t, 16>, 6> scaling_list_4x4;  ///< Column by column.
    std::array<std::array<uint8_t, 64>, 6> scaling_list_8x8;
    std::array<bool, 6> UseDefaultScalingMatrix4x4Flag;
    std::array<bool, 6> UseDefaultScalingMatrix8x8Flag;

    uint32_t log2_max_frame_num_minus4;  ///< Held to 28, so that frame_num has at most 32 bits.
    uint32_t pic_order_cnt_type;
    uint32_t log2_max_pic_order_cnt_lsb_minus4;
    bool delta_pic_order_always_zero_flag;
    int32_t offset_for_non_ref_pic;
    int32_t offset_for_top_to_bottom_field;
    uint32_t num_ref_frames_in_pic_order_cnt_cycle;
    std::vector<int32_t> offset_for_ref_frame;

    uint32_t max_num_ref_frames;
    bool gaps_in_frame_num_value_allowed_flag;
    uint32_t pic_width_in_mbs_minus1;
    uint32_t pic_height_in_map_units_minus1;
    bool frame_mbs_only_flag;
    bool mb_adaptive_frame_field_flag;
    bool direct_8x8_inference_flag;
    bool frame_cropping_flag;
    CropOffsets frame_crop_offset;
    bool vui_parameters_present_flag;

    uint32_t num_views_minus1;

    uint32_t ChromaArrayType() const { return separate_colour_plane_flag ? 0 : chroma_format_idc; }
};

class H264HdrSeqParSet : public SPL::HeaderOf<H264SpsFields, H264NalUnit> {
public:
    /// A lenient parse takes set reserved bits and 13- and 14-bit samples, and leaves the multi-view
    /// extension unread.
    bool Parse(ByteSpan data, SPL::Strictness strictness = SPL::Strictness::kStrict);

private:
    virtual NalUnitType GetExpectedType() const { return kNalSps; }

    // These return false at a value outside its range.
    bool ParsePayload(SPL::BitstreamReader& reader, bool strict);
    bool ParseChromaFormat(SPL::BitstreamReader& reader, bool strict);
    bool ParsePicOrderCount(SPL::BitstreamReader& reader);
    bool ParseVui(SPL::BitstreamReader& reader);
    void ParseScalingMatrix(SPL::BitstreamReader& reader);
    void ParseFrameLayout(SPL::BitstreamReader& reader);
};

class H264HdrSubSetSeqParSet : public H264HdrSeqParSet {
private:
    NalUnitType GetExpectedType() const override { return kNalSubsetSps; }
};

/// By seq_parameter_set_id.
using H264SpsMap = std::map<uint32_t, H264HdrSeqParSet>;

VisibleRect GetSpsVisibleRect(const H264HdrSeqParSet& sps);

}  // namespace trovix::SPL_H264
