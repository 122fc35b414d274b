// The one pass over a file's packets that gives what libavformat's index lacks: presentation order and times,
// durations, and exact counts.
#pragma once

#include <optional>

#include "modules/demux_core/format_context.h"

namespace trovix::demux {

/// The streams that have something to show, in the file's order. A damaged file gives what lies before the
/// damage; a failing source gives nothing.
std::optional<std::vector<Track>> scan_tracks(FormatContext& context, FileFormat format);

}  // namespace trovix::demux
