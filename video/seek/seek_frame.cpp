// Positioning on a frame by its number or time, and delivering its picture.
#include <cmath>
#include <utility>

#include "instance/containers/mxf/mxf_stream_kinds.h"
#include "instance/context/stream_tables.h"
#include "video/containers/container_video.h"
#include "video/decode/decode_steps.h"
#include "video/dvd/dvd_video.h"
#include "video/seek/seek_plan.h"
#include "video/seek/sr_frames.h"
#include "video/subpicture/subpicture_stream.h"
#include "video/video_state.h"

namespace trovix {
namespace {

/// Before a seek: the decoder holds nothing that may be shown again.
void forget_held_picture(mpegInInfo& info) {
    VideoState& video = video_of(info);
    video.buffers.decode_set = 1;
    video.decoder.held_frame_number = -1;
    video.decoder.held_ready = false;
    flip_picture_buffers(info);
}

void deliver_black(mpegInInfo& info) {
    flip_picture_buffers(info);
    if (info.context->options.mpeg2_no_reorder) {
        if (info.external_frame_desc) blank_picture(*info.external_frame_desc);
    } else {
        output_picture(info, nullptr);
    }
    info.picture_substituted = 1;
}

/// Decodes from the current frame on to `frame` without repositioning; kNoData when a full seek is needed.
Status decode_forward(mpegInInfo& info, int32_t frame) {
    VideoState& video = video_of(info);
    VideoDecoder& decoder = video.decoder;
    stream_function_table& functions = info.context->functions;
    const bool no_reorder = info.context->options.mpeg2_no_reorder;
    const bool sr = info.context->options.sr_mode;
    const VideoCodec codec = video.format.codec;
    decoder.seek_stepping =
        codec != VideoCodec::avc && codec != VideoCodec::hevc && codec != VideoCodec::prores;
    info.picture_substituted = 0;
    const int32_t first_step = info.current_frame + 1;
    for (int32_t step = first_step; step <= frame; ++step) {
        const bool last = step == frame;
        if (last) decoder.seek_stepping = false;
        info.current_frame = step;
        advance_delivered_time(info);
        if (sr) {
            if (video.playback.resync_pending) return kNoData;
            if (step_sr_frame(info, last) != kOk) {
                decoder.seek_stepping = false;
                return kFailed;
            }
            // A frame that no picture has repeats the one before, which the steps did not deliver.
            const GopReader& gop = gop_of(info);
            if (last && frame > first_step && gop.gop_current.entries[size_t(gop.sr_entry)].placeholder) {
                decoder.seek_stepping = false;
                return kNoData;
            }
            continue;
        }
        if (holds_anchor_behind_gap(info, step)) decoder.held_frame_number = step;
        if (!no_reorder && step == decoder.held_frame_number) {
            if (last) {
                functions.redeliver_picture(info);
            } else {
                restore_held_picture_info(info);
            }
            continue;
        }
        const int32_t wanted = next_wanted_picture(info);
        if (functions.decode_next_picture(info, wanted, last) != kOk) {
            decoder.seek_stepping = false;
            return kFailed;
        }
    }
    decoder.seek_stepping = false;
    // The times had a gap on the way: the frame's picture is found by its time.
    if (!sr && shown_off_its_frame(info, frame)) {
        video.playback.resync_pending = true;
        return kNoData;
    }
    if (info.subpic_present) follow_step_with_subpictures(info, video.playback.delivered_time);
    return kOk;
}

/// A time two pictures of neighbouring frames stand apart by at least, also under jitter of their stamps.
int64_t near_its_frame(const mpegInInfo& info) {
    return std::max<int64_t>(video_of(info).timeline.frame_duration / 4 * 3, 1);
}

}  // namespace

bool finds_frames_by_time(const mpegInInfo& info) {
    const mpegInContext& context = *info.context;
    const VideoState& video = video_of(info);
    const container_kind_flags& kind = context.source.kind;
    if (info.external_frames || kind.is_mp4 || kind.is_dmf || kind.is_asf || kind.is_mxf || kind.is_ifo ||
        context.options.user_io_sized || context.options.index_mode) {
        return false;
    }
    if (video.timeline.fixed_frame_stream != 0 || video.timeline.picture_spacing_bytes > 0) return false;
    // Under pulldown the pictures' times stand a field apart from the frames' now and then.
    return has_packets(info) && !info.open_ended && info.frame_rate == info.delivered_frame_rate &&
           video.timeline.frame_duration > 0;
}

bool shown_off_its_frame(const mpegInInfo& info, int32_t frame) {
    if (!finds_frames_by_time(info)) return false;
    // The decoder gave no picture for the frame: the pictures' times tell which one it shows.
    if (info.picture_substituted) return true;
    if (info.picture_time < 0) return false;
    return std::abs(info.picture_time - frame_time(info, frame)) > near_its_frame(info);
}

namespace {

/// Chooses how frames are found in this file, and positions there.
Status dispatch_seek(mpegInInfo& info, int32_t frame) {
    mpegInContext& context = *info.context;
    VideoState& video = video_of(info);
    const container_kind_flags& kind = context.source.kind;
    if (info.external_frames) return seek_frame_external(info, frame);
    if (kind.is_mp4) return seek_frame_mp4(info, frame);
    if (kind.is_dmf) return seek_frame_dmf(info, frame);
    if (kind.is_asf) return seek_frame_asf(info, frame);
    if (context.options.user_io_sized) return seek_frame_user_io(info, frame);
    if (context.options.index_mode) {
        return context.options.splitter_instance() ? locate_frame_index(info, frame)
                                                   : seek_frame_index(info, frame);
    }
    if (video.timeline.fixed_frame_stream != 0) {
        return seek_frame_fixed_size(info, frame, video.timeline.fixed_frame_size);
    }
    if (is_mxf_fixed_size_kind(info.stream_kind) && context.source.coded_frame_bytes > 0) {
        return seek_frame_fixed_size(info, frame, context.source.coded_frame_bytes);
    }
    if (video.timeline.picture_spacing_bytes > 0) {
        return seek_frame_fixed_size(info, frame, video.timeline.picture_spacing_bytes);
    }
    SeekPlan plan;
    const Status planned = plan_scan_seek(info, frame, frame_time(info, frame), plan);
    if (planned != kOk) return planned;
    return context.options.sr_mode ? finish_sr_seek(info, plan) : finish_seek(info, plan);
}

Status seek_frame_body(mpegInInfo& info, int32_t frame) {
    mpegInContext& context = *info.context;
    VideoState& video = video_of(info);
    Playback& playback = video.playback;
    const Host& host = context.host;
    if (info.open_ended) {
        if (frame != 0) {
            host.fail("Invalid frame number %d, must be 0", int{frame});
            return kEnd;
        }
    } else if (frame < 0 || uint32_t(frame) >= info.frame_count) {
        host.fail("Invalid frame number %d, range is 0 .. %d", int{frame}, int(info.frame_count) - 1);
        return kEnd;
    }
    // The read-ahead thread owns the video reader while it reads.
    if (context.options.sr_mode) wait_for_read_ahead(info, 5);
    video_reader_of(info).error = false;

    const bool no_reorder = context.options.mpeg2_no_reorder;
    if (!info.split_open && info.current_frame >= 0 && !playback.leading_mode) {
        const bool drained = video.decoder.drained;
        if (!drained && !info.force_reseek && !no_reorder && frame == info.current_frame &&
            !playback.resync_pending) {
            return kOk;
        }
        const int32_t ahead = frame - info.current_frame;
        if (ahead > 0 && ahead <= info.seek_step_limit && frame > video.timeline.added_video_frames &&
            !playback.resync_pending) {
            // A seek drained the decoder at the picture it needed. A host that asks for a frame a little
            // ahead of it steps on, as reading in order does: this seek feeds on past its frame, and the
            // next ones decode forward from there.
            if (drained) {
                video.decoder.keep_feeding = true;
            } else {
                const Status forward = decode_forward(info, frame);
                if (forward != kNoData) return forward;
            }
        }
    }

    info.picture_substituted = 0;
    info.leading_silence_flag = 0;
    playback.resync_pending = false;
    if (info.current_frame <= 0) forget_held_picture(info);
    info.current_frame = frame;

    int32_t target = frame;
    const VideoTimeline& timeline = video.timeline;
    if (!info.open_ended && !info.external_frames && frame < timeline.added_video_frames) {
        if (frame >= timeline.added_video_frames - timeline.leading_repeat_frames) {
            target = timeline.added_video_frames;
            info.picture_substituted = 1;
            video.decoder.held_frame_number = -1;
            playback.leading_mode = true;
        } else {
            deliver_black(info);
            video.decoder.held_frame_number = -1;
            playback.leading_mode = true;
            return kOk;
        }
    }
    if (target == frame) playback.leading_mode = false;
    if (context.options.sr_mode) forget_read_gops(info);

    const bool substituted = info.picture_substituted != 0;
    const Status result = dispatch_seek(info, target);
    if (substituted) info.picture_substituted = 1;
    return result;
}

/// The frame of the key picture from which the last seek decoded, where the seek tells it; -1 otherwise.
int32_t key_frame_of_seek(const mpegInInfo& info) {
    const Playback& playback = video_of(info).playback;
    if (info.context->options.index_mode) return playback.key_frame;
    if (!finds_frames_by_time(info) || playback.key_time < 0) return -1;
    return frame_at_time(info, playback.key_time);
}

/// A step backwards: decodes the frames before `frame` that the store can hold, from where the window
/// begins on, keeping each, and delivers `frame`; the steps after it take their pictures from the store.
Status seek_back_through_store(mpegInInfo& info, int32_t frame) {
    const int32_t start = begin_store_window(info, frame);
    if (start < 0) return kNoData;
    VideoDecoder& decoder = video_of(info).decoder;
    for (int32_t step = start; step <= frame; ++step) {
        // The seek to the window's start feeds on past its frame, as the steps after it decode on.
        if (step == start) decoder.keep_feeding = true;
        const Status result = seek_frame_body(info, step);
        if (step == start) {
            decoder.keep_feeding = false;
            note_key_frame(info, key_frame_of_seek(info), start);
        }
        if (result != kOk) return result;
        keep_delivered_picture(info, step);
    }
    return kOk;
}

}  // namespace

Status seek_frame(mpegInInfo& info, int32_t frame) {
    if (deliver_stored_picture(info, frame)) return kOk;
    Status result = steps_back_through_store(info, frame) ? seek_back_through_store(info, frame) : kNoData;
    if (result == kNoData) {
        // A frame behind the current one, or far ahead of it, is sought from its key picture: what the
        // steps back that may follow learn the length of a group from.
        const int32_t ahead = frame - info.current_frame;
        const bool seeks = info.current_frame < 0 || ahead < 0 || ahead > info.seek_step_limit;
        result = seek_frame_body(info, frame);
        if (result == kOk && seeks) note_key_frame(info, key_frame_of_seek(info), frame);
    }
    // After a failure nothing is known about where the decoder stands: the next step must seek again.
    if (result != kOk && result != kEnd) info.current_frame = -1;
    if (result == kEnd) return kEnd;
    return result;
}

Status prime_avc_decoding(mpegInInfo& info) {
    const bool display_order = info.use_external_frame != 0 && info.keep_coded_order == 0;
    if (!info.avc_present || !display_order) return kOk;
    frame_desc* const host_frame = std::exchange(info.external_frame_desc, nullptr);
    const Status primed = seek_frame(info, 0);
    info.external_frame_desc = host_frame;
    info.current_frame = -1;
    return primed == kOk ? kOk : kFailed;
}

Status seek_video_time(mpegInInfo& info, int64_t time) {
    mpegInContext& context = *info.context;
    VideoState& video = video_of(info);
    const Host& host = context.host;
    const int64_t duration = video.timeline.frame_duration;
    if (info.open_ended) {
        if (time != info.video_start_time) {
            host.fail("Invalid start time %dms, must be %dms", milliseconds_of(time),
                      milliseconds_of(info.video_start_time));
            return kEnd;
        }
    } else if (time > info.video_end_time + duration || time < info.video_start_time) {
        host.fail("Invalid video seek time %dms, range is %dms .. %dms", milliseconds_of(time),
                  milliseconds_of(info.video_start_time), milliseconds_of(info.video_end_time));
        return kEnd;
    }
    if (context.options.sr_mode) wait_for_read_ahead(info, 5);
    video_reader_of(info).error = false;
    info.picture_substituted = 0;
    info.leading_silence_flag = 0;
    // The decoder's held picture and the pending resynchronisation stay as they are: the frame seek decides
    // whether it can decode on from the current frame, and needs both for that.
    const container_kind_flags& kind = context.source.kind;
    if (kind.is_asf) return seek_video_time_asf(info, time);
    if (kind.is_dmf) return seek_video_time_dmf(info, time);
    if (kind.is_mp4) return seek_video_time_mp4(info, time);
    if (duration <= 0) return host.fail("Unable to find frame %d", 0);
    int32_t frame = frame_at_time(info, time);
    if (!info.open_ended && info.frame_count > 0)
        frame = std::min<int32_t>(frame, int32_t(info.frame_count) - 1);
    return seek_frame(info, frame);
}

void publish_plan(mpegInInfo& info, const SeekPlan& plan) {
    Playback& playback = video_of(info).playback;
    playback.key_time = plan.key.time;
    playback.key_position = plan.key.position;
    playback.target_time = plan.target.time;
    playback.target_position = plan.target.position;
    playback.split_time = plan.key.time;
    info.published_key_time = plan.key.published_time;
    info.published_target_time = plan.target.published_time;
}

Status finish_seek(mpegInInfo& info, const SeekPlan& plan) {
    mpegInContext& context = *info.context;
    VideoState& video = video_of(info);
    Playback& playback = video.playback;
    publish_plan(info, plan);
    if (context.options.splitter_instance()) return kOk;

    stream_reader& reader = video_reader_of(info);
    if (!plan.positioned && !reader.seek_stream_reader(plan.key.position) && reader.error) {
        return context.host.fail("Unable to find frame %d", int{info.current_frame});
    }
    VideoDecoder& decoder = video.decoder;
    decoder.decode_only_request = false;
    decoder.counting = true;
    decoder.drained = false;
    // Only the AVC and HEVC decoders are restarted by every start of decoding, drained or not.
    const bool drains = video.format.codec == VideoCodec::avc || video.format.codec == VideoCodec::hevc;
    decoder.drain_at = std::exchange(decoder.keep_feeding, false) || !drains ? -1 : plan.needed_end;
    decoder.pass_over = plan.pass_over;
    // Where an earlier frame's picture stands in, the subpictures are those of its time, known only later.
    SubpictureSearchBeside subpicture_search(info, plan.repeats_earlier ? kNoTime : plan.target.time);
    const Status started = context.functions.start_decode(info, plan.request);
    subpicture_search.finish();
    decoder.counting = false;
    decoder.drain_at = -1;
    decoder.pass_over = 0;
    if (started != kOk) {
        playback.resync_pending = true;
        // The data ended, or was damaged, before the decoder gave the frame's picture.
        if (started == kEnd) return context.host.fail("Unable to decode frame %d", int{info.current_frame});
        return kFailed;
    }
    playback.delivered_time = plan.target.time;
    if (plan.repeats_earlier) {
        info.picture_substituted = 1;
        playback.delivered_time = frame_time(info, info.current_frame);
    }
    if (info.subpic_present) follow_seek_with_subpictures(info, playback.delivered_time);
    if (reader.error)
        return context.host.fail("Unable to read the video of frame %d", int{info.current_frame});
    return kOk;
}

}  // namespace trovix
