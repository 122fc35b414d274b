// The video parameter set (ITU-T H.265 7.3.2.1), without its extension.
#pragma once

#include "parsers/hevc/nal_unit.h"
#include "parsers/hevc/sub_layers.h"

namespace trovix::SPL_HEVC {

struct HEVCVpsFields {
    uint8_t vps_video_parameter_set_id;
    uint8_t vps_max_layers_minus1;
    uint8_t vps_max_sub_layers_minus1;
    bool vps_temporal_id_nesting_flag;
    HEVCProfileTierLevel profile_tier_level;
    bool vps_sub_layer_ordering_info_present_flag;
    std::vector<HEVCSubLayerOrdering> sub_layer_ordering;
    uint8_t vps_max_layer_id;
    uint32_t vps_num_layer_sets_minus1;
    bool vps_timing_info_present_flag;
    uint32_t vps_num_units_in_tick;
    uint32_t vps_time_scale;
    bool vps_poc_proportional_to_timing_flag;
    uint32_t vps_num_ticks_poc_diff_one_minus1;
    uint32_t vps_num_hrd_parameters;
    std::vector<HEVCHrdParameters> hrd_parameters;
    bool vps_extension_flag;
};

class THEVCHdrVPS : public SPL::HeaderOf<HEVCVpsFields, THEVCHdrNU> {
public:
    /// A lenient parse takes several layers, any profile and wrong reserved bits.
    bool ParseBuffer(ByteSpan data, SPL::Strictness strictness = SPL::Strictness::kStrict);

private:
    // These return false at a value outside its range.
    bool ParsePayload(SPL::BitstreamReader& reader, bool strict);
    bool ParseTiming(SPL::BitstreamReader& reader);
};

}  // namespace trovix::SPL_HEVC
