// The decoder object that a video decoder module's creation entry hands out.
#pragma once

#include <trovix/bufstream.h>

#include "modules/video_core/codec_profiles.h"

namespace trovix::vdec {

/// A bufstream over a PictureDecoder; null without memory. `release` frees the decoder, `destroy` the
/// object.
bufstream* create_video_decoder(DecoderKind kind);

}  // namespace trovix::vdec
