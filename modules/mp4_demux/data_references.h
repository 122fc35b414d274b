// Which tracks of an MP4 or MOV file keep their samples in other files (ISO/IEC 14496-12, 8.7.2).
#pragma once

#include <set>

#include "platform/io/byte_source.h"

namespace trovix::demux {

/// The track ids whose sample descriptions name a data reference that is not this file. As much as can be
/// read; a damaged movie box gives fewer.
std::set<uint32_t> tracks_with_external_data(ByteSource& file);

}  // namespace trovix::demux
