// Stepping through a coded audio stream.
//
// `get_next_audio_frame` finds a frame, describes it in `AudioState::frame` and leaves the reader on its
// first byte. That frame is then the first that `decode_first_audio_frame` decodes or that is passed through,
// unless `skip_audio_frame` or the next `get_next_audio_frame` passes over it. It sets `audio_frame_time`
// only for a frame that has a time stamp. At the end of the data, and for a frame that is cut short, it
// answers kEnd.
#pragma once

#include <trovix/importer_info.h>
#include <trovix/stream_types.h>

#include <functional>

#include "platform/host/host_memory.h"

namespace trovix {

struct CodedFrame;
struct FrameHeader;

/// Passes over the frame that the reader stands on, unless it was taken, and finds the next whose header
/// `accept` takes. Its time is its chunk's time stamp, in a multiplex; negative when it has none.
Status find_audio_frame(mpegInInfo& info, const std::function<bool(const FrameHeader&)>& accept);

/// Describes an AMR stream from its table entry, installs its frame operations, and finds its first frame.
Status init_audio_amr(mpegInInfo& info, const audio_details& details);

/// Installs the frame operations of the formats that begin each frame with a sync word.
void install_synced_frame_functions(mpegInInfo& info);

/// As `get_next_audio_frame`, but a frame without a time stamp gets its time from the frame before, or in an
/// elementary stream from its position. The time stays negative while there is nothing to go by.
Status get_next_audio_frame_timed(mpegInInfo& info);

/// Positions the reader on the first trustworthy frame at or after a byte, timed as above.
Status sync_audio_at_byte(mpegInInfo& info, int64_t byte);

/// Puts the next frame for the decoder into `frame`: cut by the parser manager, or one sample of the
/// container.
Status get_next_audio_frame_mp2(mpegInInfo& info, CodedFrame& frame);

/// Sets `ticks_per_sample` and `ticks_per_audio_frame` from the rate and the samples per frame.
void set_audio_durations(mpegInInfo& info);

}  // namespace trovix
