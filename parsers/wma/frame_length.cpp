/*
 * Picks a frame size from rate and version, and turns a coded length into decoder output by whole
 * frames.
 */
#include "parsers/wma/frame_length.h"

#include <algorithm>
#include <cmath>

namespace trovix::SPL_WMA {

uint32_t frame_samples(uint32_t sample_rate, uint16_t format_tag) {
    if (sample_rate <= 16000) return 512;
    if (sample_rate <= 22050 || (sample_rate <= 32000 && format_tag == kVersion1Tag)) return 1024;
    return 2048;
}

int64_t decoded_samples(double coded_samples, uint32_t frame_samples) {
    if (frame_samples == 0) return static_cast<int64_t>(coded_samples);
    // Rounding absorbs a slightly inexact length: 10239.6 samples at 2048 give 5 frames, so 8192
    // samples come out.
    const auto frames = static_cast<int64_t>(std::llround(coded_samples / frame_samples));
    return std::max<int64_t>(frames - 1, 0) * frame_samples;
}

}  // namespace trovix::SPL_WMA
