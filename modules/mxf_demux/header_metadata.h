// What libavformat does not tell of an MXF file's header metadata (SMPTE 377M).
#pragma once

#include <map>

#include "core/io/byte_source.h"

namespace trovix::demux {

struct MxfTrackMetadata {
    int64_t origin = 0;  ///< Edit units that are stored before the first presented one.
    double edit_rate = 0;
};

struct MxfHeaderMetadata {
    std::map<uint32_t, MxfTrackMetadata> essence_tracks;  ///< By track id.
    bool has_aes3_descriptor = false;                     ///< SMPTE 382M
};

/// As much as can be read; a damaged header gives less.
MxfHeaderMetadata read_header_metadata(ByteSource& file);

}  // namespace trovix::demux
