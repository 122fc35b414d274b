// Setting the video stream up at open: its first headers, its rate, and its first and last frame.
#pragma once

#include <trovix/importer_info.h>

#include <optional>

#include "platform/host/status.h"
#include "platform/host/ticks.h"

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
    /// Pictures that all have one size, and are found by multiplication: AVC-Intra (1 for its class 50, 2
    /// for 100), and what a probe measured.
    uint8_t fixed_frame_stream = 0;
    int64_t fixed_frame_size = 0;
    int64_t fixed_frame_header = 0;  ///< Bytes before the second frame besides the first frame's own.
    int64_t picture_spacing_bytes = 0;
    int64_t first_i_time = kNoTime;  ///< Of the first I picture of the index.
    bool first_picture_extra_field = false;
    /// MPEG-1/2 whose time stamps follow the pictures in decode order, as some muxers write them: the
    /// first picture of each group in decode order then times the start of the group's display.
    bool times_in_decode_order = false;
};

/// AVC-Intra's first frame carries the parameter sets in a block of its own.
constexpr int64_t kAvcIntraHeaderBytes = 512;

Status init_video(mpegInInfo& info);
/// init_video for MP4/MOV.
Status init_video_stream(mpegInInfo& info);
/// What init_video does for every file whose first headers tell how its video is coded.
Status init_video_from_headers(mpegInInfo& info);
/// Chooses between the container's rate and the headers'.
Status init_frame_rate(mpegInInfo& info, bool prefer_container);
/// A rate for a stream that states none.
Status guess_frame_rate(mpegInInfo& info);
/// Sets the frame and field durations from `frame_rate`.
void set_frame_durations(mpegInInfo& info);
void measure_avc_poc_step(mpegInInfo& info);

/// Measures the GOP structure from `video_start_byte` on, and sets the delivered frame rate.
Status detect_pulldown(mpegInInfo& info);

/// Looks at the first groups of multiplexed MPEG-1/2 video for time stamps in decode order.
void detect_decode_order_times(mpegInInfo& info);

/// Reads the next picture header and keeps a time for it, its own or extrapolated, in `picture_clock`.
Status next_picture_with_time(mpegInInfo& info);

/// The last byte of the file's data, where the searches for frames end.
int64_t end_of_data(const mpegInInfo& info);

/// Index mode: init_video, then the index.
Status setup_video(mpegInInfo& info);
/// Scan mode: init_video, then the frame count and the start and end times.
Status find_video_frames(mpegInInfo& info);
Status find_video_frames_es(mpegInInfo& info);
/// `use_all_frames`: audio that starts `lead` ticks before the video lengthens the video at its front by
/// whole periods that cover it; the frames added are delivered black.
void lengthen_video_front(mpegInInfo& info, int64_t lead);
/// Scan mode for raw DV: the frame count from the length of the data.
Status init_video_range_raw_dv(mpegInInfo& info);

/// Closes the runs of unset entries of the video index. The entries before `known_closed` have no gap (they
/// were closed up before), so only those after it are looked through unless one of them is unset.
Status remove_video_index_gaps(mpegInInfo& info, uint32_t known_closed = 0);
/// Turns the MXF demuxer's index table of the selected stream into the video index.
Status build_index_from_mxf_table(mpegInInfo& info);

/// External frames: the stored position whose picture is shown as `frame`; -1 none.
int32_t coded_frame_for_display(mpegInInfo& info, int32_t frame, externalFrameInfo& record);
/// External frames: the key frame from which decoding of the stored frame starts, with its record; -1 on a
/// failure of the host's callback.
int32_t reference_frame_external(mpegInInfo& info, int32_t frame, const externalFrameInfo& frame_record,
                                 externalFrameInfo& key_record);

}  // namespace trovix
