// AAC in LOAS frames (the AudioSyncStream of ISO/IEC 14496-3, 1.7.2), which carry LATM multiplex frames.
#pragma once

#include <trovix/importer_info.h>

#include "platform/host/status.h"
#include "platform/io/bytes.h"

namespace trovix {

/// Whether the first bytes of a stream are LOAS frames rather than ADTS ones.
bool begins_with_loas(ByteSpan head);

/// Describes the stream from the first LOAS frame that carries its StreamMuxConfig, and leaves the reader
/// on that frame. kFailed, without a message, when there is none.
Status first_header_aac_latm(mpegInInfo& info);

}  // namespace trovix
