// Frame rates as the sequence record of ISO/IEC 13818-2 names them.
#pragma once

#include <cstdint>

namespace trovix::vdec {

/// The frame_rate_code of Table 6-4 of ISO/IEC 13818-2 for a rate in frames per second; 0 for a rate that is
/// not in the table, or not known (0).
uint32_t mpeg_frame_rate_code(double frames_per_second);

}  // namespace trovix::vdec
