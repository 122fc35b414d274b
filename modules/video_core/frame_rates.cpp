/*
 * Turns a frame rate into its position in a table, counted from 1 because 0 means no match.
 */
#include "modules/video_core/frame_rates.h"

#include <cmath>
#include <iterator>

namespace trovix::vdec {

uint32_t mpeg_frame_rate_code(double frames_per_second) {
    constexpr double kRates[] = {24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};
    // Takes 29.97 for 30000/1001 yet keeps 23.976 and 24 apart.
    constexpr double kTolerance = 0.001;
    for (size_t code = 0; code < std::size(kRates); ++code) {
        if (std::fabs(frames_per_second - kRates[code]) < kTolerance) return static_cast<uint32_t>(code + 1);
    }
    return 0;
}

}  // namespace trovix::vdec
