// The library's stream types and format records for the backend's streams.
#pragma once

#include "modules/demux_core/format_context.h"
#include "platform/io/bytes.h"

namespace trovix::demux {

/// A track without samples yet. A codec that the library has no type for gets the first type of its kind.
Track describe_stream(const AVStream& stream, FileFormat format, ByteSpan first_sample);

/// Whether the library has a type of its own for the track's codec.
bool has_known_codec(const Track& track);

/// Completes the video details from the track's frames.
void describe_timing(Track& track);

}  // namespace trovix::demux
