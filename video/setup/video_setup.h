// Setting the video stream up at open: its first headers, its rate, and its first and last frame.
#pragma once

#include <trovix/importer_info.h>

#include <optional>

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
    bool without_key_pictures = false;  ///< The stream marks none, so its I pictures have to serve.
    /// Pictures that all have one size, and are found by multiplication: AVC-Intra, and what a probe
    /// measured.
    int64_t fixed_frame_size = 0;
    int64_t picture_spacing_bytes = 0;
};

Status init_video(mpegInInfo& info);
/// init_video for MP4/MOV.
Status init_video_stream(mpegInInfo& info);
/// Chooses between the container's rate and the headers', and sets the frame and field durations.
Status init_frame_rate(mpegInInfo& info, bool prefer_container);
/// Sets the frame and field durations from `frame_rate`.
void set_frame_durations(mpegInInfo& info);
/// Takes the picture's shape and the container's rates from the selected stream's table entry.
void adopt_stream_table_entry(mpegInInfo& info);
void measure_avc_poc_step(mpegInInfo& info);

/// The first picture from which the stream can be decoded.
struct FirstKeyPicture {
    int32_t skipped_frames = 0;    ///< Display positions of the pictures that are stored before it.
    int32_t leading_frames = 0;    ///< Pictures stored after it and shown before it that cannot be decoded.
    int64_t first_time = kNoTime;  ///< The earliest time stamp of it and the pictures shown before it.
};
/// Searches from `position` and sets `first_picture_position` and the phase of the pulldown cadence.
std::optional<FirstKeyPicture> find_first_key_picture(mpegInInfo& info, int64_t position);
/// Measures the GOP structure from `video_start_byte` on, and sets the delivered frame rate.
Status detect_pulldown(mpegInInfo& info);

/// Index mode: init_video, then the index.
Status setup_video(mpegInInfo& info);
/// Scan mode: init_video, then the frame count and the start and end times.
Status find_video_frames(mpegInInfo& info);
Status find_video_frames_es(mpegInInfo& info);

Status remove_video_index_gaps(mpegInInfo& info);

}  // namespace trovix
