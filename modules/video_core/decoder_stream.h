// The decoder object that a video decoder module's creation entry hands out.
#pragma once

#include <trovix/bufstream.h>

#include <functional>
#include <memory>

#include "modules/video_core/codec_profiles.h"
#include "modules/video_core/decoder_engine.h"

namespace trovix::vdec {

/// A bufstream over a PictureDecoder; null without memory. `release` frees the decoder, `destroy` the
/// object.
bufstream* create_video_decoder(DecoderKind kind);

/// The same over the engine that `make` builds; null when it throws.
bufstream* create_video_decoder(const std::function<std::unique_ptr<DecoderEngine>()>& make);

}  // namespace trovix::vdec
