// The decoder module's side of the sample paths that decode.
#pragma once

#include <trovix/importer_info.h>

#include "core/host/status.h"
#include "core/io/bytes.h"

namespace trovix {

/// Hands out the next coded frame and its time (negative: none); kEnd at the end of the audio.
using CodedFrameSource = Status (*)(mpegInInfo& info, ByteSpan& frame, int64_t& pts);

/// Publishes the samples of the next coded frame from `source` in the instance's sample buffer. kEnd at the
/// end of the stream, once the decoder has given what it held back.
Status decode_coded_frame(mpegInInfo& info, CodedFrameSource source);

/// Prepares the decoder for a new position: what it held of the frames before is dropped.
void restart_audio_decoder(mpegInInfo& info);

}  // namespace trovix
