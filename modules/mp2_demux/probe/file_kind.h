#pragma once

#include "modules/mp2_demux/multiplex.h"
#include "modules/mp2_demux/packets/file_window.h"

namespace trovix::mp2 {

/// Finds what kind of file it is and where its media data lies; for an elementary stream also its one stream.
/// The multiplex must have its size. False when the file is of no kind that the module reads.
bool detect_file_kind(FileWindow& window, Multiplex& multiplex);

}  // namespace trovix::mp2
