#include "video/video_state.h"

namespace trovix {

int64_t frame_time(const mpegInInfo& info, int32_t frame) {
    const VideoTimeline& timeline = video_of(info).timeline;
    const int64_t d = timeline.frame_duration;
    const int64_t f = timeline.field_duration;
    const int64_t s = info.video_start_time;
    const int64_t n = frame;
    if (info.delivered_frame_rate == info.frame_rate) return s + n * d;
    const uint32_t code = info.video_frame_rate_code;
    if (code == 6 || (code == 7 && (info.pulldown_pattern == 6 || info.pulldown_pattern == 7)))
        return s + 2 * n * d;
    const bool extra = info.first_top_field_first && (n & 1) != 0 && info.first_repeat_first_field;
    if (code == 7) return s + 2 * n * d + (n / 2) * d + (extra ? d : 0);
    return s + n * d + (n / 2) * f + (extra ? f : 0);
}

}  // namespace trovix
