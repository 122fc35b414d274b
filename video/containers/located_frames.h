// Frames of the containers whose demuxer knows where each frame lies: MP4/MOV, AVI and Matroska.
#pragma once

#include <trovix/importer_info.h>

#include <optional>

#include "instance/reader/stream_reader.h"
#include "platform/host/status.h"

namespace trovix {

/// Where the demuxer of the video reader finds a frame by its number or, with a negative `frame`, the frame
/// shown at `time`; none when it cannot say.
std::optional<demux_frame_location> locate_video_frame(mpegInInfo& info, int64_t frame, int64_t time);
/// The count and times of the shown frames of the video reader's stream.
std::optional<demux_stream_extent> video_stream_extent(mpegInInfo& info);

/// Positions the video reader by `request` on the key frame of `location`, decodes from there up to the
/// frame of `location`, and delivers that.
Status decode_located_frame(mpegInInfo& info, const SeekRequest& request,
                            const demux_frame_location& location);

/// Where decoding of a located frame starts: the frame whose key frame the demuxer is positioned on, and
/// that frame's time.
struct LocatedStart {
    demux_frame_location location;
    int64_t frame;
    int64_t time;
};

/// AVC with `i_frames_are_keys` of 2 or more may need that many frames of run-in before a target: the target
/// decoded from the key frame of the frame that many before it, when that key frame lies before the target's
/// own; else from the target's own key frame. None when the earlier frame cannot be located.
std::optional<LocatedStart> with_avc_run_in(mpegInInfo& info, const demux_frame_location& target);

/// The frame shown at `time`, sought by its number.
Status seek_located_time(mpegInInfo& info, int64_t time);

}  // namespace trovix
