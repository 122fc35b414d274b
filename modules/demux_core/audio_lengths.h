// How many samples each packet of an audio track decodes to, without decoding it.
#pragma once

#include "modules/demux_core/format_context.h"

namespace trovix::demux {

/// One length for each of the track's samples, whose times and durations are still the container's.
std::vector<int64_t> audio_packet_lengths(const Track& track, AVCodecParameters& codec);

}  // namespace trovix::demux
