// The AudioSpecificConfig of a LOAS frame's StreamMuxConfig (ISO/IEC 14496-3, 1.7.3), as the bytes with
// which libavcodec's LATM decoder is configured before the first frame that carries one.
#pragma once

#include <optional>

#include "modules/audio_core/sample_format.h"

namespace trovix::adec {

/// That of the first stream, for a frame or the start of one whose StreamMuxConfig it holds; none for a
/// frame with useSameStreamMux, and for one whose configuration is not of an AAC object type.
std::optional<Bytes> latm_audio_specific_config(ByteSpan frame);

}  // namespace trovix::adec
