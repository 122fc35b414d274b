// Stepping from the current frame to the next one.
#include "video/seek/seek_plan.h"
#include "video/seek/sr_frames.h"
#include "video/subpicture/subpicture_stream.h"
#include "video/video_state.h"

namespace trovix {
namespace {

/// `time` moved on by `step` ticks; a time too late to move (taken from a damaged index) stays.
int64_t moved_on(int64_t time, int64_t step) {
    int64_t moved = 0;
    return __builtin_add_overflow(time, step, &moved) ? time : moved;
}

/// Frames in front of the first decodable picture: black, or that picture.
Status step_in_leading_frames(mpegInInfo& info, int32_t frame) {
    VideoState& video = video_of(info);
    const VideoTimeline& timeline = video.timeline;
    Status result = kOk;
    if (frame >= timeline.added_video_frames - timeline.leading_repeat_frames) {
        result = seek_frame(info, timeline.added_video_frames);
        info.current_frame = frame;
    } else if (info.context->options.mpeg2_no_reorder) {
        if (info.external_frame_desc) blank_picture(*info.external_frame_desc);
    } else {
        output_picture(info, nullptr);
    }
    info.picture_substituted = 1;
    video.playback.leading_mode = true;
    return result;
}

/// The picture that came out belongs to another frame, as the times of the pictures have a gap: the frame is
/// found by its time, which repeats the picture before the gap.
Status seek_afresh(mpegInInfo& info, int32_t frame) {
    video_of(info).playback.resync_pending = true;
    return seek_frame(info, frame);
}

}  // namespace

void advance_delivered_time(mpegInInfo& info) {
    VideoState& video = video_of(info);
    int64_t& time = video.playback.delivered_time;
    time = moved_on(time, video.timeline.frame_duration);
    if (info.frame_rate != info.delivered_frame_rate && info.repeat_first_field) {
        time = moved_on(time, video.timeline.field_duration);
    }
}

int32_t next_wanted_picture(const mpegInInfo& info) {
    const bool in_display_order =
        info.context->options.mpeg2_no_reorder || video_of(info).format.codec != VideoCodec::mpeg;
    return in_display_order ? kAnyPicture : info.temporal_reference + 1;
}

namespace {

/// Moves from the current frame to `frame`, the next one, and delivers it.
Status step_to(mpegInInfo& info, int32_t frame) {
    mpegInContext& context = *info.context;
    VideoState& video = video_of(info);
    info.picture_substituted = 0;
    info.leading_silence_flag = 0;
    info.picture_time = kNoTime;
    info.current_frame = frame;
    if (frame < video.timeline.added_video_frames) return step_in_leading_frames(info, frame);
    if (video.playback.leading_mode || video.playback.resync_pending) return seek_frame(info, frame);
    if (context.options.sr_mode) {
        const Status stepped = step_sr_frame(info, true);
        if (stepped == kEnd) {
            // No group follows the last one of a file without known totals: the frame was not reached.
            info.current_frame = frame - 1;
            return kNoData;
        }
        if (stepped != kOk) {
            video.playback.resync_pending = true;
            return kFailed;
        }
        advance_delivered_time(info);
        if (info.subpic_present) follow_step_with_subpictures(info, video.playback.delivered_time);
        return kOk;
    }
    // A seek drained the decoder at the picture it needed: reading goes on from a restart that feeds on.
    if (video.decoder.drained) {
        video.decoder.keep_feeding = true;
        return seek_frame(info, frame);
    }

    stream_function_table& functions = context.functions;
    VideoDecoder& decoder = video.decoder;
    if (holds_anchor_behind_gap(info, frame)) decoder.held_frame_number = frame;
    if (!context.options.mpeg2_no_reorder && frame == decoder.held_frame_number) {
        functions.redeliver_picture(info);
        if (shown_off_its_frame(info, frame)) return seek_afresh(info, frame);
        advance_delivered_time(info);
        decoder.decode_only = decoder.decode_only_request;
        if (info.subpic_present) follow_step_with_subpictures(info, video.playback.delivered_time);
        return kOk;
    }
    const int32_t wanted = next_wanted_picture(info);
    if (functions.decode_next_picture(info, wanted, true) != kOk) {
        // The decoder's state is not known now: the next step positions afresh.
        video.playback.resync_pending = true;
        return kFailed;
    }
    if (shown_off_its_frame(info, frame)) return seek_afresh(info, frame);
    advance_delivered_time(info);
    if (info.subpic_present) follow_step_with_subpictures(info, video.playback.delivered_time);
    return kOk;
}

}  // namespace

Status next_frame(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    const Host& host = context.host;
    if (!info.video_present) return host.fail("No video available");
    if (context.sleep_mode) return host.fail("Sleep mode is active");
    if (info.current_frame < 0) return host.fail("No seek has been performed yet");
    const stream_reader& reader = video_reader_of(info);
    const int32_t frame = info.current_frame + 1;
    if (!info.open_ended && uint32_t(frame) >= info.frame_count) return kEnd;
    // A file without known totals ends where its data ends: once its reader has met the end, a step that
    // finds no further picture (the decoder may still hold some) ends it, without a message. In SR mode the
    // reader belongs to the read-ahead thread; there the end shows when no group follows the last.
    if (info.open_ended && !context.options.sr_mode && (reader.error || reader.end_of_stream)) {
        const QuietFailures quiet;
        if (step_to(info, frame) == kOk && !info.picture_substituted) return kOk;
        info.current_frame = frame - 1;
        return kNoData;
    }
    return step_to(info, frame);
}

}  // namespace trovix
