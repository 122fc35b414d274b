#pragma once

#include "modules/mp2_demux/units/video_syntax.h"

namespace trovix::mp2 {

/// Null for a coding that is not cut by start codes.
std::unique_ptr<UnitFramer> make_video_framer(Codec codec, bool is_elementary);

}  // namespace trovix::mp2
