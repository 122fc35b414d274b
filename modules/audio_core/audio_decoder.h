// An audio decoder as the contract of the decoder modules describes it (trovix/module/audio_decoder.h):
// coded bytes in, interleaved samples out, every frame giving samples of its length.
#pragma once

#include "modules/audio_core/audio_codec.h"
#include "modules/audio_core/sample_converter.h"

namespace trovix::adec {

/// Throws std::bad_alloc from every function.
class AudioDecoder {
public:
    explicit AudioDecoder(std::unique_ptr<AudioCodec> codec);

    /// Takes coded bytes and answers how many. While samples wait to be written it takes none.
    uint32_t take(ByteSpan bytes);
    /// The input has ended: answers 1 while samples may still come, else 0.
    uint32_t end_input();
    /// Bytes that `take` would take now.
    uint32_t room() const;
    /// The information codes of trovix/module/decoder.h and audio_decoder.h.
    uint32_t command(uint32_t value, uint32_t code, void* data, uint32_t size);

    /// The most coded bytes held that are not yet decoded.
    static constexpr size_t kMaxBufferedBytes = 1 << 20;

private:
    /// Writes what fits of the samples that are ready, decoding frames as needed, and answers status bits.
    uint32_t status();
    void restart();
    /// Decodes the next complete frame into `pending_`; false when there is none, or it cannot be decoded.
    bool decode_next_frame();
    bool decode_frame(const CodedAudioFrame& frame);
    /// Converts the frames that `frame` gave into `pending_`, or silence of its length where that fails.
    bool convert_decoded(const CodedAudioFrame& frame);
    /// What the decoder holds back at the end of the input; false when there is nothing.
    bool drain_backend();
    void append_silence_for(const CodedAudioFrame& frame);
    /// Where the samples of a frame go: the format asked for, in the channels and at the rate of the stream.
    OutputLayout layout_for(uint32_t frame_channels, uint32_t frame_rate) const;
    void apply(const AudioOutputRequest& request);
    void drop_pending();

    uint32_t set_output(void* data, uint32_t size);
    uint32_t set_stream(const void* data, uint32_t size);
    uint32_t frame_info(void* data, uint32_t size) const;

    std::unique_ptr<AudioCodec> codec_;
    std::unique_ptr<FrameSplitter> splitter_;
    std::unique_ptr<BackendAudioDecoder> backend_;
    BackendSettings backend_settings_;
    SampleConverter converter_;
    std::vector<FramePtr> decoded_;

    /// Samples of the last frame decoded that are not yet written, whole sample frames of `pending_layout_`.
    Bytes pending_;
    size_t pending_start_ = 0;
    OutputLayout pending_layout_;

    audio_output_block* output_block_ = nullptr;  ///< The caller's, which must stay in place.
    uint8_t* output_ = nullptr;
    uint32_t output_capacity_ = 0;

    SampleKind kind_ = SampleKind::s16le;
    uint32_t requested_channels_ = 0;  ///< 0: those of the stream.
    /// Told by AUDIO_DECODER_SET_STREAM, or else taken from the first frame decoded; 0 until then.
    uint32_t stream_channels_ = 0;
    uint32_t stream_rate_ = 0;
    uint32_t last_samples_ = 0;  ///< Samples that the last frame decoded gave, at the rate of the stream.

    audio_frame_info frame_info_{};
    bool has_frame_info_ = false;
    bool configuring_ = false;
    bool input_ended_ = false;
    bool failed_ = false;  ///< The stream cannot be decoded: there is no decoder for it.
};

}  // namespace trovix::adec
