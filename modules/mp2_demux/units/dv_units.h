// Raw DV: a file of DV frames one after the other, each of the size that its header gives.
#pragma once

#include "modules/mp2_demux/units/access_unit.h"

namespace trovix::mp2 {

/// Null for a coding that is not DV.
std::unique_ptr<UnitFramer> make_dv_framer(Codec codec, bool is_elementary);

}  // namespace trovix::mp2
