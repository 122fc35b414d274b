// The structures that video and sequence parameter sets give for their temporal sub-layers: profile and level
// (ITU-T H.265 7.3.3), picture ordering, and HRD parameters (E.2.2).
#pragma once

#include <vector>

#include "parsers/base/video_header.h"

namespace trovix::SPL_HEVC {

constexpr uint32_t kMaxSubLayers = 7;

/// The general part; those of the sub-layers are not kept.
struct HEVCProfileTierLevel {
    uint8_t general_profile_space;
    bool general_tier_flag;
    uint8_t general_profile_idc;
    uint32_t general_profile_compatibility_flags;  ///< Flag 0 is the most significant bit.
    bool general_progressive_source_flag;
    bool general_interlaced_source_flag;
    bool general_non_packed_constraint_flag;
    bool general_frame_only_constraint_flag;
    bool general_max_12bit_constraint_flag;
    bool general_max_10bit_constraint_flag;
    bool general_max_8bit_constraint_flag;
    bool general_max_422chroma_constraint_flag;
    bool general_max_420chroma_constraint_flag;
    bool general_max_monochrome_constraint_flag;
    bool general_intra_constraint_flag;
    bool general_one_picture_only_constraint_flag;
    bool general_lower_bit_rate_constraint_flag;
    bool general_inbld_flag;
    uint8_t general_level_idc;
};

/// False when `strict` and a profile is not a known one, or is not marked as compatible with itself.
bool read_profile_tier_level(SPL::BitstreamReader& reader, uint32_t max_sub_layers_minus1, bool strict,
                             HEVCProfileTierLevel& general);

struct HEVCSubLayerOrdering {
    uint32_t max_dec_pic_buffering_minus1;
    uint32_t max_num_reorder_pics;
    uint32_t max_latency_increase_plus1;
};

/// An entry for each sub-layer, or one for the highest alone.
std::vector<HEVCSubLayerOrdering> read_sub_layer_ordering(SPL::BitstreamReader& reader,
                                                          uint32_t max_sub_layers_minus1, bool for_each);

struct HEVCCpbEntry {
    uint32_t bit_rate_value_minus1;
    uint32_t cpb_size_value_minus1;
    uint32_t cpb_size_du_value_minus1;
    uint32_t bit_rate_du_value_minus1;
    bool cbr_flag;
};

struct HEVCSubLayerHrd {
    bool fixed_pic_rate_general_flag;
    bool fixed_pic_rate_within_cvs_flag;
    uint32_t elemental_duration_in_tc_minus1;
    bool low_delay_hrd_flag;
    uint32_t cpb_cnt_minus1;
    std::vector<HEVCCpbEntry> nal;  ///< Empty when those parameters are not present.
    std::vector<HEVCCpbEntry> vcl;
};

struct HEVCHrdParameters {
    uint32_t hrd_layer_set_idx;  ///< This and the next in a video parameter set only.
    bool cprms_present_flag;
    bool nal_hrd_parameters_present_flag;
    bool vcl_hrd_parameters_present_flag;
    bool sub_pic_hrd_params_present_flag;
    uint8_t tick_divisor_minus2;
    uint8_t du_cpb_removal_delay_increment_length_minus1;
    bool sub_pic_cpb_params_in_pic_timing_sei_flag;
    uint8_t dpb_output_delay_du_length_minus1;
    uint8_t bit_rate_scale;
    uint8_t cpb_size_scale;
    uint8_t cpb_size_du_scale;
    uint8_t initial_cpb_removal_delay_length_minus1 = 23;
    uint8_t au_cpb_removal_delay_length_minus1 = 23;
    uint8_t dpb_output_delay_length_minus1 = 23;
    std::vector<HEVCSubLayerHrd> sub_layers;

    /// CpbDpbDelaysPresentFlag.
    bool HasDelays() const { return nal_hrd_parameters_present_flag || vcl_hrd_parameters_present_flag; }

    /// In bits per second and in bits.
    uint64_t GetBitRate(const HEVCCpbEntry& entry) const {
        return (entry.bit_rate_value_minus1 + uint64_t{1}) << (6 + bit_rate_scale);
    }
    uint64_t GetCpbSize(const HEVCCpbEntry& entry) const {
        return (entry.cpb_size_value_minus1 + uint64_t{1}) << (4 + cpb_size_scale);
    }
};

/// Without `has_common_info` the common values already in `hrd` hold. False at a count outside its range.
bool read_hrd_parameters(SPL::BitstreamReader& reader, bool has_common_info, uint32_t max_sub_layers_minus1,
                         HEVCHrdParameters& hrd);

}  // namespace trovix::SPL_HEVC
