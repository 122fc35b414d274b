// The packets of frame-wrapped MXF essence that has no usable index table, found by the keys and lengths of
// the file's KLV packets alone.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "modules/demux_core/track_scan.h"
#include "modules/mxf_demux/klv_chain.h"
#include "platform/io/byte_source.h"

namespace trovix::demux {

/// Every essence element of the generic container (SMPTE 379M) from a place in the file to its end, by key:
/// each KLV packet's key and length are read and its value is passed over.
class EssenceWalk {
public:
    struct Element {
        int64_t position = 0;  ///< Of the key.
        int64_t length = 0;    ///< Of the value.
    };
    using Key = std::array<uint8_t, 16>;

    EssenceWalk() = default;
    /// Walks the file from `start`; `name` as `walk_klv_chain` takes it.
    EssenceWalk(ByteSource& file, int64_t start, const std::optional<Path>& name = std::nullopt);
    /// The first `count` KLV packets from `start`, as the walk of the whole file begins with them: the first
    /// elements of each stream, for a description of the streams.
    static EssenceWalk first_packets(ByteSource& file, int64_t start, size_t count);

    /// For a walk made elsewhere: the KLV packet at `position`, whose value is `length` bytes.
    void add(std::span<const uint8_t, 16> key, int64_t position, int64_t length);
    /// The walk ended at `position`, in a file of `size` bytes.
    void end_at(int64_t position, int64_t size) { whole_ = position == size; }

    /// The walk reached the end of the file at the end of a whole KLV packet: nothing was cut or damaged.
    bool whole() const { return whole_; }
    /// The walk took the first packets that it was asked for, all whole, and stopped before the end.
    bool first_packets_only() const { return first_packets_only_; }
    /// The elements that carry `key`, in the file's order; nothing when there are none.
    const std::vector<Element>* elements(const Key& key) const;

private:
    std::map<Key, std::vector<Element>> elements_;
    bool whole_ = false;
    bool first_packets_only_ = false;
};

/// The packets of a stream after the first, which was read, from the elements that carry the first one's
/// key: of uncompressed audio, each element's samples; of pictures that are each coded alone, one an element,
/// shown in the order they are stored. Nothing where the walk was cut short, the first packet is not the
/// value of the first such element, or the counts disagree with the stream's stated duration. Of a walk of
/// the first packets only, those that it found, which no duration can confirm.
std::optional<StatedPackets> packets_of_essence_walk(ByteSource& file, const EssenceWalk& walk,
                                                     const AVStream& stream, const AVPacket& first);

/// The streams whose packets a walk can give.
bool walk_can_state(const AVStream& stream, const AVPacket& first);

}  // namespace trovix::demux
