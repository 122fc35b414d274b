// How many samples each packet of an audio track decodes to, without decoding it.
#pragma once

#include "modules/demux_core/format_context.h"

namespace trovix::demux {

/// The samples that the DTS core frames of a packet decode to, by their headers (ETSI TS 102 114 5.3.1);
/// 0 when the packet does not begin with one.
int32_t dts_packet_length(ByteSpan packet);

/// One length for each of the track's samples, whose times and durations are still the container's.
std::vector<int64_t> audio_packet_lengths(const Track& track, AVCodecParameters& codec);

}  // namespace trovix::demux
