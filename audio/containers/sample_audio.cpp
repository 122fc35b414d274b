// The audio of MP4/MOV, AVI and Matroska files: its range, and the seek by sample. The demuxer tells the
// count of the stream's samples and the exact time of the packet where delivery starts, so a sample is found
// by time, the packet that holds it is decoded and the samples in front of it are dropped.
#include <algorithm>
#include <cmath>

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "audio/containers/container_audio.h"
#include "audio/frames/audio_frames.h"
#include "audio/range/range_steps.h"
#include "audio/seek/seek_steps.h"
#include "instance/context/stream_tables.h"
#include "platform/stream/bufstream_handle.h"

namespace trovix {
namespace {

std::optional<demux_stream_extent> audio_extent(mpegInInfo& info) {
    bufstream* stream = audio_reader_of(info).link.info_stream;
    demux_stream_extent extent{};
    if (!stream || exchange_record(*stream, DEMUX_STREAM_EXTENT, extent) != 0) return std::nullopt;
    return extent;
}

/// Positions the audio reader on the packet that holds `time` and answers the exact time of that packet.
std::optional<double> seek_audio_time(mpegInInfo& info, double time) {
    stream_reader& reader = audio_reader_of(info);
    reader.error = false;
    audio_of(info).frame = AudioFrame{};
    const auto ticks = std::max<int64_t>(truncated(time), 0);
    // MP4 takes the first packet, with the samples that prime the decoder, for sample number 0 only.
    const SeekRequest request = info.context->source.kind.is_mp4 && ticks <= info.audio_start_time
                                    ? SeekRequest{.position = 0}
                                    : SeekRequest{.position = ticks, .by_time = true};
    if (!reader.seek(request)) return std::nullopt;
    const int64_t key_time = reader.seek_answer.key_time;
    // The packets that prime the decoder lie before the stream's start, at negative times.
    return static_cast<double>(key_time != kNoTime ? key_time : ticks);
}

Status init_audio_range_by_sample(mpegInInfo& info) {
    AudioState& audio = audio_of(info);
    AudioDescription& stream = audio.stream;
    const Host& host = host_of(info);
    announce_search(info);
    set_audio_durations(info);
    if (stream.ticks_per_sample <= 0) return host.fail("Unable to determine the number of audio samples");
    const std::optional<demux_stream_extent> extent = audio_extent(info);
    const stream_table_entry* entry = selected_audio_entry(info);
    int64_t total = 0;
    double first_time = 0;
    if (extent) {
        // Counted at the rate of the stream's format: that of the AAC core when the decoder doubles it.
        total = extent->count;
        if (const uint32_t coded_rate = stream.coded_sample_rate;
            coded_rate > 0 && coded_rate != info.sample_rate)
            total = total * info.sample_rate / coded_rate;
        first_time = static_cast<double>(std::max<int64_t>(extent->start_time, 0));
    } else if (entry) {
        total = truncated(info.sample_rate * entry->duration + 0.5);
    }
    // Audio heard before the first picture is left out unless the host keeps it.
    align_audio_start(info, first_time);
    total -= stream.audio_sample_offset;
    if (total < 1) {
        host.warn("Unable to determine the number of audio samples");
        info.audio_present = 0;
        return kFailed;
    }
    set_total_samples(info, total);
    info.audio_end_time = info.audio_start_time + truncated(double(total) * stream.ticks_per_sample);
    // The first packet may begin before sample 0 with samples that prime the decoder.
    const std::optional<double> first = seek_audio_time(info, 0);
    if (!first) return kFailed;
    stream.audio_sample_offset = std::max<int64_t>(
        truncated((double(info.audio_start_time) - *first) / stream.ticks_per_sample + 0.5), 0);
    if (info.context->functions.get_next_audio_frame(info) != kOk) {
        return host.fail("Could not find an audio header");
    }
    stream.first_audio_frame_position = audio.frame.frame_position;
    audio.frame = AudioFrame{};
    return kOk;
}

/// DTS is never decoded, and its frame operations take each frame whole out of the parser manager: the reader
/// goes back to the packet, the frames in front of the one that holds the sample are passed over, and the
/// host stands at that frame's first sample.
int32_t pass_over_dts_frames(mpegInInfo& info, uint8_t* destination, double search, int64_t drop,
                             int32_t count) {
    const int64_t per_frame = std::max(info.samples_per_frame, 1);
    bool found = seek_audio_time(info, search).has_value();
    for (int64_t passed = 0; found && passed < drop / per_frame; ++passed) {
        found = info.context->functions.get_next_audio_frame(info) == kOk;
    }
    if (!found) {
        host_of(info).fail("Could not find an audio header");
        return kSamplesFailed;
    }
    info.current_sample -= drop % per_frame;
    if (count < 1 || !destination) return 0;
    return info.context->functions.get_next_audio_samples(info, destination, count);
}

int32_t seek_audio_sample_by_time(mpegInInfo& info, uint8_t* destination, int64_t sample, int32_t count) {
    const Host& host = host_of(info);
    const stream_table_entry* entry = selected_audio_entry(info);
    const bool counted = info.context->source.kind.is_dmf || (entry && entry->sample_count > 0);
    if (!entry || !counted || info.total_samples <= 0) {
        host.fail("Unable to determine sample count for seeking");
        return kSamplesFailed;
    }
    AudioState& audio = audio_of(info);
    const AudioDescription& stream = audio.stream;
    const double target = time_of_sample(info, sample);
    // Coded frames handed out whole need no decoder run-in.
    const double search = info.audio_passthrough
                              ? target
                              : target - audio_preroll_frames(info, target) * stream.ticks_per_audio_frame;
    const std::optional<double> packet_time = seek_audio_time(info, search);
    if (!packet_time || info.context->functions.get_next_audio_frame(info) != kOk) {
        host.fail("Could not find an audio header");
        return kSamplesFailed;
    }
    audio.seek_target_time = target;
    audio.seek_position = audio.frame.frame_packet_position;
    if (info.context->options.splitter_instance()) return 0;
    const int64_t drop = truncated((target - *packet_time) / stream.ticks_per_sample + 0.5);
    if (drop < 0) {
        host.fail("Sample offset is < 0");
        return kSamplesFailed;
    }
    if (info.audio_type == AUDIO_DTS) return pass_over_dts_frames(info, destination, search, drop, count);
    return deliver_from_frame(info, destination, drop, count);
}

}  // namespace

Status init_audio_range_mp4(mpegInInfo& info) { return init_audio_range_by_sample(info); }
Status init_audio_range_dmf(mpegInInfo& info) { return init_audio_range_by_sample(info); }

int32_t seek_audio_sample_mp4(mpegInInfo& info, uint8_t* destination, int64_t sample, int32_t count) {
    return seek_audio_sample_by_time(info, destination, sample, count);
}
int32_t seek_audio_sample_dmf(mpegInInfo& info, uint8_t* destination, int64_t sample, int32_t count) {
    return seek_audio_sample_by_time(info, destination, sample, count);
}

}  // namespace trovix
