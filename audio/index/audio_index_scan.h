// The index-mode scan of a framed audio stream. It steps the frames through the audio operations of the
// function table, so it serves every format whose frame operations are installed.
#pragma once

#include <trovix/importer_info.h>

#include "platform/host/status.h"

namespace trovix {

/// One entry per audio frame, with steady times, the start and end times and the total of samples.
Status build_audio_index(mpegInInfo& info);
/// The samples of the stream's first `count` frames.
int64_t samples_in_audio_frames(const mpegInInfo& info, uint32_t count);

}  // namespace trovix
