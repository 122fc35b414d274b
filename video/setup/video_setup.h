// Setting the video stream up at open: its first headers, its rate, and its first and last frame.
#pragma once

#include <trovix/importer_info.h>

#include "core/host/status.h"
#include "core/host/ticks.h"

namespace trovix {

/// Where the frames lie in time and in the file.
struct VideoTimeline {
    int64_t frame_duration = 0;
    int64_t field_duration = 0;
    uint32_t delivered_rate_code = 0;
    int32_t added_video_frames = 0;     ///< Substitutes in front of the first decodable picture.
    int32_t leading_repeat_frames = 0;  ///< Those of them that show that picture rather than black.
    int32_t leading_unset_entries = 0;
    int32_t scanned_pictures = 0;  ///< Also the least frame count that scan mode must find.
    int64_t video_start_byte = 0;
    int64_t video_end_byte = 0;
    int64_t first_header_position = 0;
    int64_t first_picture_position = 0;
};

Status init_video(mpegInInfo& info);
/// init_video for MP4/MOV.
Status init_video_stream(mpegInInfo& info);
Status init_frame_rate(mpegInInfo& info, bool prefer_container);
Status detect_pulldown(mpegInInfo& info);

/// Index mode: init_video, then the index.
Status setup_video(mpegInInfo& info);
/// Scan mode: init_video, then the frame count and the start and end times.
Status find_video_frames(mpegInInfo& info);
Status find_video_frames_es(mpegInInfo& info);

Status remove_video_index_gaps(mpegInInfo& info);

}  // namespace trovix
