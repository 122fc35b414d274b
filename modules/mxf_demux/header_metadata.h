// What libavformat does not tell of an MXF file's header metadata (SMPTE 377M).
#pragma once

#include <trovix/module/mxf_demux.h>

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
    /// The entries of the file's first index table by edit unit, as its segments give them. A table of
    /// constant edit units has none.
    std::map<int64_t, mxf_index_entry> index_entries;
};

/// As much as can be read; a damaged file gives less. Index table segments may lie in any partition: the
/// partitions are found by the links between their packs, from the footer back, and only their header
/// metadata and index bytes are read. A file whose partitions are not linked so is walked whole, key by key.
MxfHeaderMetadata read_header_metadata(ByteSource& file);

}  // namespace trovix::demux
