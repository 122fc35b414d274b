// The video of AVI and Matroska files: its frames and times, and the seeks by frame and time. The demuxer is
// positioned by time; it tells the frame shown at a time, and the key frame from which it is decoded.
#include <cmath>

#include "instance/context/stream_tables.h"
#include "video/containers/container_video.h"
#include "video/containers/located_frames.h"
#include "video/video_state.h"

namespace trovix {

Status init_video_range_dmf(mpegInInfo& info) {
    const stream_table_entry* entry = selected_entry(info, StreamKind::video);
    if (!entry) return kFailed;
    VideoTimeline& timeline = video_of(info).timeline;
    timeline.added_video_frames = 0;
    timeline.leading_repeat_frames = 0;
    timeline.scanned_pictures = 0;
    const std::optional<demux_stream_extent> extent = video_stream_extent(info);
    const int64_t frames = extent ? extent->count : truncated(entry->duration * info.frame_rate);
    info.frame_count = static_cast<uint32_t>(std::clamp<int64_t>(frames, 0, INT32_MAX));
    if (info.frame_count == 0) return host_of(info).fail("The video stream has no frames");
    info.video_start_time = extent ? std::max<int64_t>(extent->start_time, 0) : 0;
    const std::optional<demux_frame_location> last = locate_video_frame(info, info.frame_count - 1, kNoTime);
    info.video_end_time =
        last && last->time >= info.video_start_time
            ? last->time
            : info.video_start_time +
                  truncated(std::ceil(double(info.frame_count - 1) / info.frame_rate * kTicksPerSecond));
    return kOk;
}

Status seek_frame_dmf(mpegInInfo& info, int32_t frame) {
    const std::optional<demux_frame_location> target = locate_video_frame(info, frame, kNoTime);
    const std::optional<LocatedStart> start = target ? with_avc_run_in(info, *target) : std::nullopt;
    if (!start) return host_of(info).fail("Unable to find frame %u", static_cast<unsigned>(frame));
    // The demuxer is positioned by the time of the frame whose key frame decoding starts from.
    return decode_located_frame(info, SeekRequest{.position = start->time, .by_time = true}, start->location);
}

Status seek_video_time_dmf(mpegInInfo& info, int64_t time) { return seek_located_time(info, time); }

}  // namespace trovix
