// The H.264 and HEVC rows of the decoders that put pictures in display order in libavcodec.
#pragma once

#include "modules/video_core/nal_video_decoder.h"

namespace trovix::vdec {

extern const NalCodec kAvcCodec;
extern const NalCodec kHevcCodec;

}  // namespace trovix::vdec
