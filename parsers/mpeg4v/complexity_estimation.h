// The complexity statistics that a layer may have every VOP carry (ISO/IEC 14496-2 6.2.3 and 6.2.5.1).
#pragma once

#include "parsers/base/bitstream_reader.h"

namespace trovix::SPL_MPEG4 {

/// Which statistics are sent.
struct ComplexityEstimation {
    uint8_t estimation_method;
    bool opaque, transparent, intra_cae, inter_cae, no_update, upsampling;
    bool intra_blocks, inter_blocks, inter4v_blocks, not_coded_blocks;
    bool dct_coefs, dct_lines, vlc_symbols, vlc_bits;
    bool apm, npm, interpolate_mc_q, forw_back_mc_q, halfpel2, halfpel4;
    bool sadct, quarterpel;
};

/// define_vop_complexity_estimation_header().
ComplexityEstimation read_complexity_estimation_definition(SPL::BitstreamReader& reader);

/// How a VOP is predicted, which decides the statistics that apply to it.
enum class Prediction : uint8_t { kNone, kForward, kBidirectional, kStaticSprite };

/// read_vop_complexity_estimation_header().
void skip_complexity_estimation(SPL::BitstreamReader& reader, const ComplexityEstimation& sent,
                                Prediction prediction);

}  // namespace trovix::SPL_MPEG4
