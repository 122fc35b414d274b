#pragma once

#include <cstdint>

namespace trovix {

enum class VideoCodec { mpeg, avc, hevc, prores, mpeg4, j2k, mjpeg, dv, vc1 };

/// `pulldown_pattern`, the cadence found at open: 23.976 frames carried in 29.97 (interlaced or progressive,
/// bottom or top field first), or 50 or 59.94 coded pictures a second shown at half the rate.
enum PulldownPattern : uint32_t {
    kPulldownNone = 0,
    kPulldown32BottomFirst = 1,
    kPulldown32TopFirst = 2,
    kPulldown32ProgressiveBottomFirst = 4,
    kPulldown32ProgressiveTopFirst = 5,
    kPulldownHalfRate = 6,
    kPulldownHalfRateProgressive = 7,
};

inline bool shows_half_rate(uint32_t pulldown_pattern) {
    return pulldown_pattern == kPulldownHalfRate || pulldown_pattern == kPulldownHalfRateProgressive;
}

/// What the first headers say about how the video is coded.
struct VideoFormat {
    VideoCodec codec = VideoCodec::mpeg;
    bool mpeg4_short_header = false;
    uint32_t mj2_flags = 0;  ///< Motion JPEG 2000: `video_scan_flags`; interlaced frames are two codestreams.
    int32_t poc_step = 2;    ///< Between the picture order counts of consecutive AVC frames.
    bool vui_frame_rate = false;
    uint32_t dv_frame_size = 0;
    uint32_t vop_time_increment_resolution = 0;  ///< MPEG-4 Part 2.
    uint32_t prores_rate_code = 0;
    /// AVC and HEVC: the video_format of the sequence parameter set's VUI, when it carries one.
    int32_t vui_video_format = -1;
    /// MPEG-1/2: the frame_rate_code of the first sequence header, which later ones must keep.
    uint32_t sequence_frame_rate_code = 0;
    /// The picture size of the first sequence header, which the buffers of the open are made for.
    uint32_t sequence_width = 0;
    uint32_t sequence_height = 0;
};

}  // namespace trovix
