#pragma once

#include "modules/mp2_demux/units/access_unit.h"

namespace trovix::mp2 {

/// Null for a coding whose frames have no sync word.
std::unique_ptr<UnitFramer> make_audio_framer(Codec codec, bool is_elementary);

}  // namespace trovix::mp2
