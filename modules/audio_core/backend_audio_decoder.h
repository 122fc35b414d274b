// The audio decoder of FFmpeg's libavcodec, one coded frame at a time.
#pragma once

#include <vector>

#include "modules/audio_core/sample_format.h"
#include "modules/ffmpeg/backend.h"

namespace trovix::adec {

using ffmpeg::FramePtr;

/// What a decoder is opened with. A stream whose frames ask for other settings needs a decoder of its own.
struct BackendSettings {
    AVCodecID codec = AV_CODEC_ID_NONE;
    Bytes extradata;
    uint32_t sample_rate = 0;
    uint32_t channels = 0;
    uint32_t block_align = 0;
    int64_t bit_rate = 0;
    uint32_t bits_per_coded_sample = 0;
    uint32_t codec_tag = 0;

    bool operator==(const BackendSettings&) const = default;
};

/// Throws std::bad_alloc.
class BackendAudioDecoder {
public:
    explicit BackendAudioDecoder(const BackendSettings& settings);

    /// Whether libavcodec has the decoder and opened it with these settings.
    bool is_open() const { return context_ != nullptr; }
    /// Appends the frames of samples that one coded frame gives, and answers false when libavcodec refused
    /// it; a decoder that is filling its delay may take a frame and give nothing.
    bool decode(ByteSpan frame, std::vector<FramePtr>& out);
    /// Decodes a frame for what it tells the decoder, drops its samples, and forgets the rest of its state.
    void prime(ByteSpan frame);
    /// The input has ended: appends what the decoder still holds back. A frame decoded after this starts
    /// the decoder afresh.
    void drain(std::vector<FramePtr>& out);
    bool is_drained() const { return drained_; }

private:
    void open(const BackendSettings& settings, ByteSpan extradata);
    void receive(std::vector<FramePtr>& out, bool& accepted);

    ffmpeg::CodecContextPtr context_;
    ffmpeg::PacketPtr packet_;
    Bytes input_;
    bool drained_ = false;
};

}  // namespace trovix::adec
