// What the first coded sample of an audio stream says of it: the header-derived details of its stream item.
#pragma once

#include <trovix/stream_types.h>

#include "platform/io/bytes.h"

namespace trovix {

/// Fills the zero fields of `details` from the first header of a stream of `type` at the start of `bytes`
/// (for AAC in ADTS frames the sample rate always): true when the header was read, or the type has none
/// to read; false when it has one and it does not parse. `known` is what the container says.
bool read_audio_header(uint32_t type, ByteSpan bytes, const audio_details& known, audio_details& details);
/// A LOAS frame's header and the configuration of its first stream.
bool read_loas_header(audio_details& details, ByteSpan bytes);
/// A DTS-HD access unit, else a DTS core frame.
bool read_dts_header(audio_details& details, ByteSpan bytes);

}  // namespace trovix
