// SBR that an AAC stream of a container hides in its coded frames (ISO/IEC 14496-3, implicit signalling),
// found in the stream's first frame when its item is built.
#pragma once

#include "container/context.h"

namespace trovix {

/// Walks the first raw data block of `frame`, a LOAS frame for STREAM_AAC_LATM and an ADTS frame for the
/// other AAC types, and, when the AAC decoder module will decode the SBR found (or is not there to say
/// otherwise), doubles the item's rate and takes the channels that the decoder will give. 1 when the frame
/// was refused before the walk, leaving the item as it was; else 0.
int32_t detect_aac_sbr_ps(trovixContext& context, stream_item& item, ByteSpan frame);

}  // namespace trovix
