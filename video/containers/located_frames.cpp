#include "video/containers/located_frames.h"

#include <array>

#include "platform/stream/bufstream_handle.h"
#include "video/headers/picture_header.h"
#include "video/seek/seek_plan.h"
#include "video/seek/sr_frames.h"
#include "video/video_state.h"

namespace trovix {

std::optional<demux_frame_location> locate_video_frame(mpegInInfo& info, int64_t frame, int64_t time) {
    bufstream* stream = video_reader_of(info).link.info_stream;
    if (!stream) return std::nullopt;
    demux_frame_location location{.frame = frame < 0 ? -1 : frame, .time = time};
    if (exchange_record(*stream, DEMUX_LOCATE_FRAME, location) != 0) return std::nullopt;
    return location;
}

std::optional<demux_stream_extent> video_stream_extent(mpegInInfo& info) {
    bufstream* stream = video_reader_of(info).link.info_stream;
    if (!stream) return std::nullopt;
    demux_stream_extent extent{};
    if (exchange_record(*stream, DEMUX_STREAM_EXTENT, extent) != 0) return std::nullopt;
    return extent;
}

namespace {

/// MPEG-1/2 pictures reordered by the library come out by their temporal references (ISO/IEC 13818-2
/// 6.3.9), not one for each frame shown: the target is the picture `coded_after` pictures after the key
/// picture in coded order, and the request asks for the how-many-th picture with its temporal reference from
/// there. The reader stands on the key picture before and after.
Status plan_by_temporal_reference(mpegInInfo& info, const SeekRequest& request, int32_t coded_after,
                                  start_request& plan) {
    Playback& playback = video_of(info).playback;
    std::array<uint32_t, 1024>& counts = playback.decode_counts;
    counts.fill(0);
    for (int32_t read = 0; read <= coded_after; ++read) {
        if (next_picture_header(info) != kOk) return kFailed;
        const uint32_t slot = static_cast<uint32_t>(info.temporal_reference) % counts.size();
        plan =
            start_request{.count = static_cast<int32_t>(++counts[slot]), .wanted = info.temporal_reference};
    }
    stream_reader& reader = video_reader_of(info);
    PictureScan& scan = video_of(info).scan;
    scan.picture_clock = kNoTime;
    scan.gop_time = kNoTime;
    return reader.seek(request, false) || !reader.error ? kOk : kFailed;
}

}  // namespace

Status decode_located_frame(mpegInInfo& info, const SeekRequest& request,
                            const demux_frame_location& location) {
    stream_reader& reader = video_reader_of(info);
    PictureScan& scan = video_of(info).scan;
    scan.picture_clock = kNoTime;
    scan.gop_time = kNoTime;
    if (!reader.seek(request, false) && reader.error) {
        return host_of(info).fail("Unable to find frame %u", static_cast<unsigned>(location.frame));
    }
    // In SR mode the groups of pictures around the key frame are read whole, as after any seek.
    SeekPlan plan;
    if (info.context->options.sr_mode) {
        const GopTarget target{.time = location.time, .start = location.key_time, .seek = true};
        if (seek_in_gops(info, target, plan) != kOk) return kFailed;
        return finish_sr_seek(info, plan);
    }
    plan.key = SeekPoint{.time = location.key_time, .published_time = location.key_time};
    plan.target = SeekPoint{.time = location.time, .published_time = location.time};
    // The decoder gives every picture from the key frame on in display order, one for each frame shown.
    plan.request = start_request{.count = std::max(location.pictures_before, 0) + 1, .wanted = kAnyPicture};
    if (video_of(info).format.codec == VideoCodec::mpeg && !info.context->options.mpeg2_no_reorder &&
        plan_by_temporal_reference(info, request, std::max(location.packets_before, 0), plan.request) !=
            kOk) {
        return host_of(info).fail("Unable to find frame %u", static_cast<unsigned>(location.frame));
    }
    plan.positioned = true;
    return finish_seek(info, plan);
}

std::optional<LocatedStart> with_avc_run_in(mpegInInfo& info, const demux_frame_location& target) {
    const LocatedStart own{.location = target, .frame = target.frame, .time = target.time};
    const int64_t run_in = info.i_frames_are_keys;
    if (!info.avc_present || run_in <= 1 || target.frame <= 0) return own;
    const int64_t earlier_frame = std::max<int64_t>(target.frame - run_in, 0);
    const std::optional<demux_frame_location> earlier = locate_video_frame(info, earlier_frame, kNoTime);
    if (!earlier) return std::nullopt;
    if (earlier->key_time >= target.key_time) return own;
    // The decoder gives one picture for each frame shown from the earlier key frame on, in display order.
    demux_frame_location joined = target;
    joined.key_time = earlier->key_time;
    joined.pictures_before = std::max(earlier->pictures_before, 0) +
                             static_cast<int32_t>(std::min<int64_t>(target.frame - earlier_frame, INT32_MAX));
    return LocatedStart{.location = joined, .frame = earlier_frame, .time = earlier->time};
}

Status seek_located_time(mpegInInfo& info, int64_t time) {
    const std::optional<demux_frame_location> location = locate_video_frame(info, -1, time);
    if (!location || location->frame < 0) {
        return host_of(info).fail("Unable to seek to time %dms", milliseconds_of(time));
    }
    int64_t frame = location->frame;
    if (info.frame_count > 0) frame = std::min<int64_t>(frame, int64_t{info.frame_count} - 1);
    return seek_frame(info, static_cast<int32_t>(frame));
}

}  // namespace trovix
