// The decoder object that an audio decoder module's creation entry hands out.
#pragma once

#include <trovix/bufstream.h>

#include "modules/audio_core/audio_codec.h"

namespace trovix::adec {

/// A bufstream over an AudioDecoder of the codec that `make` makes; null without memory. `release` frees
/// the decoder, `destroy` the object.
bufstream* create_audio_decoder(std::unique_ptr<AudioCodec> (*make)());

}  // namespace trovix::adec
