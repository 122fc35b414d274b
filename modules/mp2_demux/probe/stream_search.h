#pragma once

#include "modules/mp2_demux/packets/fragment_reader.h"

namespace trovix::mp2 {

/// Fills in the programs and the earliest time stamp of a program or transport stream from its first
/// `search_bytes` at most (0 for the default). False after a read error, or when no stream is found.
bool find_streams(FileWindow& window, Multiplex& multiplex, int64_t search_bytes);

/// The stream of a program stream that has this `pid`, as far as its ids tell.
Stream program_stream_of(uint32_t pid);

}  // namespace trovix::mp2
