// Start, end and length of coded audio, found by scanning instead of through the audio index.
#include <cmath>

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "audio/containers/container_audio.h"
#include "audio/frames/audio_frames.h"
#include "audio/index/audio_index_scan.h"
#include "audio/parsing/parsed_audio.h"
#include "audio/pcm/pcm_access.h"
#include "audio/range/range_steps.h"

namespace trovix {
namespace {

/// Reads on to the end of the data and answers the latest frame time, or -1; moves `audio_end_byte` past
/// frames found beyond it.
double latest_frame_time(mpegInInfo& info) {
    AudioState& audio = audio_of(info);
    audio.frame = AudioFrame{};
    double latest = kNoTime;
    while (get_next_audio_frame_timed(info) == kOk) {
        latest = std::max(latest, audio.frame.audio_frame_time);
        audio.stream.audio_end_byte = std::max(audio.stream.audio_end_byte, audio.frame.frame_position);
    }
    return latest;
}

/// Finds the first frame with a time; frames before it count back from it.
Status find_audio_start(mpegInInfo& info) {
    AudioState& audio = audio_of(info);
    stream_reader& reader = info.context->readers.audio;
    if (!reader.seek_stream_reader(audio.stream.audio_start_byte)) return kFailed;
    audio.frame = AudioFrame{};
    int64_t untimed = 0;
    bool first = true;
    while (audio.frame.audio_frame_time < 0) {
        if (reader.byte_position() >= audio.stream.audio_end_byte && !first) return kFailed;
        if (info.context->functions.get_next_audio_frame(info) != kOk) return kFailed;
        if (first) audio.stream.first_audio_frame_position = audio.frame.frame_position;
        first = false;
        if (audio.frame.audio_frame_time < 0) ++untimed;
    }
    audio.stream.first_audio_frame_time =
        audio.frame.audio_frame_time - untimed * audio.stream.ticks_per_audio_frame;
    align_audio_start(info, audio.stream.first_audio_frame_time);
    return kOk;
}

/// Whether the first frames of an elementary stream differ in length by more than a padding slot: a stream
/// of varying bit rate, whose size does not tell its length. The reader stands after the first frame.
bool frame_lengths_vary(mpegInInfo& info) {
    constexpr int kFramesCompared = 32;
    constexpr uint32_t kLongestPadding = 4;  // A slot of Layer I.
    AudioFrame& frame = audio_of(info).frame;
    const uint32_t first = frame.size;
    for (int compared = 0; compared < kFramesCompared; ++compared) {
        if (info.context->functions.get_next_audio_frame(info) != kOk) return false;
        if (std::max(frame.size, first) - std::min(frame.size, first) > kLongestPadding) return true;
    }
    return false;
}

}  // namespace

Status scan_audio_range(mpegInInfo& info) {
    AudioState& audio = audio_of(info);
    const SourceFile& source = info.context->source;
    audio.stream.audio_start_byte = source.first_data_byte;
    audio.stream.audio_end_byte = source.last_data_byte;
    announce_search(info);
    set_audio_durations(info);
    if (find_audio_start(info) != kOk) return kFailed;
    if (info.open_ended) return kOk;
    const double end = scan_backward(info, [&] { return latest_frame_time(info); });
    audio.frame = AudioFrame{};
    if (end < 0) return kFailed;
    info.audio_end_time = truncated(std::ceil(end));
    // Whole frames from the first frame to the last, and that frame; then what the start's alignment leaves
    // out (the part before the pictures) or adds (silence before the audio's start).
    int64_t samples = truncated((info.audio_end_time - audio.stream.first_audio_frame_time) /
                                    kTicksPerSecond * info.sample_rate +
                                0.5);
    if (samples > 0)
        samples = samples / info.samples_per_frame * info.samples_per_frame + info.samples_per_frame;
    set_stream_samples(info, std::max<int64_t>(samples, 0));
    return kOk;
}

Status estimate_audio_length(mpegInInfo& info) {
    AudioState& audio = audio_of(info);
    const SourceFile& source = info.context->source;
    announce_search(info, "Searching for audio samples ...");
    audio.stream.audio_start_byte = source.first_data_byte;
    audio.stream.audio_end_byte = source.last_data_byte;
    stream_reader& reader = info.context->readers.audio;
    if (!reader.seek_stream_reader(audio.stream.audio_start_byte)) return kFailed;
    info.audio_start_time = 0;
    audio.frame = AudioFrame{};
    if (info.context->functions.get_next_audio_frame(info) != kOk) return kFailed;
    audio.stream.first_audio_frame_position = audio.frame.frame_position;
    audio.stream.audio_start_byte = audio.frame.frame_position;
    set_audio_durations(info);
    if (info.open_ended) {
        audio.frame = AudioFrame{};
        return kOk;
    }
    if (is_mpeg_audio(info.audio_type) && frame_lengths_vary(info)) info.variable_frame_size = 1;
    audio.frame = AudioFrame{};
    if (info.variable_frame_size || info.audio_type == AUDIO_AC3 || audio.stream.average_frame_bytes <= 0) {
        return kFailed;
    }
    const int64_t frames = rounded((audio.stream.audio_end_byte - audio.stream.audio_start_byte + 1) /
                                   audio.stream.average_frame_bytes);
    set_total_samples(info, std::max<int64_t>(frames, 0) * info.samples_per_frame);
    info.audio_end_time = truncated(std::ceil(frames * audio.stream.ticks_per_audio_frame));
    return kOk;
}

int64_t audio_lead_over_video(const mpegInInfo& info) {
    if (info.context->options.index_mode || info.open_ended || !info.audio_present ||
        info.total_samples <= 0 || !beside_all_pictures(info)) {
        return 0;
    }
    return std::max<int64_t>(info.video_start_time - info.audio_start_time, 0);
}

void follow_video_start(mpegInInfo& info) {
    // Whole frames cover the audio up to less than a frame, whose samples are left out unless the host keeps
    // them; or, under pulldown, the steps reach past its start, and silence fills what they add.
    const int64_t left_out =
        info.keep_audio_start ? 0 : leave_out_before_video(info, double(info.audio_start_time));
    const int64_t silent = precede_with_silence(info);
    set_total_samples(info, std::max<int64_t>(info.total_samples - left_out + silent, 0));
}

Status find_audio_samples(mpegInInfo& info) {
    if (reads_container_pcm(info)) {
        return info.context->options.index_mode ? build_audio_index_aes3(info) : scan_audio_range_aes3(info);
    }
    if (info.audio_type == AUDIO_WMA && info.context->source.kind.is_asf) return init_audio_range_asf(info);
    // The coded audio of the containers whose demuxer counts the samples.
    const container_kind_flags& kind = info.context->source.kind;
    if (is_counted_by_demuxer(info.audio_type, kind.is_mp4, kind.is_dmf)) {
        return kind.is_mp4 ? init_audio_range_mp4(info) : init_audio_range_dmf(info);
    }
    if (info.audio_type == AUDIO_LPCM) {
        return info.context->options.index_mode ? build_audio_index_lpcm(info) : scan_audio_range_lpcm(info);
    }
    if (info.audio_type == AUDIO_AES3_302M || info.audio_type == AUDIO_HDMV_LPCM) {
        return info.context->options.index_mode ? build_audio_index_aes3(info) : scan_audio_range_aes3(info);
    }
    if (info.context->options.index_mode) return build_audio_index(info);
    return has_packets(info) ? scan_audio_range(info) : estimate_audio_length(info);
}

}  // namespace trovix
