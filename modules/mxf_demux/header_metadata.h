// What libavformat does not tell of an MXF file's header metadata (SMPTE 377M).
#pragma once

#include <trovix/module/mxf_demux.h>

#include <array>
#include <map>
#include <utility>
#include <vector>

#include "modules/mxf_demux/essence_walk.h"
#include "modules/mxf_demux/klv_chain.h"
#include "platform/io/byte_source.h"

namespace trovix::demux {

struct MxfTrackMetadata {
    int64_t origin = 0;  ///< Edit units that are stored before the first presented one.
    double edit_rate = 0;
};

/// Where an element of a content package lies in it: after the start of a slice of the edit unit.
struct MxfDeltaEntry {
    uint8_t slice = 0;
    uint32_t element_delta = 0;
};

inline constexpr size_t kMostIndexSlices = 4;

/// Values by edit unit, in the order of the units and one for each. A long file's index table has thousands
/// of entries, which a vector holds in one allocation where a map would take one a node.
template <class Value>
using ByEditUnit = std::vector<std::pair<int64_t, Value>>;

using MxfSliceOffsets = std::array<uint32_t, kMostIndexSlices>;

/// What an index table tells of the essence beside its entries (SMPTE 377M, 10.2).
struct MxfIndexLayout {
    uint32_t body_sid = 0;              ///< The essence container that the stream offsets count in.
    std::vector<MxfDeltaEntry> deltas;  ///< An entry an element, in the order of the content package.
    /// By edit unit, the offsets of the slices after the first one; empty where an entry has none.
    ByEditUnit<MxfSliceOffsets> slice_offsets;
    bool usable = true;  ///< False when the segments disagree, or have more slices than are kept.
    /// A table of constant edit units: each takes this many bytes of the essence container, and the table
    /// has no entries. 0 for a table with entries.
    uint32_t edit_unit_bytes = 0;
    int64_t index_duration = 0;  ///< Of that table; 0 where it does not say.
};

/// A partition that holds essence, and where its bytes of the essence container begin.
struct MxfEssencePartition {
    uint32_t body_sid = 0;
    int64_t body_offset = 0;  ///< The stream offset of its first essence byte.
    int64_t essence_start = 0;
    int64_t essence_end = 0;  ///< Where the next partition begins, or the file ends.
};

struct MxfHeaderMetadata {
    std::map<uint32_t, MxfTrackMetadata> essence_tracks;  ///< By track id.
    bool has_aes3_descriptor = false;                     ///< SMPTE 382M
    /// The entries of the file's first index table by edit unit, as its segments give them; where segments
    /// give an edit unit more than once, the last of them. A table of constant edit units has none.
    ByEditUnit<mxf_index_entry> index_entries;
    MxfIndexLayout index_layout;
    /// In the file's order; empty when the partitions were not found by their links.
    std::vector<MxfEssencePartition> essence_partitions;
    /// The essence elements, where the whole file was walked.
    std::optional<EssenceWalk> essence_walk;
};

/// How far `read_header_metadata` reads a file whose partitions are not linked.
enum class MetadataReach {
    whole_file,  ///< Every KLV packet's key: the sets and index table segments of every partition, and the
                 ///< essence elements.
    header,      ///< The sets and index table segments in front of the essence, for a description alone.
};

/// As much as can be read; a damaged file gives less. Index table segments may lie in any partition: the
/// partitions are found by the links between their packs, from the footer back, and only their header
/// metadata and index bytes are read. A file whose partitions are not linked so is walked whole, key by key,
/// `name` as `walk_klv_chain` takes it, unless `reach` asks for its header alone.
MxfHeaderMetadata read_header_metadata(ByteSource& file, const std::optional<Path>& name = std::nullopt,
                                       MetadataReach reach = MetadataReach::whole_file);

}  // namespace trovix::demux
