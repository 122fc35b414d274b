// The header of an audio frame of any of the codings whose frames begin with a sync word.
#pragma once

#include <optional>

#include "modules/mp2_demux/codec.h"
#include "platform/io/bytes.h"

namespace trovix::mp2 {

struct AudioFrame {
    Codec codec = Codec::unknown;
    size_t size = 0;
    uint32_t samples = 0;      ///< Per channel; 0 when the header does not tell.
    uint32_t sample_rate = 0;  ///< 0 when the header does not tell.
    uint16_t channels = 0;
    uint16_t layer = 0;     ///< MPEG audio.
    uint32_t bit_rate = 0;  ///< Bits per second; 0 for a free or variable rate.
    /// It completes the frame before it: an E-AC-3 dependent substream, a DTS-HD extension substream.
    bool extends_previous = false;
};

/// Enough bytes for every header that `read_audio_frame` reads.
constexpr size_t kAudioHeaderBytes = 12;

/// The frame with which the bytes begin, of whichever coding its sync word names.
std::optional<AudioFrame> read_audio_frame(ByteSpan bytes);

/// The first offset from `from` on at which `read_audio_frame` may find a frame, judged by its first byte,
/// which every sync word fixes; the size of the bytes when there is none. Out of sync, the bytes between are
/// passed over at once rather than tried one by one.
size_t first_possible_frame(ByteSpan bytes, size_t from);
/// The same after `from`.
size_t next_possible_frame(ByteSpan bytes, size_t from);

}  // namespace trovix::mp2
