// Turns a container's samples into pieces of an elementary stream, any key frame of which decodes by itself.
#pragma once

#include "modules/demux_core/track.h"
#include "platform/io/bytes.h"

namespace trovix::demux {

/// What a configuration, as the container holds it, means for the samples of a stream type.
Framing framing_of(uint32_t stream_type, ByteSpan configuration);

/// The sample as it is delivered: its own bytes when nothing changes, else those of `buffer`.
ByteSpan frame_sample(uint32_t stream_type, const Framing& framing, bool key, ByteSpan sample, Bytes& buffer);

/// The sequence-level headers at the start of a delivered key frame; empty for a codec without start codes.
ByteSpan sequence_headers(uint32_t stream_type, ByteSpan frame);

/// Whether the pictures that are stored after a delivered key frame and shown before it can be decoded.
bool opens_closed_group(uint32_t stream_type, ByteSpan frame);

}  // namespace trovix::demux
