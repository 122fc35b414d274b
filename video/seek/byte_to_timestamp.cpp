// The splitter's byte seeks: the time of the picture that holds a byte position, and of the key picture at or
// before it from which it is decoded.
#include "video/seek/seek_plan.h"
#include "video/video_state.h"

namespace trovix {
namespace {

constexpr int64_t kDefaultScanStep = 0x300000;

Status not_found(mpegInInfo& info, int64_t byte) {
    return host_of(info).fail("Unable to find timestamp for byte 0x%08X%08X", unsigned(uint64_t(byte) >> 32),
                              unsigned(uint64_t(byte) & 0xFFFFFFFF));
}

}  // namespace

Status byte_to_timestamp(mpegInInfo& info, int64_t byte, uint32_t mode) {
    VideoState& video = video_of(info);
    const VideoTimeline& timeline = video.timeline;
    Playback& playback = video.playback;
    PictureScan& scan = video.scan;
    stream_reader& reader = video_reader_of(info);
    if (byte > timeline.video_end_byte) {
        host_of(info).fail("Seek position is past the end of the file");
        return kEnd;
    }
    reader.error = false;
    const int32_t configured = info.context->options.scan_step_bytes;
    const int64_t step = configured > 0 ? configured : kDefaultScanStep;
    int64_t position = std::clamp(byte, timeline.video_start_byte,
                                  std::max(timeline.video_start_byte, timeline.video_end_byte - step));
    const bool one_picture = mode >= 2;
    for (;;) {
        scan.picture_clock = kNoTime;
        scan.gop_time = kNoTime;
        reader.seek_stream_reader(position);
        // The last timed key picture at or before the byte, and the timed picture that holds the byte: the
        // last one that starts at or before it.
        std::optional<SeekPoint> key;
        std::optional<SeekPoint> holding;
        while (next_picture_with_time(info) == kOk) {
            const int64_t clock = scan.picture_clock;
            if (clock < 0) continue;
            const SeekPoint picture{
                .time = clock, .position = scan.picture_packet_position, .published_time = scan.gop_time};
            if (one_picture) {
                playback.target_time = clock;
                info.published_target_time = scan.gop_time;
                playback.key_time = clock;
                playback.key_position = picture.position;
                info.published_key_time = scan.gop_time;
                return kOk;
            }
            const bool is_key = info.picture_type == PICTURE_I && scan.key_frame;
            if (picture.position > byte) {
                // A byte in front of the first key picture of the video is split there.
                const bool first_key_ahead = !key && position <= timeline.video_start_byte;
                if (first_key_ahead && !is_key) continue;
                if (first_key_ahead) key = holding = picture;
                break;
            }
            holding = picture;
            if (is_key) key = picture;
        }
        // The walk must pass the byte from a key picture before it, unless the data ends first.
        const bool passed = !reader.error && (scan.picture_packet_position > byte || reader.end_of_stream);
        if (key && holding && passed) {
            playback.target_time = holding->time;
            info.published_target_time = holding->published_time;
            playback.key_time = key->time;
            playback.key_position = key->position;
            info.published_key_time = key->published_time;
            reader.seek_stream_reader(key->position);
            return kOk;
        }
        if (position <= timeline.video_start_byte) return not_found(info, byte);
        position = std::max(timeline.video_start_byte, position - step / 4);
    }
}

}  // namespace trovix
