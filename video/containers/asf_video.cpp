// The video of ASF and WMV files: set up from the container's stream record, counted from its length, and
// positioned by time. The demuxer stands on the object presented at the time asked, key frame or not, so a
// seek steps back frame by frame to a key frame and decodes on to the frame asked for.
#include <cmath>

#include "instance/context/stream_tables.h"
#include "video/containers/container_video.h"
#include "video/headers/picture_header.h"
#include "video/seek/frame_access.h"
#include "video/seek/seek_plan.h"
#include "video/setup/video_setup.h"
#include "video/video_state.h"

namespace trovix {
namespace {

/// The container states frame periods in units of 100 ns.
constexpr double kUnitsPerSecond = 10'000'000.0;

/// The time at which frame `frame` is shown. The demuxer stands on the frame nearest to a time, so that the
/// times of ASF, which are in milliseconds, find their frames.
int64_t frame_time_of(const mpegInInfo& info, int64_t frame) {
    return info.video_start_time + frame * video_of(info).timeline.frame_duration;
}

struct Landing {
    int64_t time = kNoTime;  ///< Of the object found.
    int64_t position = 0;    ///< Where a seek finds it again.
    bool key = false;
};

/// Stands the reader on the object shown at `time`.
bool land(mpegInInfo& info, int64_t time, Landing& landing) {
    stream_reader& reader = video_reader_of(info);
    if (!reader.seek_stream_reader(std::max<int64_t>(time, 0))) return false;
    const demux_packet& packet = reader.packet();
    landing = {.time = packet.time,
               .position = packet.packet_position,
               .key = (packet.flags & PACKET_KEY_FRAME) != 0};
    return true;
}

/// Finds the key frame at or before the frame shown at `time` and decodes from it to that frame.
Status seek_asf(mpegInInfo& info, int64_t time) {
    VideoTimeline& timeline = video_of(info).timeline;
    const int64_t duration = timeline.frame_duration;
    if (duration <= 0) return kFailed;
    Landing target;
    if (!land(info, time, target)) return kFailed;
    Landing key = target;
    for (int64_t at = time; !key.key;) {
        at -= duration;
        if (at < info.video_start_time - duration / 2 || !land(info, at, key)) return kFailed;
    }
    SeekPlan plan;
    plan.key = {.time = key.time, .position = key.position, .published_time = key.time};
    plan.target = {.time = target.time, .position = target.position, .published_time = target.time};
    const double frames = static_cast<double>(target.time - key.time) / static_cast<double>(duration);
    plan.request.count = std::max<int32_t>(static_cast<int32_t>(std::floor(frames + 0.5)), 0) + 1;
    plan.request.wanted = kAnyPicture;
    return finish_seek(info, plan);
}

}  // namespace

Status init_video_asf(mpegInInfo& info) {
    const Host& host = host_of(info);
    const stream_table_entry* entry = selected_entry(info, StreamKind::video);
    if (!entry) return kFailed;
    info.sequence_found = 1;
    switch (entry->stream_type) {
        case STREAM_MPEG4_VIDEO: set_video_codec(info, VideoCodec::mpeg4); break;
        case STREAM_VC1: set_video_codec(info, VideoCodec::vc1); break;
        default: return host.fail("This kind of video in ASF files cannot be read");
    }
    const video_details& details = entry->video;
    if (details.frame_period <= 0) return host.fail("The ASF file states no frame duration for its video");
    stream_reader& reader = video_reader_of(info);
    if (!reader.seek_stream_reader(0, true)) return host.fail("Unable to find frame %d", 0);
    info.frame_rate = kUnitsPerSecond / static_cast<double>(details.frame_period);
    info.video_frame_rate_code = frame_rate_code(info.frame_rate);
    info.width = details.width;
    info.height = details.height;
    info.video_bit_rate = details.bit_rate;
    info.container_aspect_x = details.aspect_x;
    info.container_aspect_y = details.aspect_y;
    info.container_display_width = entry->display_width;
    info.container_display_height = entry->display_height;
    info.container_frame_rate = info.frame_rate;
    info.delivered_frame_rate = info.frame_rate;
    info.progressive_frame = 1;
    set_frame_durations(info);
    return kOk;
}

Status init_video_range_asf(mpegInInfo& info) {
    const stream_table_entry* entry = selected_entry(info, StreamKind::video);
    if (!entry || info.frame_rate <= 0) return kFailed;
    const int64_t frames = entry->sample_count > 0 ? entry->sample_count
                                                   : static_cast<int64_t>(entry->duration * info.frame_rate);
    info.frame_count = static_cast<uint32_t>(std::clamp<int64_t>(frames, 0, INT32_MAX));
    if (info.frame_count == 0) return host_of(info).fail("The ASF file has no video frames");
    stream_reader& reader = video_reader_of(info);
    if (!reader.seek_stream_reader(0, true)) return kFailed;
    info.video_start_time = std::max<int64_t>(int64_t{reader.packet().time}, 0);
    info.video_end_time =
        info.video_start_time +
        static_cast<int64_t>(std::ceil(double(info.frame_count) / info.frame_rate * kTicksPerSecond));
    return kOk;
}

Status seek_frame_asf(mpegInInfo& info, int32_t frame) { return seek_asf(info, frame_time_of(info, frame)); }

Status seek_video_time_asf(mpegInInfo& info, int64_t time) {
    const int64_t duration = video_of(info).timeline.frame_duration;
    if (duration <= 0 || info.frame_count == 0) return kFailed;
    // The frame shown at that time.
    const auto frame =
        static_cast<int64_t>(std::floor(double(time - info.video_start_time) / double(duration)));
    return seek_frame(info,
                      static_cast<int32_t>(std::clamp<int64_t>(frame, 0, int64_t{info.frame_count} - 1)));
}

}  // namespace trovix
