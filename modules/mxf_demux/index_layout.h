// The packets of frame-wrapped MXF essence laid out from the file's index table, so that the open need not
// read them.
#pragma once

#include "modules/demux_core/track_scan.h"
#include "modules/mxf_demux/header_metadata.h"

namespace trovix::demux {

/// The packets of a stream after the first, which was read: from the index table's entries (SMPTE 377M,
/// 10.2), their delta entries and slice offsets, and the partitions in which the stream offsets count. For
/// pictures, one an edit unit, shown in the order that the temporal offsets give; and for uncompressed
/// audio, whose packets hold the first one's samples but the last, which is measured, and add up to the
/// track's duration. Nothing where the index does not cover the stream, or the first packet is not the
/// value of the KLV packet where the index puts it.
std::optional<StatedPackets> packets_of_index_table(ByteSource& file, const MxfHeaderMetadata& metadata,
                                                    const AVStream& stream, const AVPacket& first);

}  // namespace trovix::demux
