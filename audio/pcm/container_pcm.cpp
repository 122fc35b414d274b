// The uncompressed audio of MXF, MP4/MOV, AVI/Matroska and ASF files: described by the container's stream
// entry rather than by a header of its own.
#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "audio/pcm/pcm_access.h"
#include "instance/context/stream_tables.h"

namespace trovix {
namespace {

/// The codings that always give 16-bit samples, whatever the container says of the coded ones.
bool expands_to_16_bits(uint32_t audio_type) {
    return audio_type == AUDIO_ALAW || audio_type == AUDIO_MULAW || audio_type == AUDIO_MS_ADPCM ||
           audio_type == AUDIO_IMA_ADPCM;
}

}  // namespace

bool reads_container_pcm(mpegInInfo& info) {
    const container_kind_flags& kind = info.context->source.kind;
    if (!kind.is_mxf && !kind.is_mp4 && !kind.is_dmf && !kind.is_asf) return false;
    return selected_audio_kind(info) == StreamKind::pcm;
}

Status init_audio_container_pcm(mpegInInfo& info) {
    const stream_table_entry* entry = selected_audio_entry(info);
    if (!entry) return kFailed;
    const audio_details& details = entry->audio;
    const Host& host = info.context->host;
    if (details.channels == 0 || details.sample_rate == 0) {
        return host.fail("The container does not describe its PCM audio");
    }
    info.audio_type = entry->audio_type;
    info.sample_rate = details.sample_rate;
    info.channels = details.channels;
    info.stereo = details.channels > 1 ? 1 : 0;
    info.bits_per_sample = expands_to_16_bits(info.audio_type) ? 16 : details.bits_per_sample;
    info.float_samples = 0;
    AudioState& audio = audio_of(info);
    audio.pcm = PcmStream{};
    audio.stream.stream_channels = details.channels;
    info.samples_per_frame = 1;
    AudioDescription& stream = audio.stream;
    stream.ticks_per_sample = static_cast<double>(kTicksPerSecond) / details.sample_rate;
    stream.ticks_per_audio_frame = stream.ticks_per_sample;
    // The coding, which the range scan measures the stream by.
    if (const Status chosen = set_audio_functions_pcm(info); chosen != kOk) return chosen;
    info.max_audio_frame_bytes = static_cast<uint32_t>(info.samples_per_frame) * info.bytes_per_sample_frame;
    write_pcm_format_record(info, {});
    return kOk;
}

}  // namespace trovix
