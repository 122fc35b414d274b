// The video of MP4 and MOV files: its set-up, its frames and times, and the seeks by frame and time. The
// demuxer numbers the frames in display order, and is positioned by that number.
#include <cmath>

#include "instance/context/stream_tables.h"
#include "video/containers/container_video.h"
#include "video/containers/located_frames.h"
#include "video/video_state.h"

namespace trovix {
namespace {

/// bit_rate_value counts units of 400 bit/s (ISO/IEC 13818-2 6.3.3).
constexpr uint32_t kBitRateValueUnit = 400;

}  // namespace

Status init_video_stream(mpegInInfo& info) {
    if (init_video_from_headers(info) != kOk) {
        // The file goes on without its video: the host is told why.
        if (!info.sequence_found) host_of(info).fail("No sequence header found, unknown file type");
        return kFailed;
    }
    // Video whose headers state no rate has the container's, also in the units of bit_rate_value.
    const stream_table_entry* entry = selected_entry(info, StreamKind::video);
    if (info.bit_rate_value == 0 && entry && entry->video.bit_rate > 0) {
        info.video_bit_rate = entry->video.bit_rate;
        info.bit_rate_value = entry->video.bit_rate / kBitRateValueUnit;
    }
    // The container counts every frame from the first on; none stands in front of it.
    VideoTimeline& timeline = video_of(info).timeline;
    timeline.added_video_frames = 0;
    timeline.leading_repeat_frames = 0;
    return kOk;
}

Status init_video_range_mp4(mpegInInfo& info) {
    if (init_video_stream(info) != kOk) return kFailed;
    const stream_table_entry* entry = selected_entry(info, StreamKind::video);
    if (!entry || entry->sample_count < 1) return host_of(info).fail("The video stream has no frames");
    VideoTimeline& timeline = video_of(info).timeline;
    info.frame_count = static_cast<uint32_t>(std::min<int64_t>(entry->sample_count, INT32_MAX));
    const std::optional<demux_stream_extent> extent = video_stream_extent(info);
    info.video_start_time = extent ? std::max<int64_t>(extent->start_time, 0) : 0;
    const std::optional<demux_frame_location> last = locate_video_frame(info, info.frame_count - 1, kNoTime);
    if (last && last->time >= info.video_start_time) {
        info.video_end_time = last->time;
    } else {
        // Without the last frame's own time, the stream's duration tells where it starts.
        info.video_end_time =
            info.video_start_time + truncated(entry->duration * kTicksPerSecond) - timeline.frame_duration;
    }
    timeline.scanned_pictures = 0;
    return kOk;
}

Status seek_frame_mp4(mpegInInfo& info, int32_t frame) {
    const std::optional<demux_frame_location> target = locate_video_frame(info, frame, kNoTime);
    const std::optional<LocatedStart> start = target ? with_avc_run_in(info, *target) : std::nullopt;
    if (!start) return host_of(info).fail("Unable to find frame %u", static_cast<unsigned>(frame));
    return decode_located_frame(info, SeekRequest{.position = start->frame}, start->location);
}

Status seek_video_time_mp4(mpegInInfo& info, int64_t time) { return seek_located_time(info, time); }

}  // namespace trovix
