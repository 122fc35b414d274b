// Stepping through the frames of MPEG audio, AC-3 and AAC in ADTS, whose frames begin with a sync word.
#include "audio/frames/audio_frames.h"

#include <algorithm>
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

/// AC-3 and E-AC-3: the frame is the access unit that its independent syncframe `first` begins, with the
/// dependent substreams and further programs that follow it, so that the decoder and pass-through get every
/// channel.
void take_eac3_access_unit(mpegInInfo& info, const FrameHeader& first) {
    AudioFrame& frame = audio_of(info).frame;
    stream_reader& reader = audio_reader_of(info);
    frame.unit_channels = first.channels;
    bool first_program = true;
    for (;;) {
        const ByteSpan ahead = reader.peek(size_t{frame.size} + kFrameHeaderBytes);
        FrameHeader next;
        if (ahead.size() < size_t{frame.size} + 4 ||
            !parse_frame_header(info, ahead.subspan(frame.size), next) || !continues_eac3_unit(first, next)) {
            return;
        }
        if (!next.dependent) first_program = false;
        if (next.dependent && first_program) frame.unit_channels += added_channels(first, next);
        frame.size += next.size;
    }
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
            frame.unit_channels = 0;
            // An AC-3 frame too: E-AC-3 substreams may extend it.
            if (info.audio_type == AUDIO_AC3 && !header.dependent) take_eac3_access_unit(info, header);
            frame.frame_position = reader.byte_position();
            // Without a packet layer, a frame is found again by its own position, or by that of the block
            // before it, which a cut there keeps with it.
            const int64_t prefix = frame_prefix_bytes(info);
            frame.frame_packet_position = has_packets(info)                ? reader.packet_position()
                                          : frame.frame_position >= prefix ? frame.frame_position - prefix
                                                                           : frame.frame_position;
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

/// Whether the bytes after the current frame (and the block before the next) begin another of the stream,
/// or the data ends there.
bool followed_by_frame(mpegInInfo& info) {
    const AudioFrame& frame = audio_of(info).frame;
    const size_t next_at = size_t{frame.size} + frame_prefix_bytes(info);
    const ByteSpan ahead = audio_reader_of(info).peek(next_at + kFrameHeaderBytes);
    if (ahead.size() < next_at + 4) return true;
    FrameHeader next;
    return parse_frame_header(info, ahead.subspan(next_at), next) && is_same_stream(info, next);
}

/// The bytes of an AMR frame of the storage format after its header byte, by frame type (3GPP TS 26.101
/// table 1a, TS 26.201 table 1a); the comfort noise and no-data types have few or none.
constexpr uint8_t kAmrNarrowBandBytes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 6, 5, 5, 0, 0, 0, 0};
constexpr uint8_t kAmrWideBandBytes[16] = {17, 23, 32, 36, 40, 46, 50, 58, 60, 5, 0, 0, 0, 0, 0, 0};
/// AMR codes 20 ms a frame.
constexpr uint32_t kAmrFramesPerSecond = 50;

/// The length of most of the stream's frames: MPEG audio's frames are of its mean length but for the
/// padding slot that its largest frame counts.
double frame_bytes_without_padding(const mpegInInfo& info) {
    if (is_mpeg_audio(info.audio_type)) return audio_of(info).stream.average_frame_bytes;
    return info.max_audio_frame_bytes;
}

/// AMR frames have no sync word: each begins with a header byte whose frame type gives its length.
Status get_next_audio_frame_amr(mpegInInfo& info) {
    if (const Status passed = pass_current_frame(info); passed != kOk) return passed;
    stream_reader& reader = audio_reader_of(info);
    const ByteSpan header = reader.peek(1);
    if (header.empty()) return reader.error ? kFailed : kEnd;
    const uint8_t type = header[0] >> 3 & 0x0F;
    const bool wide = info.sample_rate > 8000;
    AudioFrame& frame = audio_of(info).frame;
    frame.size = 1u + (wide ? kAmrWideBandBytes[type] : kAmrNarrowBandBytes[type]);
    frame.samples = info.samples_per_frame;
    frame.frame_position = reader.byte_position();
    frame.frame_packet_position = has_packets(info) ? reader.packet_position() : frame.frame_position;
    if (has_packets(info)) frame.audio_frame_time = own_time_of_frame(info);
    return kOk;
}

}  // namespace

Status init_audio_amr(mpegInInfo& info, const audio_details& details) {
    info.channels = std::max<uint32_t>(details.channels, 1);
    info.sample_rate = details.sample_rate;
    info.bits_per_sample = 16;
    info.stereo = info.channels > 1 ? 1 : 0;
    info.audio_layer = AUDIO_AMR;
    info.bytes_per_sample_frame = info.bits_per_sample / 8 * info.channels;
    info.samples_per_frame = static_cast<int32_t>(info.sample_rate / kAmrFramesPerSecond);
    info.max_audio_frame_bytes = static_cast<uint32_t>(info.samples_per_frame) * info.bytes_per_sample_frame;
    info.audio_bit_rate = details.bytes_per_second * 8 / 1000;
    stream_function_table& functions = info.context->functions;
    functions.get_next_audio_frame = get_next_audio_frame_amr;
    functions.skip_audio_frame = skip_audio_frame_synced;
    if (const Status found = get_next_audio_frame_amr(info); found != kOk) return found;
    const ByteSpan first = audio_reader_of(info).peek(sizeof info.audio_header_bytes);
    info.audio_header_size = static_cast<uint32_t>(std::min<size_t>(first.size(), 8));
    std::copy_n(first.begin(), info.audio_header_size, info.audio_header_bytes);
    return kOk;
}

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
                // The stream's own start: sample 0 may lie after it when the audio leads the video.
                frame.audio_frame_time = stream.first_audio_frame_time >= 0
                                             ? stream.first_audio_frame_time
                                             : static_cast<double>(info.audio_start_time);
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
    if (const uint32_t prefix = frame_prefix_bytes(info); prefix != 0) {
        // Frames of one size, each with its block: the frame's number is that of the whole steps before it.
        const int64_t step = int64_t{info.max_audio_frame_bytes} + prefix;
        const int64_t whole_steps = frame.frame_position / step;
        frame.audio_frame_time = static_cast<double>(whole_steps) * stream.ticks_per_audio_frame;
    } else if (info.sample_rate == 44100 && stream.average_frame_bytes > 0) {
        frame.audio_frame_time =
            static_cast<double>(rounded(offset / stream.average_frame_bytes)) * stream.ticks_per_audio_frame;
    } else if (const double bytes = frame_bytes_without_padding(info); bytes > 0) {
        frame.audio_frame_time = offset / bytes * stream.ticks_per_audio_frame;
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
        // A DTS frame is taken as found: no header check here tells its successor.
        if (info.audio_type == AUDIO_DTS || followed_by_frame(info)) return kOk;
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
