// The video object plane (ISO/IEC 14496-2 6.2.5), up to its field order.
#pragma once

#include "parsers/mpeg4v/object_layer.h"

namespace trovix::SPL_MPEG4 {

enum VopCodingType : uint8_t { kIVop, kPVop, kBVop, kSVop };

struct MPEG4VopFields {
    uint8_t vop_coding_type;
    uint32_t modulo_time_base;  ///< Whole seconds.
    uint32_t vop_time_increment;
    bool vop_coded;
    uint16_t vop_id;
    bool vop_id_for_prediction_indication;
    uint16_t vop_id_for_prediction;
    int8_t vop_rounding_type = -1;
    bool vop_reduced_resolution;
    uint16_t vop_width;
    uint16_t vop_height;
    uint16_t vop_horizontal_mc_spatial_ref;
    uint16_t vop_vertical_mc_spatial_ref;
    bool background_composition;
    bool change_conv_ratio_disable;
    bool vop_constant_alpha;
    uint8_t vop_constant_alpha_value;
    int8_t intra_dc_vlc_thr = -1;
    bool top_field_first;
    bool alternate_vertical_scan_flag;
};

class MPEG4HdrVidObjPlane : public SPL::HeaderOf<MPEG4VopFields, SPL_VES::StartCodeHeader> {
public:
    /// Invalid when `vol` is not valid. A lenient parse takes clear marker bits.
    bool Parse(ByteSpan data, const MPEG4HdrVidObjLayer& vol,
               SPL::Strictness strictness = SPL::Strictness::kStrict);

    /// Reads vop_coding_type alone, which needs no layer.
    bool ParseCodingType(ByteSpan data);

private:
    void ParseCodedFields(SPL::BitstreamReader& reader, const MPEG4VolFields& vol);
    void ParseShape(SPL::BitstreamReader& reader, const MPEG4VolFields& vol);
    Prediction GetPrediction(const MPEG4VolFields& vol) const;
};

}  // namespace trovix::SPL_MPEG4
