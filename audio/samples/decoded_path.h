// The decoder module's side of the sample paths that decode.
#pragma once

#include <trovix/importer_info.h>

#include "platform/host/status.h"
#include "platform/io/bytes.h"

namespace trovix {

/// Hands out the next coded frame and its time (negative: none); kEnd at the end of the audio.
using CodedFrameSource = Status (*)(mpegInInfo& info, ByteSpan& frame, int64_t& pts);

/// Publishes the samples of the next coded frame from `source` in the instance's sample buffer. kEnd at the
/// end of the stream, once the decoder has given what it held back.
Status decode_coded_frame(mpegInInfo& info, CodedFrameSource source);

/// Prepares the decoder for a new position: what it held of the frames before is dropped.
void restart_audio_decoder(mpegInInfo& info);

/// How a gap in the time stamps is heard.
enum class TimeGap {
    none,       ///< The frame follows on, or the times go back by less than a second.
    silence,    ///< At least a frame is missing: its silence, of the gap's exact length, was published.
    too_long,   ///< More than a second apart, either way: reported; only index mode can count across it.
    no_memory,  ///< The silence could not be held.
};
/// Outside index mode the samples are numbered by time: between `clock`, the time at which the next frame
/// follows on, and `pts`, the time of the frame that comes, silence of the gap's length is published in the
/// sample buffer, and `clock` moves on to `pts`.
TimeGap publish_gap_silence(mpegInInfo& info, double& clock, int64_t pts);

}  // namespace trovix
