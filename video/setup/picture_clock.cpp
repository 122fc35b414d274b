// The time of each picture as the scans and seeks read them: its own time stamp, or one extrapolated from
// the pictures before it or from the GOP's time code.
#include <cmath>

#include "parsers/mpeg2v/time_stamp_order.h"
#include "video/video_state.h"

namespace trovix {
namespace {

// For these codecs the last branch of next_picture_with_time leaves gop_time and field_phase as
// they were when a group starts, so no time code is read for them.
bool has_own_timing(VideoCodec codec) {
    return codec == VideoCodec::avc || codec == VideoCodec::hevc || codec == VideoCodec::prores ||
           codec == VideoCodec::mpeg4;
}

// True when each picture takes two frame durations. With code 7 that depends on the pulldown
// pattern; otherwise code 7 alternates two and three frames.
bool shown_as_pairs(const mpegInInfo& info) {
    return info.video_frame_rate_code == 6 ||
           (info.video_frame_rate_code == 7 && shows_half_rate(info.pulldown_pattern));
}

/// How far `k` display positions reach, when the picture before them repeated a field or not.
int64_t display_span(const mpegInInfo& info, int64_t k, bool repeats_field) {
    const VideoTimeline& timeline = video_of(info).timeline;
    const int64_t d = timeline.frame_duration;
    const int64_t f = timeline.field_duration;
    const bool odd = (k & 1) != 0;
    // Equal rates mean no pulldown, so this test comes before the cadence cases and each position
    // is one frame long.
    if (info.frame_rate == info.delivered_frame_rate) return k * d;
    if (shown_as_pairs(info)) return 2 * k * d;
    // Two pictures share five frames. An odd k leaves one picture over, which lasts three frames
    // if it repeats and two if not: k = 3 gives 7d, or 8d with the repeat.
    if (info.video_frame_rate_code == 7) return (2 * k + k / 2) * d + (odd && repeats_field ? d : 0);
    // Here the cadence counts in fields: each pair of pictures adds one field to its two frames,
    // and an odd k adds another only if the starting picture repeated one.
    return k * d + (k / 2) * f + (odd && repeats_field ? f : 0);
}

/// The time of the picture with temporal reference `t` in a GOP that is shown from `gop_time` on.
int64_t offset_in_gop(const mpegInInfo& info, int64_t t, bool field_phase) {
    const VideoTimeline& timeline = video_of(info).timeline;
    const int64_t d = timeline.frame_duration;
    const int64_t f = timeline.field_duration;
    const bool odd = (t & 1) != 0;
    if (info.frame_rate == info.delivered_frame_rate) return t * d;
    if (shown_as_pairs(info)) return 2 * t * d;
    if (info.video_frame_rate_code == 7) return (2 * t + t / 2) * d + (odd && field_phase ? d : 0);
    int64_t offset = t * d + (t / 2) * f;
    if (odd && field_phase) offset += info.first_top_field_first ? f : -f;
    return offset;
}

/// The GOP's time code as a time (ISO/IEC 13818-2 6.3.8), dropping the frame numbers of drop-frame time
/// code at 29.97 Hz.
int64_t time_code_time(const mpegInInfo& info) {
    // Time code counts whole frames, so a fractional rate is rounded up: 29.97 counts as 30.
    const auto rate = static_cast<int64_t>(std::ceil(info.frame_rate));
    const int64_t hours = info.tc_hours;
    const int64_t minutes = info.tc_minutes;
    int64_t frames = rate * ((hours * 60 + minutes) * 60 + info.tc_seconds);
    // Two numbers are skipped each minute except every tenth, which makes 108 an hour. At 00:10:00
    // the count is 18000 - 2 * (10 - 1) = 17982.
    if (info.video_frame_rate_code == 4 && info.tc_drop_frame)
        frames -= 108 * hours + 2 * (minutes - minutes / 10);
    frames += info.tc_pictures;
    return frames * video_of(info).timeline.frame_duration;
}

// Keeps next_temporal_reference one above the highest reference met in the group. Call it once for
// each picture, before previous_gop_length is used.
void follow_group(mpegInInfo& info, PictureScan& scan) {
    if (info.gop_header_seen) {
        // The finished group's length has to be saved before the next line restarts the count.
        scan.previous_gop_length = info.next_temporal_reference;
        info.next_temporal_reference = info.temporal_reference + 1;
    } else {
        // Pictures arrive in decode order, so references can go down: 2, 0, 1 must leave the count
        // at 3.
        info.next_temporal_reference = std::max(info.next_temporal_reference, info.temporal_reference + 1);
    }
}

}  // namespace

// Reads ahead until the order of the time stamps is clear. The flag stays false for other codecs,
// for input without packets and when 64 pictures or the end of the input bring no verdict. The
// pictures read are consumed; nothing here goes back to the start.
void detect_decode_order_times(mpegInInfo& info) {
    VideoState& video = video_of(info);
    video.timeline.times_in_decode_order = false;
    if (video.format.codec != VideoCodec::mpeg || !has_packets(info)) return;
    constexpr int kPicturesLooked = 64;
    SPL_VES::TimeStampOrder order;
    using Verdict = SPL_VES::TimeStampOrder::Verdict;
    for (int picture = 0; picture < kPicturesLooked && next_picture_header(info) == kOk; ++picture) {
        const Verdict verdict = order.Add(static_cast<uint8_t>(info.picture_type), video.scan.header_pts);
        if (verdict == Verdict::kUnknown) continue;
        video.timeline.times_in_decode_order = verdict == Verdict::kDecodeOrder;
        return;
    }
}

Status next_picture_with_time(mpegInInfo& info) {
    VideoState& video = video_of(info);
    PictureScan& scan = video.scan;
    const bool multiplexed = has_packets(info);
    // The previous picture's values are the starting point for extrapolation, and they are
    // replaced at the end of this call.
    const int32_t r0 = scan.previous_temporal_reference;
    const bool f0 = scan.previous_repeat_first_field;
    const Status found = next_picture_header(info);
    if (found != kOk) return found;
    const int32_t r = info.temporal_reference;
    const bool new_group = info.gop_header_seen != 0;

    // Stamps in decode order don't give display times, so only the one on a group's first picture
    // is used, as the group's start; each picture's time is then computed from its temporal
    // reference.
    if (multiplexed && video.timeline.times_in_decode_order) {
        follow_group(info, scan);
        if (new_group) {
            // Has to come before header_pts is overwritten below. Without a stamp here, the whole
            // group gets kNoTime.
            scan.gop_time = scan.header_pts;
            // The first picture decoded need not have reference 0, so the phase is derived from
            // its parity and flags, then kept for the group. With r = 2, top field first and a
            // repeated field, the parities differ and the phase is true.
            const bool parity_matches = ((r & 1) != 0) == (info.first_top_field_first != 0);
            scan.field_phase = parity_matches ? !info.repeat_first_field : info.repeat_first_field != 0;
        }
        scan.header_pts =
            scan.gop_time >= 0 ? scan.gop_time + offset_in_gop(info, r, scan.field_phase) : kNoTime;
        // The clock is running: a stamp resets it, and a picture without one moves it on from the
        // previous picture. An extrapolated time goes into picture_clock only, not header_pts.
        scan.picture_clock = scan.header_pts;
    } else if (scan.picture_clock >= 0 && multiplexed) {
        follow_group(info, scan);
        if (scan.header_pts >= 0) {
            scan.picture_clock = scan.header_pts;
        } else {
            // Across a group boundary the distance runs through the end of the old group: length
            // 15, r0 = 13 and r = 2 give k = 15 - 13 + 2 = 4.
            const int64_t k = new_group ? int64_t{scan.previous_gop_length} - r0 + r : int64_t{r} - r0;
            scan.picture_clock += display_span(info, k, f0);
        }
    } else {
        // Reached for every picture of input without packets, and for multiplexed input until a
        // first stamp starts the clock.
        if (!has_own_timing(video.format.codec) && new_group) {
            follow_group(info, scan);
            const bool parity_matches = ((r & 1) != 0) == (info.first_top_field_first != 0);
            scan.field_phase = parity_matches ? !info.repeat_first_field : info.repeat_first_field != 0;
            if (!multiplexed) scan.gop_time = time_code_time(info);
        } else {
            follow_group(info, scan);
        }
        // Without packets, times come from the group's time code plus the offset in the group, or
        // are kNoTime while no gop_time is known.
        if (!multiplexed) {
            scan.header_pts =
                scan.gop_time >= 0 ? scan.gop_time + offset_in_gop(info, r, scan.field_phase) : kNoTime;
        }
        scan.picture_clock = scan.header_pts;
    }
    scan.previous_temporal_reference = r;
    scan.previous_repeat_first_field = info.repeat_first_field != 0;
    return kOk;
}

}  // namespace trovix
