#pragma once

#include <optional>

#include "core/io/bytes.h"
#include "modules/mp2_demux/codec.h"

namespace trovix::mp2 {

struct AudioFrame {
    Codec codec = Codec::unknown;
    size_t size = 0;
};

constexpr size_t kAudioHeaderBytes = 12;

/// The frame with which the bytes begin, of whichever coding its sync word names.
std::optional<AudioFrame> read_audio_frame(ByteSpan bytes);

}  // namespace trovix::mp2
