#include "audio/setup/latm_setup.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "audio/frames/audio_frames.h"
#include "audio/frames/frame_header.h"
#include "audio/setup/aac_sbr_probe.h"
#include "instance/context/stream_tables.h"
#include "parsers/aac/stream_descriptor.h"

namespace trovix {
namespace {

/// The first bytes in which the stream is recognised.
constexpr size_t kDetectionBytes = 32768;
/// An SBR tool may be hidden in the frames only below this core rate: above it the output would pass 48 kHz.
constexpr uint32_t kHighestImplicitSbrCoreRate = 24000;
constexpr uint32_t kPcmBitsPerSample = 16;

struct LoasStream {
    LoasConfiguration loas;
    SbrProbe probe;
};

bool is_aac_object_type(uint8_t type) { return (type >= 1 && type <= 4) || type == 6 || type == 7; }

/// Reads the configuration of a frame and walks the payload of its first stream when its core rate allows
/// SBR. False for a frame without a configuration, or one that this library cannot read.
bool read_configuration(ByteSpan frame, LoasStream& found) {
    SPL::BitstreamReader reader;
    const std::optional<LoasConfiguration> loas = read_loas_configuration(frame, reader);
    if (!loas) return false;
    found.loas = *loas;
    const SPL_AAC::AACAudioSpecificConfig& config = loas->config;
    // A program config element would have to give the channels, which the multiplex does not carry here.
    if (!is_aac_object_type(config.audioObjectType) || config.channelConfiguration == 0) return false;
    if (config.samplingFrequency <= kHighestImplicitSbrCoreRate) {
        found.probe = probe_aac_raw_data_block(reader, config.audioObjectType, config.samplingFrequencyIndex);
    }
    return true;
}

/// Whether the frame that the reader stands on is followed by another, or ends the data.
bool is_followed_by_frame(mpegInInfo& info, uint32_t size) {
    const ByteSpan ahead = audio_reader_of(info).peek(size_t{size} + SPL_AAC::kLoasHeaderSize);
    if (ahead.size() < size + SPL_AAC::kLoasHeaderSize) return ahead.size() == size;
    FrameHeader next;
    return parse_frame_header(info, ahead.subspan(size), next);
}

/// Keeps the frame's header and configuration for the record, and the whole frame for the decoder.
void keep_configuration(mpegInInfo& info, ByteSpan frame, size_t payload_byte) {
    const size_t kept = std::min({payload_byte, frame.size(), sizeof info.audio_header_bytes});
    std::memcpy(info.audio_header_bytes, frame.data(), kept);
    info.audio_header_size = static_cast<uint32_t>(kept);
    stream_table_entry* entry = selected_audio_entry(info);
    if (!entry || entry->config) return;
    auto block = std::make_shared<HostBuffer>();
    if (!block->allocate(info.context->host, frame.size())) return;
    std::memcpy(block->data(), frame.data(), frame.size());
    entry->config = std::move(block);
}

void describe_latm_stream(mpegInInfo& info, const LoasStream& found, uint32_t frame_bytes) {
    const SPL_AAC::AACAudioSpecificConfig& config = found.loas.config;
    info.mpeg_id = 0;
    info.mpeg_layer = 0;
    info.audio_layer = 0;
    info.protection_absent = 0;
    info.aac_profile = config.audioObjectType;
    info.sampling_index = config.samplingFrequencyIndex;
    info.channel_mode = config.channelConfiguration;
    info.channels = config.channelConfiguration;
    info.sample_rate = config.samplingFrequency;
    audio_of(info).stream.coded_sample_rate = config.samplingFrequency;
    info.aac_frame_bytes = frame_bytes;
    info.bits_per_sample = kPcmBitsPerSample;
    info.float_samples = 0;
    apply_sbr_probe(info, found.probe, AacFraming::loas);
    info.audio_type = AUDIO_AAC_MPEG4;
    info.audio_bit_rate = 0;
    info.max_audio_frame_bytes = frame_bytes;
    info.variable_frame_size = 1;
}

}  // namespace

bool begins_with_loas(ByteSpan head) {
    SPL_AAC::AACStreamDescriptor descriptor;
    if (descriptor.DetectADTS(head, head.size() >= kDetectionBytes)) return false;
    return descriptor.DetectLOAS(head, head.size() >= kDetectionBytes);
}

Status first_header_aac_latm(mpegInInfo& info) {
    AudioState& audio = audio_of(info);
    stream_reader& reader = audio_reader_of(info);
    {
        const ByteSpan head = reader.peek(kDetectionBytes);
        if (head.empty()) return info.context->host.fail("Unable to find an audio header");
        SPL_AAC::AACStreamDescriptor descriptor;
        if (!descriptor.DetectLOAS(head, head.size() >= kDetectionBytes)) return kFailed;
    }
    info.audio_type = AUDIO_AAC_MPEG4;
    audio.stream.is_latm = true;
    for (;;) {
        const Status found = find_audio_frame(info, [](const FrameHeader&) { return true; });
        if (found != kOk) break;
        const uint32_t size = audio.frame.size;
        if (!is_followed_by_frame(info, size)) {
            // A sync word inside a frame.
            audio.frame.size = 0;
            reader.skip_bytes(1);
            continue;
        }
        const ByteSpan frame = reader.peek(size);
        LoasStream configuration;
        if (frame.size() < size || !read_configuration(frame, configuration)) continue;  // Passed over.
        keep_configuration(info, frame, configuration.loas.payload_byte);
        describe_latm_stream(info, configuration, size);
        return kOk;
    }
    audio.stream.is_latm = false;
    return kFailed;
}

}  // namespace trovix
