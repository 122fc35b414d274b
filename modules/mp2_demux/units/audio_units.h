#pragma once

#include "modules/mp2_demux/units/access_unit.h"

namespace trovix::mp2 {

/// Null for a coding whose frames have no sync word. The blocks that the stream has before its frames are
/// left out of its units.
std::unique_ptr<UnitFramer> make_audio_framer(const Stream& stream, bool is_elementary);

}  // namespace trovix::mp2
