// Frames of the containers whose demuxer knows where each frame lies: MP4/MOV, AVI and Matroska.
#pragma once

#include <trovix/importer_info.h>

#include <optional>

#include "core/host/status.h"
#include "core/reader/stream_reader.h"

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

/// The frame shown at `time`, sought by its number.
Status seek_located_time(mpegInInfo& info, int64_t time);

}  // namespace trovix
