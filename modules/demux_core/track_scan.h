// The one pass over a file's packets that gives what libavformat's index lacks: presentation order and times,
// durations, and exact counts.
#pragma once

#include <functional>
#include <optional>

#include "modules/demux_core/format_context.h"

namespace trovix::demux {

/// A packet as a table of the container states it, what reading it would give; times in the stream's time
/// base.
struct StatedPacket {
    int64_t position = 0;
    int32_t size = 0;
    int64_t pts = 0;
    int64_t duration = 0;
    bool key = false;
    bool discard = false;
};

struct StatedPackets {
    std::vector<StatedPacket> packets;
    /// The samples are read as the values of the KLV packets at their positions (MXF); `size` may then be
    /// short of the value's length by its fill.
    bool klv_samples = false;
};

/// The packets of a stream after the first one that was read, or nothing when the stream must be read.
using PacketTable = std::function<std::optional<StatedPackets>(AVStream&, const AVPacket& first)>;

/// The streams that have something to show, in the file's order. A damaged file gives what lies before the
/// damage; a failing source gives nothing. Each stream whose packets after the first `table` states is no
/// further read, and the reading ends when no stream is left to read. MP4 and MOV files use their table of
/// samples unless another is given.
std::optional<std::vector<Track>> scan_tracks(FormatContext& context, FileFormat format,
                                              const PacketTable& table = {});

}  // namespace trovix::demux
