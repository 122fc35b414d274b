// AAC (ISO/IEC 14496-3) in ADTS frames, in LOAS frames of the LATM multiplex, or as the raw access units of a
// container described by an AudioSpecificConfig. libavcodec applies spectral band replication and
// parametric stereo wherever the stream carries them.
#include <cstring>

#include "modules/audio_core/audio_codec.h"
#include "modules/audio_core/frame_probes.h"
#include "modules/audio_core/latm_config.h"
#include "parsers/aac/adts_header.h"
#include "parsers/aac/loas_header.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace trovix::adec {
namespace {

enum class Transport : uint8_t { unknown, adts, loas, raw };

/// The size of the ADTS frame that begins `bytes`, or 0.
uint32_t adts_frame_at(ByteSpan bytes) {
    SPL_AAC::AACHdr header;
    return SPL_AAC::AACHdr::IsSyncWord(bytes) && header.Parse(bytes) ? header.GetFrameLength() : 0;
}

/// The size of the LOAS frame that begins `bytes`, or 0.
uint32_t loas_frame_at(ByteSpan bytes) {
    if (!SPL_AAC::LOASAudioSyncStreamHdr::IsSyncWord(bytes) || bytes.size() < SPL_AAC::kLoasHeaderSize)
        return 0;
    const uint32_t length = big_endian<3>(bytes) & 0x1FFF;
    return length >= 2 ? length + SPL_AAC::kLoasHeaderSize : 0;
}

/// The transport of a configuration, which begins where its syntax does.
Transport transport_of(ByteSpan bytes) {
    if (adts_frame_at(bytes)) return Transport::adts;
    if (loas_frame_at(bytes)) return Transport::loas;
    return Transport::raw;
}

/// The transport of the first bytes of a stream, which may begin inside a frame: a frame that is not at the
/// start counts when the next one follows it.
Transport detect_transport(ByteSpan bytes) {
    if (const Transport at_start = transport_of(bytes); at_start != Transport::raw) return at_start;
    for (size_t at = 1; at < bytes.size(); ++at) {
        const ByteSpan rest = bytes.subspan(at);
        if (const uint32_t size = adts_frame_at(rest);
            size && size < rest.size() && SPL_AAC::AACHdr::IsSyncWord(rest.subspan(size))) {
            return Transport::adts;
        }
        if (const uint32_t size = loas_frame_at(rest);
            size && size < rest.size() && SPL_AAC::LOASAudioSyncStreamHdr::IsSyncWord(rest.subspan(size))) {
            return Transport::loas;
        }
    }
    return Transport::raw;
}

/// Whether an ADTS frame of channel configuration 0 begins with a program_config_element (ISO/IEC 14496-3,
/// 4.5.2.1: id_syn_ele ID_PCE).
bool carries_program_config(ByteSpan frame) {
    SPL_AAC::AACHdr header;
    if (!header.Parse(frame) || header.channel_configuration != 0) return false;
    const size_t begin = SPL_AAC::kAdtsHeaderSize + (header.protection_absent ? 0 : SPL_AAC::kAdtsCrcSize);
    constexpr uint8_t kProgramConfigElement = 5;
    return frame.size() > begin && frame[begin] >> 5 == kProgramConfigElement;
}

std::unique_ptr<FrameSplitter> splitter_of(Transport transport) {
    switch (transport) {
        case Transport::adts: return std::make_unique<SyncedFrameSplitter>(make_adts_probe(), false);
        case Transport::loas: return std::make_unique<SyncedFrameSplitter>(make_loas_probe(), false);
        default: return std::make_unique<PacketSplitter>();
    }
}

/// Until the transport is known, the first bytes tell it, and the stream keeps it.
class AacFrameSplitter final : public FrameSplitter {
public:
    explicit AacFrameSplitter(Transport& transport) : transport_(transport) {
        if (transport_ != Transport::unknown) inner_ = splitter_of(transport_);
    }

    void push(ByteSpan bytes) override {
        if (bytes.empty()) return;
        if (!inner_) {
            transport_ = detect_transport(bytes);
            inner_ = splitter_of(transport_);
        }
        inner_->push(bytes);
    }
    void finish() override {
        if (inner_) inner_->finish();
    }
    std::optional<CodedAudioFrame> next() override { return inner_ ? inner_->next() : std::nullopt; }
    void reset() override {
        if (inner_) inner_->reset();
    }
    size_t buffered() const override { return inner_ ? inner_->buffered() : 0; }

private:
    Transport& transport_;
    std::unique_ptr<FrameSplitter> inner_;
};

/// What an AudioSpecificConfig says of the frames that it describes.
struct RawFrames {
    uint32_t samples = 0;
    uint32_t sample_rate = 0;
    uint32_t channels = 0;
};

RawFrames raw_frames_of(const SPL_AAC::AACAudioSpecificConfig& config) {
    // With explicit signalling the frequency is the core's, whose frames SBR doubles.
    const bool explicit_sbr = config.extensionAudioObjectType == 5 && config.sbrPresent;
    return {.samples = SPL_AAC::kSamplesPerRawDataBlock,
            .sample_rate = config.samplingFrequency / (config.sbrPresent && !explicit_sbr ? 2 : 1),
            .channels = config.channels};
}

class AacCodec final : public AudioCodec {
public:
    bool configure(ByteSpan bytes) override {
        const Transport transport = transport_of(bytes);
        if (transport == Transport::adts) {
            transport_ = transport;
            return true;
        }
        if (transport == Transport::loas) {
            // The library hands the frame up to its payload, which may be shorter than a header is parsed
            // from.
            Bytes padded(bytes.begin(), bytes.end());
            padded.resize(std::max<size_t>(padded.size(), SPL_AAC::kLoasSyncWindow), 0);
            SPL_AAC::LOASAudioSyncStreamHdr header;
            if (!header.Parse(padded) || !header.streamMuxConfig.IsValid()) return false;
            transport_ = transport;
            if (auto config = latm_audio_specific_config(bytes)) latm_config_ = std::move(*config);
            return true;
        }
        SPL_AAC::AACAudioSpecificConfig config;
        if (!config.ParseBytes(bytes)) return false;
        transport_ = Transport::raw;
        raw_config_.assign(bytes.begin(), bytes.end());
        raw_frames_ = raw_frames_of(config);
        return true;
    }

    void set_stream(const audio_stream_layout& layout) override { told_ = layout; }

    uint32_t init_frame_parser(ByteSpan record, AudioOutputRequest& request) override {
        if (record.empty()) return 0;
        aac_decoder_settings settings;
        if (record.size() != sizeof settings) return 1;
        std::memcpy(&settings, record.data(), sizeof settings);
        if (settings.transport == AAC_TRANSPORT_LATM) transport_ = Transport::loas;
        request = aac_output_request(settings);
        return 0;
    }

    std::optional<CodecAnswer> command(uint32_t code, void*, uint32_t, AudioOutputRequest&) override {
        if (code == AAC_DECODER_CAPABILITY) return CodecAnswer{.result = AAC_DECODES_SBR};
        return std::nullopt;
    }

    std::unique_ptr<FrameSplitter> make_splitter() override {
        return std::make_unique<AacFrameSplitter>(transport_);
    }

    bool accept(CodedAudioFrame& frame) override {
        if (transport_ == Transport::adts && carries_program_config(frame.bytes)) {
            program_config_frame_ = frame.bytes;
        } else if (transport_ == Transport::loas) {
            if (auto config = latm_audio_specific_config(frame.bytes)) latm_config_ = std::move(*config);
        } else if (transport_ == Transport::raw) {
            frame.samples = raw_frames_.samples;
            frame.sample_rate = raw_frames_.sample_rate;
            frame.channels = raw_frames_.channels;
        }
        return true;
    }

    BackendSettings backend_for(const CodedAudioFrame&) const override {
        switch (transport_) {
            case Transport::loas: return {.codec = AV_CODEC_ID_AAC_LATM, .extradata = latm_config_};
            case Transport::raw:
                // Without a configuration the decoder makes one of the layout the host was told.
                return {.codec = AV_CODEC_ID_AAC,
                        .extradata = raw_config_,
                        .sample_rate = raw_config_.empty() && told_ ? told_->sample_rate : 0,
                        .channels = raw_config_.empty() && told_ ? told_->channels : 0};
            default: return {.codec = AV_CODEC_ID_AAC};
        }
    }

    // An ADTS stream whose layout only a program config element describes may carry it in its first frame
    // alone: after a restart the decoder learns the layout from that frame.
    const Bytes* priming_frame(const CodedAudioFrame& first) const override {
        if (program_config_frame_.empty() || carries_program_config(first.bytes)) return nullptr;
        return &program_config_frame_;
    }

    uint32_t sbr_mode(const CodedAudioFrame& frame, const AVFrame& decoded) const override {
        if (frame.samples == 0 || static_cast<uint32_t>(decoded.nb_samples) < 2 * frame.samples)
            return AAC_SBR_NONE;
        return frame.channels == 1 && decoded.ch_layout.nb_channels == 2 ? AAC_SBR_PS : AAC_SBR;
    }

private:
    Transport transport_ = Transport::unknown;
    Bytes raw_config_;
    RawFrames raw_frames_;
    Bytes latm_config_;           ///< The AudioSpecificConfig of the last StreamMuxConfig seen.
    Bytes program_config_frame_;  ///< The last ADTS frame that began with a program config element.
    std::optional<audio_stream_layout> told_;
};

}  // namespace

std::unique_ptr<AudioCodec> make_aac_codec() { return std::make_unique<AacCodec>(); }

}  // namespace trovix::adec
