// Scan mode: finding a frame's picture by the times of the pictures, without an index.
#include <cmath>

#include "instance/containers/dvd/dvd_title.h"
#include "video/seek/seek_plan.h"
#include "video/seek/sr_frames.h"
#include "video/video_state.h"

namespace trovix {
namespace {

constexpr int64_t kDefaultScanStep = 0x300000;
/// How far past the target a walk goes before it gives up.
constexpr int64_t kWalkBeyond = 2 * kTicksPerSecond;

void reset_picture_times(PictureScan& scan) {
    scan.picture_clock = kNoTime;
    scan.gop_time = kNoTime;
    scan.header_pts = kNoTime;
}

bool seek_video(mpegInInfo& info, int64_t position) {
    reset_picture_times(video_of(info).scan);
    return video_reader_of(info).seek_stream_reader(position);
}

int64_t scan_step(const mpegInInfo& info) {
    const int32_t step = info.context->options.scan_step_bytes;
    return step > 0 ? step : kDefaultScanStep;
}

/// The last key picture shown at or before `time` that a walk from `position` meets; none when the first one
/// it meets is shown after it.
std::optional<SeekPoint> last_key_before(mpegInInfo& info, int64_t position, int64_t time) {
    VideoState& video = video_of(info);
    const PictureScan& scan = video.scan;
    if (!seek_video(info, position) && video_reader_of(info).error) return std::nullopt;
    std::optional<SeekPoint> key;
    while (next_picture_with_time(info) == kOk) {
        const int64_t clock = scan.picture_clock;
        if (clock < 0) continue;
        if (info.picture_type == PICTURE_I && scan.key_frame) {
            if (clock > time) break;
            key = SeekPoint{
                .time = clock, .position = scan.picture_packet_position, .published_time = scan.gop_time};
        }
        if (clock > time + kWalkBeyond) break;
    }
    return key;
}

/// Pictures of the frame's type that are read after it but shown before it come out of the decoder first.
/// Answers where the first picture shown after them begins, from which on the seek needs nothing; -1 when the
/// data ends first.
int64_t count_shown_before(mpegInInfo& info, int64_t time, start_request& request) {
    const PictureScan& scan = video_of(info).scan;
    int64_t last_needed = scan.picture_packet_position;
    while (next_picture_with_time(info) == kOk) {
        if (scan.picture_clock < 0) return -1;
        // A packet that also holds a picture the seek needs must be fed whole.
        if (scan.picture_clock >= time) {
            return scan.picture_packet_position > last_needed ? scan.picture_packet_position : -1;
        }
        if (int32_t(info.picture_type) == request.wanted) ++request.count;
        last_needed = scan.picture_packet_position;
    }
    return -1;
}

/// SR mode: the group of pictures from the key picture of the plan on is read, and the frame found in it.
Status plan_sr_seek(mpegInInfo& info, int32_t frame, int64_t time, SeekPlan& plan) {
    if (!seek_video(info, plan.key.position) && video_reader_of(info).error) {
        return host_of(info).fail("Unable to find frame %d", int{frame});
    }
    return seek_in_gops(info, GopTarget{.time = time, .start = info.video_start_time}, plan);
}

/// The pictures shown nearest before and after a frame's time when none is shown at it.
struct TimeGap {
    int64_t before = kNoTime;
    int64_t after = kNoTime;
};

/// A gap in the times of up to a second: the frame shows the picture before it.
Status plan_in_gap(mpegInInfo& info, int32_t frame, int64_t time, TimeGap gap, SeekPlan& plan) {
    if (gap.before != kNoTime && (gap.after == kNoTime ? time : gap.after) - gap.before <= kTicksPerSecond) {
        const Status earlier = plan_scan_seek(info, frame, gap.before, plan);
        plan.repeats_earlier = true;
        return earlier;
    }
    return host_of(info).fail("Unable to find frame %d, must use index mode", int{frame});
}

}  // namespace

/// In a DVD title: from the video object unit that the navigation packs lead to, a second further back at a
/// time until a key picture shown no later than the frame is met.
std::optional<SeekPoint> key_position_dvd(mpegInInfo& info, int64_t time) {
    constexpr int kMostTries = 10;
    for (int tries = 0; tries < kMostTries; ++tries) {
        const int64_t position =
            find_vobu_by_time(info, video_reader_of(info), time - tries * kTicksPerSecond);
        if (position < 0) return std::nullopt;
        if (auto key = last_key_before(info, position, time)) return key;
    }
    return std::nullopt;
}

/// The key picture from which the frame shown at `time` is decoded: the estimate of its byte position from
/// the frame number, moved back a step at a time until a key picture shown no later than the frame is met.
std::optional<SeekPoint> estimate_frame_position(mpegInInfo& info, int32_t frame, int64_t time) {
    if (info.context->source.kind.is_ifo) return key_position_dvd(info, time);
    const VideoTimeline& timeline = video_of(info).timeline;
    const int64_t first = std::max<int64_t>(timeline.first_picture_position, timeline.video_start_byte);
    if (info.open_ended || info.frame_count == 0) return last_key_before(info, first, time);
    const int64_t back = static_cast<int64_t>(std::ceil(info.delivered_frame_rate * 1.3));
    const double share = double(std::max<int64_t>(frame - back, 0)) / double(info.frame_count);
    const int64_t span = timeline.video_end_byte - timeline.video_start_byte;
    int64_t position = first + truncated(share * double(span));
    const int64_t last_start = std::max(first, timeline.video_end_byte - scan_step(info));
    position = std::clamp(position, first, last_start);
    for (;;) {
        if (auto key = last_key_before(info, position, time)) return key;
        if (position <= first) return std::nullopt;
        position = std::max(first, position - scan_step(info) / 4);
    }
}

namespace {

/// AVC whose host lets I pictures count as key pictures (`i_frames_are_keys` of 2 or more) may need that
/// many frames of run-in: the key picture of the frame that many before is taken when it lies earlier.
std::optional<SeekPoint> key_with_avc_run_in(mpegInInfo& info, int32_t frame, int64_t time) {
    std::optional<SeekPoint> key = estimate_frame_position(info, frame, time);
    const int64_t run_in = info.i_frames_are_keys;
    if (!key || video_of(info).format.codec != VideoCodec::avc || run_in <= 1) return key;
    const auto earlier_frame = static_cast<int32_t>(std::max<int64_t>(int64_t{frame} - run_in, 0));
    const std::optional<SeekPoint> earlier =
        estimate_frame_position(info, earlier_frame, frame_time(info, earlier_frame));
    if (!earlier) return std::nullopt;
    return earlier->time < key->time ? earlier : key;
}

}  // namespace

Status plan_scan_seek(mpegInInfo& info, int32_t frame, int64_t time, SeekPlan& plan) {
    VideoState& video = video_of(info);
    const auto key = key_with_avc_run_in(info, frame, time);
    if (!key) return host_of(info).fail("Unable to find frame %d", int{frame});
    plan.key = *key;
    if (info.context->options.sr_mode) return plan_sr_seek(info, frame, time, plan);

    // Walk from the key picture to the frame's, counting the pictures that the decoder will give on the way.
    const PictureScan& scan = video.scan;
    const int64_t half = std::max<int64_t>(video.timeline.frame_duration / 2, 1);
    // A picture's time stamp may be a field off the frame's time under pulldown: three quarters of a frame
    // still tells it from its neighbours. Of the last frame, whose picture may be shown later still, the
    // first picture shown after its time is taken when the data ends without a nearer one.
    const int64_t near = std::max<int64_t>(video.timeline.frame_duration / 4 * 3, 1);
    const bool last_frame = !info.open_ended && int64_t{frame} + 1 >= int64_t{info.frame_count};
    const bool by_type = video.format.codec == VideoCodec::avc || video.format.codec == VideoCodec::hevc ||
                         video.format.codec == VideoCodec::mpeg4 || video.format.codec == VideoCodec::prores;
    Playback& playback = video.playback;
    playback.decode_counts.fill(0);
    // The pictures before the frame's that the decoder may leave undecoded, if nothing refers to them: in
    // MPEG-1/2 a B picture read before the frame's is shown before it; the AVC decoder is told of the run
    // of pictures shown before the frame's. Only frame pictures from the key picture on are counted: the
    // decoder may see more of the packet before it, which only shortens the run that it leaves undecoded.
    const bool mpeg = video.format.codec == VideoCodec::mpeg;
    bool passing = mpeg || video.format.codec == VideoCodec::avc;
    bool at_key = false;
    uint32_t pass_over = 0;
    bool shown_later = false;
    // The nearest pictures shown before and after the frame's time, should none be shown at it.
    int64_t before = kNoTime;
    int64_t after = kNoTime;
    seek_video(info, key->position);
    while (next_picture_with_time(info) == kOk) {
        const uint32_t slot = by_type ? info.picture_type : uint32_t(info.temporal_reference) & 1023;
        const int64_t clock = scan.picture_clock;
        const bool shown_before = mpeg || (clock >= 0 && clock < time - half);
        at_key = at_key || (info.picture_type == PICTURE_I && scan.key_frame);
        passing = passing && info.picture_structure == PICTURE_FRAME && shown_before;
        // The decoders of these codecs give their pictures in display order: one read before the frame's
        // but shown after it (the B pictures of a pyramid) does not come out before it.
        if (!by_type || clock < 0 || clock < time + half)
            ++playback.decode_counts[slot % playback.decode_counts.size()];
        const bool near_enough = clock >= 0 && std::abs(clock - time) <= near;
        if (near_enough || (last_frame && !by_type && !shown_later && clock > time)) {
            plan.request =
                start_request{.count = int32_t(playback.decode_counts[slot % playback.decode_counts.size()]),
                              .wanted = int32_t(slot)};
            plan.target = SeekPoint{
                .time = clock, .position = scan.picture_packet_position, .published_time = scan.gop_time};
            plan.pass_over = pass_over;
            if (!near_enough) {
                shown_later = true;
            } else {
                if (by_type) plan.needed_end = count_shown_before(info, time - half, plan.request);
                return kOk;
            }
        }
        if (passing && at_key) ++pass_over;
        if (clock >= 0 && clock < time) before = std::max(before, clock);
        if (clock > time && (after == kNoTime || clock < after)) after = clock;
        if (clock > time + kWalkBeyond) break;
    }
    if (shown_later) return kOk;
    return plan_in_gap(info, frame, time, TimeGap{.before = before, .after = after}, plan);
}

}  // namespace trovix
