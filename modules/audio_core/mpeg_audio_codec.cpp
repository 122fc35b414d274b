// MPEG-1 and MPEG-2 audio, layers I to III (ISO/IEC 11172-3, ISO/IEC 13818-3).
#include "modules/audio_core/audio_codec.h"
#include "modules/audio_core/frame_probes.h"
#include "parsers/mpa/aes_header.h"

namespace trovix::adec {
namespace {

class MpegAudioCodec final : public AudioCodec {
public:
    bool configure(ByteSpan bytes) override {
        SPL_AES::AESHdr header;
        for (size_t at = 0; at < bytes.size(); ++at) {
            if (header.Parse(bytes.subspan(at))) return true;
        }
        return false;
    }

    std::unique_ptr<FrameSplitter> make_splitter() override {
        return std::make_unique<SyncedFrameSplitter>(make_mpeg_audio_probe(), false);
    }

    // Each layer has a decoder of its own in libavcodec, as FFmpeg's tools choose it by the first frame.
    BackendSettings backend_for(const CodedAudioFrame& frame) const override {
        SPL_AES::AESHdr header;
        header.Parse(frame.bytes);
        switch (header.layer) {
            case SPL_AES::kLayerI: return {.codec = AV_CODEC_ID_MP1};
            case SPL_AES::kLayerII: return {.codec = AV_CODEC_ID_MP2};
            default: return {.codec = AV_CODEC_ID_MP3};
        }
    }
};

}  // namespace

std::unique_ptr<AudioCodec> make_mpeg_audio_codec() { return std::make_unique<MpegAudioCodec>(); }

}  // namespace trovix::adec
