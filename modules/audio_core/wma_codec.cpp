// Windows Media Audio 1 and 2, WMA Pro and WMA Lossless, configured by the wave format of their ASF stream.
#include <cstring>

#include "modules/audio_core/audio_codec.h"
#include "modules/audio_core/frame_splitters.h"

namespace trovix::adec {
namespace {

struct WmaCodecRow {
    uint16_t format_tag;
    AVCodecID codec;
};

constexpr WmaCodecRow kCodecs[] = {
    {0x0160, AV_CODEC_ID_WMAV1},
    {0x0161, AV_CODEC_ID_WMAV2},
    {0x0162, AV_CODEC_ID_WMAPRO},
    {0x0163, AV_CODEC_ID_WMALOSSLESS},
};

AVCodecID codec_of(uint16_t format_tag) {
    for (const WmaCodecRow& row : kCodecs) {
        if (row.format_tag == format_tag) return row.codec;
    }
    return AV_CODEC_ID_NONE;
}

bool is_usable(const asf_audio_format& format) {
    return codec_of(format.format_tag) != AV_CODEC_ID_NONE && format.channels >= 1 && format.channels <= 8 &&
           format.sample_rate >= 1 && format.sample_rate <= 192000 && format.block_align > 0 &&
           format.codec_data_size <= sizeof format.codec_data;
}

class WmaCodec final : public AudioCodec {
public:
    uint32_t reset(ByteSpan record) override {
        if (record.empty()) return 0;
        asf_audio_format format;
        if (record.size() < sizeof format) return 1;
        std::memcpy(&format, record.data(), sizeof format);
        if (!is_usable(format)) return 1;
        format_ = format;
        return 0;
    }

    std::optional<CodecAnswer> command(uint32_t code, void*, uint32_t, AudioOutputRequest&) override {
        if (code == WMA_DECODER_RESET) return CodecAnswer{.restart = true};
        return std::nullopt;
    }

    std::unique_ptr<FrameSplitter> make_splitter() override {
        return std::make_unique<BlockSplitter>(format_ ? format_->block_align : 0);
    }

    bool accept(CodedAudioFrame& frame) override {
        if (format_) {
            frame.sample_rate = format_->sample_rate;
            frame.channels = format_->channels;
        }
        return true;
    }

    // The first superframes of a stream that uses the bit reservoir give no samples.
    bool every_frame_gives_samples() const override { return false; }

    BackendSettings backend_for(const CodedAudioFrame&) const override {
        if (!format_) return {};
        const asf_audio_format& format = *format_;
        return {.codec = codec_of(format.format_tag),
                .extradata = Bytes(format.codec_data, format.codec_data + format.codec_data_size),
                .sample_rate = format.sample_rate,
                .channels = format.channels,
                .block_align = format.block_align,
                .bit_rate = int64_t{format.bytes_per_second} * 8,
                .bits_per_coded_sample = format.bits_per_sample,
                .codec_tag = format.format_tag};
    }

private:
    std::optional<asf_audio_format> format_;
};

}  // namespace

std::unique_ptr<AudioCodec> make_wma_codec() { return std::make_unique<WmaCodec>(); }

}  // namespace trovix::adec
