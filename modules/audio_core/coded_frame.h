// A coded audio frame as the decoders cut it from their input, with what its header says.
#pragma once

#include <memory>
#include <optional>

#include "modules/audio_core/sample_format.h"

namespace trovix::adec {

struct CodedAudioFrame {
    Bytes bytes;
    /// Samples of one channel, at `sample_rate`; 0 when the frame does not say.
    uint32_t samples = 0;
    uint32_t sample_rate = 0;
    uint32_t channels = 0;  ///< As coded; 0 when the frame does not say.
    uint32_t bit_rate = 0;  ///< Bits per second; 0 when the frame does not say.
    /// False for a frame that this decoder cannot decode, which gives silence of its length.
    bool decodable = true;
};

/// Cuts a codec's byte stream, which may arrive in pieces of any size, into coded frames. Bytes that begin
/// no frame are dropped.
class FrameSplitter {
public:
    virtual ~FrameSplitter() = default;

    virtual void push(ByteSpan bytes) = 0;
    /// The input has ended: a frame that is not complete is dropped.
    virtual void finish() = 0;
    /// The next complete frame, in the order of the stream.
    virtual std::optional<CodedAudioFrame> next() = 0;
    /// Forgets all input.
    virtual void reset() = 0;
    /// Bytes held that are not yet in a frame given out.
    virtual size_t buffered() const = 0;
};

}  // namespace trovix::adec
