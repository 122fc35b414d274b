// The packets of frame-wrapped MXF essence laid out from the file's index table, so that the open need not
// read them.
#pragma once

#include "modules/demux_core/track_scan.h"
#include "modules/mxf_demux/header_metadata.h"

namespace trovix::demux {

/// Where the elements of each edit unit lie, from the index table's entries (SMPTE 377M, 10.2), their delta
/// entries and slice offsets, and the partitions in which the stream offsets count.
class EditUnits {
public:
    /// None when the index does not name every edit unit from the first, or its segments disagree.
    explicit EditUnits(const MxfHeaderMetadata& metadata);

    int64_t count() const { return std::ssize(entries_); }
    /// The table gives one size for every edit unit, rather than entries.
    bool constant() const { return constant_; }
    size_t elements() const { return elements_; }
    const mxf_index_entry& entry(int64_t unit) const { return entries_[static_cast<size_t>(unit)]; }
    int64_t position(int64_t unit, size_t element) const {
        return positions_[static_cast<size_t>(unit) * elements_ + element];
    }
    /// The first element of the file that lies after this one, in its edit unit or the next: where its end,
    /// fill and all, lies.
    std::optional<int64_t> next_position(int64_t unit, size_t element) const;

private:
    std::vector<mxf_index_entry> entries_;
    std::vector<int64_t> positions_;  ///< By edit unit, then element.
    size_t elements_ = 0;
    bool constant_ = false;
};

/// The packets of a stream after the first, which was read, from the edit units. For pictures, one an edit
/// unit, shown in the order that the temporal offsets give; and for uncompressed audio, whose packets hold
/// the first one's samples but the last, which is measured, and add up to the track's duration. Nothing where
/// the index does not cover the stream, or the first packet is not the value of the KLV packet where the
/// index puts it.
std::optional<StatedPackets> packets_of_index_table(ByteSource& file, const EditUnits& units,
                                                    const AVStream& stream, const AVPacket& first);

}  // namespace trovix::demux
