// The split points of the splitter family, below its exported functions.
#pragma once

#include "instance/context/context.h"

namespace trovix {

/// Start and end of the group of pictures, or of the audio frame, that holds a time.
struct SplitPoints {
    int64_t start_time = 0;
    int64_t start_value = 0;
    int64_t end_time = 0;
    int64_t end_value = 0;
};

/// Hands the points out through the four pointers of the time split.
void write_split_points(const SplitPoints& points, uint64_t* start_time, uint64_t* start_value,
                        uint64_t* end_time, uint64_t* end_value);

/// Which stream a split looks at: the audio when it is asked for and there, or when there is no video.
bool split_on_audio(const mpegInInfo& info, bool audio_asked);

/// The frame shown at `time` (ticks from the video's start); `rounded` to the nearest frame, else the one
/// that has begun.
int32_t frame_for_split_time(const mpegInInfo& info, int64_t time, bool rounded);

/// The checks that the byte and time splits share after their own: an open file with a stream.
Status check_split_file(const mpegInInfo& info);

/// Hands the host's I/O handle to the demuxer of the stream that is split on.
void prepare_split_read(mpegInInfo& info, bool audio, void* io_handle);

/// The time of the key picture or audio frame at a byte, from the start of its stream. `mode` is the host's
/// audio argument, which the video search takes as its mode: 2 or more asks for the first timed picture from
/// the byte on rather than the key picture before it.
Status split_by_byte(mpegInInfo& info, int64_t byte, bool audio, uint32_t mode, int64_t& time);
/// The split points of a frame, or of the audio frame that holds a sample.
Status split_at_frame(mpegInInfo& info, int32_t frame, SplitPoints& points);
Status split_at_sample(mpegInInfo& info, int64_t sample, SplitPoints& points);

}  // namespace trovix
