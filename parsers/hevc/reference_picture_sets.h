#pragma once

#include "parsers/base/bitstream_reader.h"

namespace trovix::SPL_HEVC {

/// Passes over num_short_term_ref_pic_sets and the st_ref_pic_set() structures of a sequence parameter set
/// (ITU-T H.265 7.3.7). False at a value outside its range.
bool skip_short_term_ref_pic_sets(SPL::BitstreamReader& reader);

}  // namespace trovix::SPL_HEVC
