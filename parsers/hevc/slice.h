// The slice segment header (ITU-T H.265 7.3.6.1), up to the picture order count.
#pragma once

#include "parsers/hevc/pps.h"
#include "parsers/hevc/sps.h"

namespace trovix::SPL_HEVC {

/// Table 7-7.
enum SliceType : uint32_t { kSliceB, kSliceP, kSliceI };

struct HEVCSliceFields {
    bool first_slice_segment_in_pic_flag;
    bool no_output_of_prior_pics_flag;
    uint32_t slice_pic_parameter_set_id;
    uint32_t seq_parameter_set_id;  ///< The one that the picture parameter set names.
    bool dependent_slice_segment_flag;
    uint32_t slice_segment_address;
    uint32_t slice_type = kSliceI;
    bool pic_output_flag = true;
    uint8_t colour_plane_id;
    uint32_t slice_pic_order_cnt_lsb;
};

class THEVCHdrSlice : public SPL::HeaderOf<HEVCSliceFields, THEVCHdrNU> {
public:
    /// The maps hold valid parameter sets; a slice that needs another is invalid.
    bool ParseBuffer(ByteSpan data, const HEVCSpsMap& sps_map, const HEVCPpsMap& pps_map);

    /// Reads first_slice_segment_in_pic_flag alone, which needs no parameter set.
    bool ParseFirstSliceFlag(ByteSpan data);

    bool IsIdr() const { return nal_unit_type == kNalIdrWRadl || nal_unit_type == kNalIdrNLp; }
    bool IsIrap() const { return nal_unit_type >= kNalBlaWLp; }

private:
    /// False at a value outside its range.
    bool ParsePayload(SPL::BitstreamReader& reader, const HEVCSpsMap& sps_map, const HEVCPpsMap& pps_map);
    void ParseIndependentFields(SPL::BitstreamReader& reader, const HEVCSpsFields& sps,
                                const HEVCPpsFields& pps);
};

}  // namespace trovix::SPL_HEVC
