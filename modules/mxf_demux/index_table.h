#pragma once

#include <trovix/module/mxf_demux.h>

#include <vector>

#include "modules/demux_core/track.h"
#include "modules/mxf_demux/header_metadata.h"

namespace trovix::demux {

/// The index table of a track. For video, the file's own when it lists every frame, with its stream offsets,
/// which count bytes without the partitions between them, turned into file positions; else, and for the other
/// tracks, one made from the packets as they were found.
std::vector<mxf_index_entry> make_index_table(const Track& track,
                                              const ByEditUnit<mxf_index_entry>& file_entries);

}  // namespace trovix::demux
