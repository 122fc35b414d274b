// AMR narrow-band (3GPP TS 26.101) and wide-band (3GPP TS 26.201) speech in the storage format of RFC 4867.
#include <algorithm>

#include "modules/audio_core/audio_codec.h"
#include "modules/audio_core/frame_probes.h"

namespace trovix::adec {
namespace {

constexpr uint8_t kNarrowBandMagic[] = {'#', '!', 'A', 'M', 'R', '\n'};
constexpr uint8_t kWideBandMagic[] = {'#', '!', 'A', 'M', 'R', '-', 'W', 'B', '\n'};
constexpr uint32_t kWideBandRate = 16000;

bool begins_with(ByteSpan bytes, ByteSpan prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

class AmrCodec final : public AudioCodec {
public:
    /// The magic word of an AMR file tells the band.
    bool configure(ByteSpan bytes) override {
        if (begins_with(bytes, kWideBandMagic)) return wideband_ = true;
        if (begins_with(bytes, kNarrowBandMagic)) return !(wideband_ = false);
        return false;
    }

    void set_stream(const audio_stream_layout& layout) override {
        wideband_ = layout.sample_rate == kWideBandRate;
    }

    // The magic word of a file, when it is pushed, is passed over: none of its bytes is a frame header.
    std::unique_ptr<FrameSplitter> make_splitter() override {
        return std::make_unique<SyncedFrameSplitter>(make_amr_probe(wideband_), false);
    }

    BackendSettings backend_for(const CodedAudioFrame&) const override {
        if (wideband_) return {.codec = AV_CODEC_ID_AMR_WB, .sample_rate = kWideBandRate, .channels = 1};
        return {.codec = AV_CODEC_ID_AMR_NB, .sample_rate = 8000, .channels = 1};
    }

private:
    bool wideband_ = false;
};

}  // namespace

std::unique_ptr<AudioCodec> make_amr_codec() { return std::make_unique<AmrCodec>(); }

}  // namespace trovix::adec
