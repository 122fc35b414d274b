// Stepping through the frames of MPEG audio, AC-3 and AAC in ADTS, whose frames begin with a sync word.
#include "audio/frames/audio_frames.h"

#include <cmath>

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "audio/frames/frame_header.h"

namespace trovix {
namespace {

/// Passes over the frame that the reader stands on, when it has not been taken. kEnd when it is cut short.
Status pass_current_frame(mpegInInfo& info) {
    AudioFrame& frame = audio_of(info).frame;
    const uint32_t size = std::exchange(frame.size, 0);
    if (size == 0) return kOk;
    stream_reader& reader = audio_reader_of(info);
    if (reader.skip_bytes(size) < size) return reader.error ? kFailed : kEnd;
    return kOk;
}

/// The time stamp of the chunk that holds the frame's first byte, unless an earlier frame took it.
double own_time_of_frame(mpegInInfo& info) {
    AudioFrame& frame = audio_of(info).frame;
    stream_reader& reader = audio_reader_of(info);
    if (reader.packet().time < 0 || reader.chunk_serial() == frame.timed_chunk) return kNoTime;
    frame.timed_chunk = reader.chunk_serial();
    return static_cast<double>(reader.packet().time);
}

}  // namespace

Status find_audio_frame(mpegInInfo& info, const std::function<bool(const FrameHeader&)>& accept) {
    if (const Status passed = pass_current_frame(info); passed != kOk) return passed;
    stream_reader& reader = audio_reader_of(info);
    AudioFrame& frame = audio_of(info).frame;
    const SyncPattern sync = sync_pattern_of(info);
    for (;;) {
        if (reader.next_start_code(sync.mask, sync.value) == 0) return reader.error ? kFailed : kEnd;
        FrameHeader header;
        if (parse_frame_header(info, reader.peek(kFrameHeaderBytes), header) && accept(header)) {
            frame.size = header.size;
            frame.samples = header.samples;
            frame.frame_position = reader.byte_position();
            // Without a packet layer, a frame is found again by its own position.
            frame.frame_packet_position = has_packets(info) ? reader.packet_position() : frame.frame_position;
            if (has_packets(info)) frame.audio_frame_time = own_time_of_frame(info);
            return kOk;
        }
        reader.skip_bytes(1);
    }
}

namespace {

Status get_next_audio_frame_synced(mpegInInfo& info) {
    return find_audio_frame(info, [&](const FrameHeader& header) { return is_stepped_frame(info, header); });
}

Status skip_audio_frame_synced(mpegInInfo& info) { return pass_current_frame(info); }

/// Whether the bytes after the current frame begin another of the stream, or the data ends there.
bool followed_by_frame(mpegInInfo& info) {
    const AudioFrame& frame = audio_of(info).frame;
    const ByteSpan ahead = audio_reader_of(info).peek(size_t{frame.size} + kFrameHeaderBytes);
    if (ahead.size() < size_t{frame.size} + 4) return true;
    FrameHeader next;
    return parse_frame_header(info, ahead.subspan(frame.size), next) && is_same_stream(info, next);
}

}  // namespace

void install_synced_frame_functions(mpegInInfo& info) {
    stream_function_table& functions = info.context->functions;
    functions.get_next_audio_frame = get_next_audio_frame_synced;
    functions.skip_audio_frame = skip_audio_frame_synced;
}

void set_audio_durations(mpegInInfo& info) {
    AudioDescription& stream = audio_of(info).stream;
    stream.ticks_per_sample = info.sample_rate ? static_cast<double>(kTicksPerSecond) / info.sample_rate : 0;
    stream.ticks_per_audio_frame = info.samples_per_frame * stream.ticks_per_sample;
}

Status get_next_audio_frame_timed(mpegInInfo& info) {
    AudioState& audio = audio_of(info);
    AudioFrame& frame = audio.frame;
    const AudioDescription& stream = audio.stream;
    const double previous = frame.audio_frame_time;
    if (const Status found = info.context->functions.get_next_audio_frame(info); found != kOk) return found;
    if (has_packets(info)) {
        if (frame.audio_frame_time < 0) {
            if (previous >= 0) {
                frame.audio_frame_time = previous + stream.ticks_per_audio_frame;
            } else if (frame.frame_position == stream.first_audio_frame_position) {
                frame.audio_frame_time = static_cast<double>(info.audio_start_time);
            }
        } else if (frame.audio_frame_time == previous) {
            frame.audio_frame_time = previous + stream.ticks_per_audio_frame;
        }
        return kOk;
    }
    if (previous >= 0) {
        frame.audio_frame_time = previous + stream.ticks_per_audio_frame;
        return kOk;
    }
    // After a seek in an elementary stream: the time is that of the frame's place in a stream of frames of
    // one size, or at 44.1 kHz of the average size.
    const double offset = static_cast<double>(frame.frame_position - stream.audio_start_byte);
    if (info.audio_type == AUDIO_AC3 && info.ac3_frame_prefix) {
        frame.audio_frame_time =
            std::floor(static_cast<double>(frame.frame_position) / (info.max_audio_frame_bytes + 16.0)) *
            stream.ticks_per_audio_frame;
    } else if (info.sample_rate == 44100 && stream.average_frame_bytes > 0) {
        frame.audio_frame_time =
            static_cast<double>(rounded(offset / stream.average_frame_bytes)) * stream.ticks_per_audio_frame;
    } else if (info.max_audio_frame_bytes > 0) {
        frame.audio_frame_time = offset / info.max_audio_frame_bytes * stream.ticks_per_audio_frame;
    }
    return kOk;
}

Status sync_audio_at_byte(mpegInInfo& info, int64_t byte) {
    AudioState& audio = audio_of(info);
    stream_reader& reader = audio_reader_of(info);
    audio.frame = AudioFrame{};
    if (!reader.seek_stream_reader(byte)) return reader.error ? kFailed : kEnd;
    for (;;) {
        const uint64_t timed_chunk = audio.frame.timed_chunk;
        const double time = audio.frame.audio_frame_time;
        if (const Status found = get_next_audio_frame_timed(info); found != kOk) return found;
        if (followed_by_frame(info)) return kOk;
        // A sync word inside a frame: its time stamp, if it took one, is the next frame's.
        audio.frame.size = 0;
        audio.frame.timed_chunk = timed_chunk;
        audio.frame.audio_frame_time = time;
        reader.skip_bytes(1);
    }
}

Status get_next_audio_frame_mp2(mpegInInfo& info, CodedFrame& coded) {
    AudioState& audio = audio_of(info);
    AudioFrame& frame = audio.frame;
    if (frame.size == 0) {
        if (const Status found = get_next_audio_frame_timed(info); found != kOk) return found;
    }
    const uint32_t size = std::exchange(frame.size, 0);
    if (!coded.buffer.grow(info.context->host, size)) {
        return info.context->host.fail("Unable to change audio frame size from %d to %d",
                                       static_cast<int>(coded.buffer.size()), static_cast<int>(size));
    }
    stream_reader& reader = audio_reader_of(info);
    coded.size = static_cast<uint32_t>(reader.read_bytes(coded.buffer.span().first(size)));
    coded.pts = frame.audio_frame_time >= 0 ? truncated(frame.audio_frame_time) : kNoTime;
    if (coded.size < size) return reader.error ? kFailed : kEnd;
    return kOk;
}

}  // namespace trovix
