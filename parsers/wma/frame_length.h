// The frames of WMA versions 1 and 2: how many samples each holds, and how many a decoder gives for a stream
// of a given length.
#pragma once

#include <cstdint>

namespace trovix::SPL_WMA {

/// The wave format tag of WMA version 1.
constexpr uint16_t kVersion1Tag = 0x160;

/// The samples of a frame, as the codec lays them down by version and rate.
uint32_t frame_samples(uint32_t sample_rate, uint16_t format_tag);

/// The samples that a decoder gives for a stream whose coded frames last `coded_samples`. Each frame is
/// completed with the overlap of the next one, so that the last frame's samples never come out: a frame
/// fewer than the stream holds.
int64_t decoded_samples(double coded_samples, uint32_t frame_samples);

}  // namespace trovix::SPL_WMA
