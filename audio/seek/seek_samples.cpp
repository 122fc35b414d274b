// The host's road to samples: the next samples, and the seek by sample that positions the reader on the
// frame that holds a sample.
#include <cmath>
#include <cstring>

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "audio/containers/container_audio.h"
#include "audio/frames/audio_frames.h"
#include "audio/parsing/parsed_audio.h"
#include "audio/pcm/pcm_access.h"
#include "audio/seek/seek_steps.h"

namespace trovix {
namespace {

/// Layer III may take its bits from frames before; a second of them is enough for the bit reservoir.
constexpr int64_t kLayer3PrerollTicks = kTicksPerSecond;
/// AMR frames decoded before the one sought: 200 ms, after which the decoder's state is within a few steps of
/// what a decode from the start reaches.
constexpr int64_t kAmrPrerollFrames = 10;

unsigned high_half(int64_t value) { return static_cast<unsigned>(static_cast<uint64_t>(value) >> 32); }
unsigned low_half(int64_t value) { return static_cast<unsigned>(static_cast<uint64_t>(value) & 0xFFFFFFFF); }

int32_t fail_samples(const mpegInInfo& info, const char* text) {
    info.context->host.fail("%s", text);
    return kSamplesFailed;
}

int32_t report_beyond_total(const mpegInInfo& info, int64_t sample) {
    info.context->host.fail(
        "Requested sample (0x%08X%08X) is greater then the total number of samples (0x%08X%08X)",
        high_half(sample), low_half(sample), high_half(info.total_samples), low_half(info.total_samples));
    return kSamplesFailed;
}

/// The time of the stream's first frame, which may lie before sample 0.
double first_frame_time(const mpegInInfo& info) {
    const AudioDescription& stream = audio_of(info).stream;
    return static_cast<double>(info.audio_start_time) - stream.audio_sample_offset * stream.ticks_per_sample;
}

/// A frame's time where the frames follow one another from the first: a time stamp of a 90 kHz clock is
/// rounded, and lies up to a tick of it off the frame's first sample (half a sample at 48 kHz), which would
/// shift the samples dropped after a seek by one. A frame further off follows a gap and keeps its time.
double on_frame_grid(const mpegInInfo& info, double time) {
    constexpr double kStampRounding = 2.0 * kTicksPerSecond / 90000;
    const AudioDescription& stream = audio_of(info).stream;
    if (stream.ticks_per_audio_frame <= 0) return time;
    const double first = first_frame_time(info);
    const double grid =
        first + std::round((time - first) / stream.ticks_per_audio_frame) * stream.ticks_per_audio_frame;
    return std::abs(grid - time) <= kStampRounding ? grid : time;
}

/// Puts the reader on the latest frame that starts at or before `time`, by an estimate of its byte and
/// stepping back from there. Answers the frame's time, or -1 with a message.
double find_frame_by_estimate(mpegInInfo& info, int64_t sample, double time) {
    AudioState& audio = audio_of(info);
    AudioFrame& frame = audio.frame;
    const double frame_ticks = audio.stream.ticks_per_audio_frame;
    const int64_t estimate =
        estimate_sample_position(info, std::max<int64_t>(sample - info.samples_per_frame, 0));
    if (estimate < 0) {
        info.context->host.fail("SeekSamples(), file pos <= 0");
        return kNoTime;
    }
    const bool found = back_off_until(info, estimate, [&](int64_t position) {
        if (sync_audio_at_byte(info, position) != kOk) return false;
        while (frame.audio_frame_time < 0) {
            if (get_next_audio_frame_timed(info) != kOk) return false;
        }
        return frame.audio_frame_time <= time;
    });
    if (!found) {
        info.context->host.fail("Could not get an audio frame");
        return kNoTime;
    }
    int64_t previous_packet = -1;
    int64_t previous_frame = -1;
    while (time >= frame.audio_frame_time + frame_ticks) {
        previous_packet = frame.frame_packet_position;
        previous_frame = frame.frame_position;
        if (get_next_audio_frame_timed(info) != kOk) {
            info.context->host.fail("Could not find the next audio header 1");
            return kNoTime;
        }
    }
    // After a gap in the time stamps the frame reached begins after the time: the decoder starts at the one
    // before the gap, as reading in order has it decode that frame before the first one after the gap.
    if (frame.audio_frame_time > time && previous_frame >= 0) {
        bool before_gap = sync_audio_at_byte(info, previous_packet) == kOk;
        while (before_gap && frame.frame_position < previous_frame)
            before_gap = get_next_audio_frame_timed(info) == kOk;
        if (!before_gap || frame.frame_position != previous_frame || frame.audio_frame_time < 0) {
            info.context->host.fail("Could not find the next audio header 1");
            return kNoTime;
        }
    }
    return frame.audio_frame_time;
}

/// Puts the reader on the frame of an audio index entry: the given frame of those that begin in its packet.
/// False, with a message, when it is not there.
bool find_frame_by_index(mpegInInfo& info, int64_t number) {
    mpegInContext& context = *info.context;
    const AudioFrame& frame = audio_of(info).frame;
    audio_index_entry entry;
    if (number > INT32_MAX ||
        context.functions.get_audio_index_entry(info, static_cast<int32_t>(number), entry) != kOk) {
        context.host.fail("Could not get audio index %d, accurate", static_cast<int>(number));
        return false;
    }
    const auto packet = static_cast<int64_t>(entry.packet_position);
    bool found = sync_audio_at_byte(info, packet) == kOk;
    // A demuxer may start a little before the packet; frames of packets before it are passed over.
    while (found && frame.frame_packet_position < packet) found = get_next_audio_frame_timed(info) == kOk;
    for (uint32_t in_packet = 1; found && in_packet < entry.frame_in_packet; ++in_packet) {
        found = get_next_audio_frame_timed(info) == kOk;
    }
    if (!found || frame.frame_packet_position != packet) {
        context.host.fail("Could not find the next audio header, accurate");
        return false;
    }
    return true;
}

/// Positions coded audio of a multiplex or an elementary stream on a sample and delivers from there. In
/// index mode the frame is that of the sample's entry, and the samples to drop follow from the numbers;
/// otherwise the frame is searched for by time.
int32_t seek_coded_sample(mpegInInfo& info, uint8_t* destination, int64_t sample, int32_t count) {
    const AudioDescription& stream = audio_of(info).stream;
    const double target = time_of_sample(info, sample);
    const int32_t preroll = audio_preroll_frames(info, target);
    int64_t offset = 0;
    if (info.context->options.index_mode && info.samples_per_frame > 0) {
        const int64_t in_stream = sample + stream.audio_sample_offset;
        const int64_t number = in_stream / info.samples_per_frame;
        const int64_t before = std::min<int64_t>(preroll, number);
        if (!find_frame_by_index(info, number - before)) return kSamplesFailed;
        offset = in_stream % info.samples_per_frame + before * info.samples_per_frame;
    } else {
        const double frame_time =
            find_frame_by_estimate(info, sample, target - preroll * stream.ticks_per_audio_frame);
        if (frame_time < 0) return kSamplesFailed;
        offset = truncated((target - on_frame_grid(info, frame_time)) / stream.ticks_per_sample + 0.5);
    }
    AudioState& audio = audio_of(info);
    audio.seek_target_time = target;
    audio.seek_position = audio.frame.frame_packet_position;
    if (info.context->options.splitter_instance()) return 0;
    if (offset < 0) return fail_samples(info, "Sample offset is < 0");
    return deliver_from_frame(info, destination, offset, count);
}

/// DTS, which is passed through in whole frames: the seek lands on the start of the frame that holds the
/// sample, and the frames before it have been passed over. Frames are counted from the first of the audio
/// index in index mode (which begins near the video), else from the stream's first; the samples of the
/// stream that precede sample 0 (audio that starts before the video) are counted in. In a multiplex the frame
/// before the one sought is found as any coded frame is, by its index entry or by an estimate of its byte and
/// its time, so that a seek reads a few frames rather than the stream up to the sample. An elementary stream
/// has neither packets nor times: its index entries name each frame's byte. DTS may vary its frames' sizes,
/// and only reading every frame tells that it does not, so such a stream cannot be measured by its length and
/// is indexed at the open in scan mode too; without an index the frames are counted from the first.
int32_t seek_dts_frame(mpegInInfo& info, uint8_t* destination, int64_t sample, int32_t count) {
    mpegInContext& context = *info.context;
    const AudioDescription& stream = audio_of(info).stream;
    if (info.samples_per_frame <= 0) return fail_samples(info, "Could not get an audio frame");
    const int64_t in_stream = std::max<int64_t>(sample + stream.audio_sample_offset, 0);
    const int64_t frame = in_stream / info.samples_per_frame;
    const int64_t first_sample = frame * info.samples_per_frame - stream.audio_sample_offset;
    const bool indexed = context.options.index_mode && context.functions.get_audio_index_entry &&
                         context.audio_index.count > 0;
    bool found = false;
    if (!has_packets(info) && frame > 0 && indexed) {
        // The entry of an elementary stream's frame is the frame's own byte.
        audio_index_entry entry{};
        if (frame > INT32_MAX ||
            context.functions.get_audio_index_entry(info, static_cast<int32_t>(frame), entry) != kOk) {
            context.host.fail("Could not get audio index %d, accurate", static_cast<int>(frame));
            return kSamplesFailed;
        }
        if (!dts_frame_at(info, static_cast<int64_t>(entry.packet_position)))
            return fail_samples(info, "Could not find the next audio header 1");
        found = true;
    } else if (frame == 0 || !has_packets(info)) {
        // From the stream's (or the index's) first frame.
        audio_index_entry first{};
        int64_t byte = stream.audio_start_byte;
        int64_t before_first = 0;
        if (indexed && context.functions.get_audio_index_entry(info, 0, first) == kOk) {
            byte = first.packet_position;
            before_first = first.frame_in_packet > 0 ? first.frame_in_packet - 1 : 0;
        }
        found = audio_reader_of(info).seek_stream_reader(byte);
        audio_of(info).frame = AudioFrame{};
        if (!has_packets(info)) before_first += frame;
        for (int64_t passed = 0; found && passed < before_first; ++passed)
            found = context.functions.get_next_audio_frame(info) == kOk;
        if (!found) return fail_samples(info, "Could not find the next audio header 1");
    } else if (indexed) {
        found = find_frame_by_index(info, frame - 1);
    } else {
        // The middle of the frame before, so that a time stamp a little off the frames' grid finds it.
        const double before = time_of_sample(info, first_sample) - stream.ticks_per_audio_frame / 2;
        found = find_frame_by_estimate(info, std::max<int64_t>(first_sample - info.samples_per_frame, 0),
                                       before) >= 0;
    }
    // The searches have told why they found nothing.
    if (!found) return kSamplesFailed;
    info.current_sample = first_sample;
    if (count < 1 || !destination) return 0;
    return context.functions.get_next_audio_samples(info, destination, count);
}

/// AAC with spectral band replication: a restarted decoder applies SBR once it has met an SBR header (the
/// samples until then were measured at open), and the SBR of a frame builds on that of the frames before it
/// (envelopes coded as differences in time, the filter banks' history, the noise and sine sequences). From
/// a second of frames before the sample on, a decode gives what reading in order gives.
int64_t sbr_settling_frames(const mpegInInfo& info) {
    const int64_t per_frame = std::max(info.samples_per_frame, 1);
    const int64_t start_up = std::max(audio_of(info).stream.sbr_start_samples, 0);
    return (int64_t{info.sample_rate} + start_up + per_frame - 1) / per_frame;
}

}  // namespace

double time_of_sample(const mpegInInfo& info, int64_t sample) {
    return static_cast<double>(sample) * audio_of(info).stream.ticks_per_sample +
           static_cast<double>(info.audio_start_time);
}

int64_t estimate_sample_position(const mpegInInfo& info, int64_t sample) {
    const AudioDescription& stream = audio_of(info).stream;
    if (info.open_ended || info.total_samples <= 0) return stream.audio_start_byte;
    const double share = static_cast<double>(sample) / static_cast<double>(info.total_samples);
    return stream.audio_start_byte +
           truncated(static_cast<double>(stream.audio_end_byte - stream.audio_start_byte) * share);
}

bool back_off_until(const mpegInInfo& info, int64_t position, const std::function<bool(int64_t)>& usable) {
    const AudioDescription& stream = audio_of(info).stream;
    const int64_t step = std::max<int64_t>(info.context->options.scan_step_bytes, 1);
    for (position = std::max(position, stream.audio_start_byte);; position -= step) {
        position = std::max(position, stream.audio_start_byte);
        if (usable(position)) return true;
        if (position == stream.audio_start_byte) return false;
    }
}

int64_t audio_preroll_wanted(const mpegInInfo& info) {
    const AudioDescription& stream = audio_of(info).stream;
    // A splitter only positions: its split point is the frame that holds the time, which nothing decodes.
    if (stream.ticks_per_audio_frame <= 0 || info.context->options.splitter_instance()) return 0;
    // Every coded format here overlaps its frames, so one frame before is decoded for the first one's start.
    int64_t wanted = 1;
    // The speech decoder's predictors settle within some frames.
    if (info.audio_type == AUDIO_AMR) wanted = kAmrPrerollFrames;
    if (info.audio_type == AUDIO_MPEG_LAYER3) {
        wanted = std::max<int64_t>(truncated(kLayer3PrerollTicks / stream.ticks_per_audio_frame), 1);
    }
    if (is_aac(info.audio_type) && stream.sbr_result != AAC_SBR_NONE) wanted = sbr_settling_frames(info);
    return wanted;
}

int32_t audio_preroll_frames(const mpegInInfo& info, double target) {
    const AudioDescription& stream = audio_of(info).stream;
    const int64_t wanted = audio_preroll_wanted(info);
    if (wanted == 0) return 0;
    const int64_t available =
        truncated(std::floor((target - first_frame_time(info)) / stream.ticks_per_audio_frame));
    return static_cast<int32_t>(std::clamp<int64_t>(available, 0, wanted));
}

int32_t deliver_from_frame(mpegInInfo& info, uint8_t* destination, int64_t drop, int32_t count) {
    if (drop > INT32_MAX) return fail_samples(info, "Sample offset is too large");
    return info.context->functions.decode_first_audio_frame(info, destination, static_cast<int32_t>(drop),
                                                            count);
}

namespace {

/// SR mode: the samples before the audio's start are silence. Delivers those of the request that lie there
/// and the rest from the audio's start; answers -1 or the samples delivered.
int32_t deliver_leading_silence(mpegInInfo& info, uint8_t* destination, int32_t count) {
    AudioState& audio = audio_of(info);
    const int64_t silent = audio.stream.leading_silent_samples();
    const auto zeros = static_cast<int32_t>(std::min<int64_t>(count, silent - info.current_sample));
    const size_t frame_bytes = info.bytes_per_sample_frame;
    std::memset(destination, 0, size_t(zeros) * frame_bytes);
    info.leading_silence_flag = 1;
    // The reader is not where the next samples are: the first request at the audio's start positions it.
    audio.silence_resync = true;
    info.first_sample_pts = kNoTime;
    if (zeros == count) {
        info.current_sample += count;
        info.bytes_returned = static_cast<int32_t>(size_t(count) * frame_bytes);
        return count;
    }
    const int32_t rest = SeekSamples(info, destination + size_t(zeros) * frame_bytes, silent, count - zeros);
    if (rest < 0) return rest;
    info.bytes_returned = static_cast<int32_t>(size_t(zeros + rest) * frame_bytes);
    return zeros + rest;
}

}  // namespace

int32_t next_samples(mpegInInfo& info, uint8_t* destination, int32_t count) {
    mpegInContext& context = *info.context;
    if (!info.audio_present || !context.audio) return fail_samples(info, "No audio available");
    if (context.sleep_mode) return fail_samples(info, "Sleep mode is active");
    if (count < 1) return 0;
    if (!destination) return fail_samples(info, "Invalid destination buffer");
    stream_reader& reader = context.readers.audio;
    // Coded frames are counted in frames, which the total of samples does not cap: they run to the last.
    if (info.audio_passthrough && !audio_of(info).silence_resync && info.current_sample >= 0) {
        reader.error = false;
        return context.functions.get_next_audio_samples(info, destination, count);
    }
    if (!info.open_ended) {
        if (info.current_sample >= info.total_samples) return report_beyond_total(info, info.current_sample);
        count = static_cast<int32_t>(std::min<int64_t>(count, info.total_samples - info.current_sample));
    } else if (reader.error || (reader.end_of_stream && audio_of(info).sample_buffer.empty())) {
        // Without a total the end of the data ends the audio; what was decoded before it is delivered first.
        return kSamplesFailed;
    }
    reader.error = false;
    if (!info.audio_passthrough && info.current_sample >= 0 &&
        info.current_sample < audio_of(info).stream.leading_silent_samples()) {
        return deliver_leading_silence(info, destination, count);
    }
    if (audio_of(info).silence_resync || info.current_sample < 0) {
        return SeekSamples(info, destination, std::max<int64_t>(info.current_sample, 0), count);
    }
    return context.functions.get_next_audio_samples(info, destination, count);
}

int32_t SeekSamples(mpegInInfo& info, uint8_t* destination, int64_t sample, int32_t count) {
    mpegInContext& context = *info.context;
    if (!info.audio_present || !context.audio) return fail_samples(info, "No audio available");
    if (context.sleep_mode) return fail_samples(info, "Sleep mode is active");
    if (info.open_ended) {
        if (sample != 0) {
            context.host.fail("Invalid sample number 0x%08X%08X, must be 0", high_half(sample),
                              low_half(sample));
            return kSamplesFailed;
        }
    } else {
        if (sample < 0 || sample >= info.total_samples) return report_beyond_total(info, sample);
        count = static_cast<int32_t>(std::min<int64_t>(count, info.total_samples - sample));
    }
    AudioState& audio = audio_of(info);
    if (!info.split_open && !audio.silence_resync && info.current_sample >= 0 &&
        info.current_sample == sample) {
        return destination ? next_samples(info, destination, count) : 0;
    }
    audio.sample_buffer.clear();
    // Until this seek has succeeded, the reader does not stand at `current_sample`.
    audio.silence_resync = true;
    info.current_sample = sample;
    if (!info.audio_passthrough && sample < audio.stream.leading_silent_samples()) {
        // Silence before the audio's start; the reader is positioned when a request reaches the start.
        return destination && count > 0 ? next_samples(info, destination, count) : 0;
    }
    context.readers.audio.error = false;
    const container_kind_flags& kind = context.source.kind;
    if (reads_container_pcm(info) || (info.audio_type == AUDIO_WMA && kind.is_asf)) {
        const int32_t delivered = reads_container_pcm(info)
                                      ? seek_aes3_sample(info, destination, sample, count)
                                      : seek_audio_sample_asf(info, destination, sample, count);
        if (delivered >= 0) audio.silence_resync = false;
        return delivered;
    }
    // The coded audio of these containers is sought through their demuxer's sample numbers and times.
    if (kind.is_mp4 || kind.is_dmf) {
        const int32_t delivered = kind.is_mp4 ? seek_audio_sample_mp4(info, destination, sample, count)
                                              : seek_audio_sample_dmf(info, destination, sample, count);
        if (delivered >= 0) audio.silence_resync = false;
        return delivered;
    }
    if (info.audio_type == AUDIO_LPCM || info.audio_type == AUDIO_AES3_302M ||
        info.audio_type == AUDIO_HDMV_LPCM) {
        const int32_t delivered = info.audio_type == AUDIO_LPCM
                                      ? seek_lpcm_sample(info, destination, sample, count)
                                      : seek_aes3_sample(info, destination, sample, count);
        if (delivered >= 0) audio.silence_resync = false;
        return delivered;
    }
    if (info.audio_type == AUDIO_DTS) {
        const int32_t delivered = seek_dts_frame(info, destination, sample, count);
        if (delivered >= 0) audio.silence_resync = false;
        return delivered;
    }
    const int32_t delivered = seek_coded_sample(info, destination, sample, count);
    if (delivered >= 0) audio.silence_resync = false;
    return delivered;
}

}  // namespace trovix
