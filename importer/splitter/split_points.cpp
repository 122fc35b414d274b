/*
 * Finds where a stream can be split by seeking the open instance and reading back where the seek
 * landed. A caller runs check_split_file, picks the stream with split_on_audio and hands over the
 * I/O handle with prepare_split_read before one of the split functions seeks. The seeks work on
 * the instance's own playback or audio state, so a split also moves its position. Times are handed
 * back relative to the start time of the stream that was searched.
 */
#include "importer/splitter/split_points.h"

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "video/seek/frame_access.h"
#include "video/video_state.h"

namespace trovix {

// The pointers must not be null; mpegSplitSeekTime checks them first. A negative time keeps its
// bits: -1 goes out as 2^64 - 1 and reads as -1 again when cast to int64_t.
void write_split_points(const SplitPoints& points, uint64_t* start_time, uint64_t* start_value,
                        uint64_t* end_time, uint64_t* end_value) {
    *start_time = static_cast<uint64_t>(points.start_time);
    *start_value = static_cast<uint64_t>(points.start_value);
    *end_time = static_cast<uint64_t>(points.end_time);
    *end_value = static_cast<uint64_t>(points.end_value);
}

// Audio that is asked for but absent falls back to the video without an error.
bool split_on_audio(const mpegInInfo& info, bool audio_asked) {
    return info.audio_present && (audio_asked || !info.video_present);
}

int32_t frame_for_split_time(const mpegInInfo& info, int64_t time, bool rounded) {
    if (video_of(info).timeline.frame_duration <= 0) return 0;
    // The seeks' inverse of frame_time, which is exact under pulldown too, takes the time of the stream.
    const int64_t stream_time = info.video_start_time + time;
    // With frames of 1080000 ticks (25 a second), 1000000 ticks after the start gives frame 1 when
    // rounded, else frame 0.
    return rounded ? frame_at_time(info, stream_time) : frame_begun_at(info, stream_time);
}

Status check_split_file(const mpegInInfo& info) {
    const Host& host = host_of(info);
    if (!info.file_open) return host.fail("An MPEG file is not open");
    if (!info.video_present && !info.audio_present)
        return host.fail("No audio or video streams available for searching");
    return kOk;
}

void prepare_split_read(mpegInInfo& info, bool audio, void* io_handle) {
    mpegInContext& context = *info.context;
    context.options.io_handle = io_handle;
    stream_reader& reader = audio ? context.readers.audio : context.readers.video;
    // The handle is kept in the options in any case, but the demuxer is told only when the chosen
    // reader is open, since it is addressed by that reader's link.
    if (context.demuxer && reader.is_open()) context.demuxer->set_first_split_read(reader.link, io_handle);
}

Status split_by_byte(mpegInInfo& info, int64_t byte, bool audio, uint32_t mode, int64_t& time) {
    if (audio) {
        if (seek_audio_byte(info, byte) != kOk) return kFailed;
        // The target time is a double; the start is subtracted before the fraction is cut.
        time = truncated<int64_t>(audio_of(info).seek_target_time - double(info.audio_start_time));
        return kOk;
    }
    if (byte_to_timestamp(info, byte, mode) != kOk) return kFailed;
    time = video_of(info).playback.key_time - info.video_start_time;
    return kOk;
}

Status split_at_frame(mpegInInfo& info, int32_t frame, SplitPoints& points) {
    // A frame past the end becomes the last one: 500 of 300 gives 299. A negative frame, or any
    // frame while the count is 0, goes to seek_frame unchanged.
    if (frame >= 0 && info.frame_count > 0) frame = std::min<int32_t>(frame, int32_t(info.frame_count) - 1);
    const Status sought = seek_frame(info, frame);
    if (sought != kOk) return sought;
    const Playback& playback = video_of(info).playback;
    points = {.start_time = playback.key_time - info.video_start_time,
              .start_value = playback.key_position,
              .end_time = playback.target_time - info.video_start_time,
              .end_value = playback.target_position};
    return kOk;
}

Status split_at_sample(mpegInInfo& info, int64_t sample, SplitPoints& points) {
    if (SeekSamples(info, nullptr, sample, 0) < 0) return kFailed;
    const AudioState& audio = audio_of(info);
    const int64_t time = truncated<int64_t>(audio.seek_target_time - double(info.audio_start_time));
    // Start and end are the same point, unlike for video, where the key picture and the target
    // differ.
    points = {.start_time = time,
              .start_value = audio.seek_position,
              .end_time = time,
              .end_value = audio.seek_position};
    return kOk;
}

}  // namespace trovix
