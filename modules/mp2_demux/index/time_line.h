// The times of the container family, worked out over the units of a stream in the order of the file.
#pragma once

#include "modules/mp2_demux/index/unit_index.h"

namespace trovix::mp2 {

/// Fills in `time`, `duration` and `shown` of every unit, and the stream's extent.
void work_out_times(StreamUnits& stream, bool is_elementary);

}  // namespace trovix::mp2
