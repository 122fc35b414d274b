/*
 * Converts between frame numbers and display times, at a constant rate or under pulldown.
 * frame_time holds the timing rule; frame_begun_at inverts it by stepping from an estimate, and
 * under pulldown frame_at_time rounds that answer to the nearer frame. Nothing here changes the
 * instance.
 */
#include <algorithm>

#include "video/video_state.h"

namespace trovix {

// Under uneven pulldown the longer frames alternate, and the first frame's flags tell which come
// first: for code 7, starts after s run 0, 3d, 5d, 8d with `extra`, else 0, 2d, 5d, 7d.
int64_t frame_time(const mpegInInfo& info, int32_t frame) {
    const VideoTimeline& timeline = video_of(info).timeline;
    const int64_t d = timeline.frame_duration;
    const int64_t f = timeline.field_duration;
    const int64_t s = info.video_start_time;
    const int64_t n = frame;
    if (info.delivered_frame_rate == info.frame_rate) return s + n * d;
    const uint32_t code = info.video_frame_rate_code;
    if (code == 6 || (code == 7 && shows_half_rate(info.pulldown_pattern))) return s + 2 * n * d;
    const bool extra = info.first_top_field_first && (n & 1) != 0 && info.first_repeat_first_field;
    if (code == 7) return s + 2 * n * d + (n / 2) * d + (extra ? d : 0);
    return s + n * d + (n / 2) * f + (extra ? f : 0);
}

int32_t frame_begun_at(const mpegInInfo& info, int64_t time) {
    const int64_t duration = video_of(info).timeline.frame_duration;
    const double frames = double(time - info.video_start_time) / double(duration);
    if (info.delivered_frame_rate == info.frame_rate) return truncated<int32_t>(frames);

    // Under pulldown frames are shown for two or three fields: step from an estimate by the mean rate to the
    // last frame that begins at or before the time.
    const double mean = frames * info.delivered_frame_rate / info.frame_rate;
    // The mean can overshoot: with starts 0, 3d, 5d and a rate ratio of 0.4, time 2.9d gives 1,
    // stepped back to 0.
    int32_t frame = std::max(truncated<int32_t>(mean), 0);
    while (frame > 0 && frame_time(info, frame) > time) --frame;
    while (frame < INT32_MAX && frame_time(info, frame + 1) <= time) ++frame;
    return frame;
}

int32_t frame_at_time(const mpegInInfo& info, int64_t time) {
    if (info.delivered_frame_rate == info.frame_rate) {
        const int64_t duration = video_of(info).timeline.frame_duration;
        const double frames = double(time - info.video_start_time) / double(duration);
        return truncated<int32_t>(frames + 0.5);
    }
    // With starts 2d and 5d, time 3.5d ties and gives the later frame.
    const int32_t frame = frame_begun_at(info, time);
    const bool nearer_to_next = time - frame_time(info, frame) >= frame_time(info, frame + 1) - time;
    return nearer_to_next && frame < INT32_MAX ? frame + 1 : frame;
}

}  // namespace trovix
