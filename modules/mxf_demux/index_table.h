#pragma once

#include <trovix/module/mxf_demux.h>

#include "modules/demux_core/track.h"

namespace trovix::demux {

/// The index table of a track as its packets were found. A file's own is optional, is shared by all tracks,
/// and counts bytes without the partitions between them.
std::vector<mxf_index_entry> make_index_table(const Track& track);

}  // namespace trovix::demux
