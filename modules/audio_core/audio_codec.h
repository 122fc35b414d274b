// What sets the decoder of one codec family apart from the others: how it is configured, how its input is
// cut into frames and which of libavcodec's decoders decodes them.
#pragma once

#include <trovix/module/audio_decoder.h>

#include <optional>

#include "modules/audio_core/backend_audio_decoder.h"
#include "modules/audio_core/coded_frame.h"

extern "C" {
struct AVFrame;
}

namespace trovix::adec {

struct CodecAnswer {
    uint32_t result = 0;
    bool restart = false;  ///< The decoder forgets its input, as after DECODER_RESTART.
};

class AudioCodec {
public:
    virtual ~AudioCodec() = default;

    /// Bytes copied in while the stream is described; answers whether they describe it.
    virtual bool configure(ByteSpan) { return false; }
    /// The layout that the host has been told.
    virtual void set_stream(const audio_stream_layout&) {}
    /// The record of DECODER_INIT_FRAME_PARSER, which may be empty; 0 when it is accepted.
    virtual uint32_t init_frame_parser(ByteSpan, AudioOutputRequest&) { return 0; }
    /// The record of DECODER_RESET, which may be empty; 0 when it is accepted.
    virtual uint32_t reset(ByteSpan) { return 0; }
    /// A code of the codec's own; none for a code that it does not serve.
    virtual std::optional<CodecAnswer> command(uint32_t, void*, uint32_t, AudioOutputRequest&) {
        return std::nullopt;
    }

    /// Made at every restart.
    virtual std::unique_ptr<FrameSplitter> make_splitter() = 0;
    /// Sees each frame before it is decoded, and may mark it as not decodable; false passes over it
    /// without output, as a part of the frame before it.
    virtual bool accept(CodedAudioFrame&) { return true; }
    /// The decoder of a frame; a frame that asks for other settings than the one before gets a new one.
    /// No codec: the stream cannot be decoded.
    virtual BackendSettings backend_for(const CodedAudioFrame& frame) const = 0;
    /// A frame that a new decoder is to decode before `first`, and whose samples are dropped: one whose
    /// configuration the frames after it rely on without carrying it.
    virtual const Bytes* priming_frame(const CodedAudioFrame& /*first*/) const { return nullptr; }
    /// Whether every frame has samples of its own, so that one that gives none is silence of its length;
    /// else a frame may only fill the decoder's delay.
    virtual bool every_frame_gives_samples() const { return true; }
    /// The `aac_sbr_mode` that a decoded frame shows.
    virtual uint32_t sbr_mode(const CodedAudioFrame&, const AVFrame&) const { return AAC_SBR_NONE; }
};

std::unique_ptr<AudioCodec> make_mpeg_audio_codec();
std::unique_ptr<AudioCodec> make_aac_codec();
/// With `extensions` E-AC-3 too, dependent substreams included; else AC-3 alone, without them.
std::unique_ptr<AudioCodec> make_ac3_codec(bool extensions);
std::unique_ptr<AudioCodec> make_amr_codec();
std::unique_ptr<AudioCodec> make_wma_codec();

}  // namespace trovix::adec
