// The KLV packets of a file one after the other (SMPTE 336M), each found from the length of the one before:
// the walk of an MXF file that has no index table to place them. A long file is walked in pieces on several
// threads, and the pieces are joined where the walk from the start reaches them.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "platform/io/byte_source.h"

namespace trovix::demux {

struct WalkedKlv {
    int64_t position = 0;  ///< Of the key.
    std::array<uint8_t, 16> key{};
    int64_t value_position = 0;
    int64_t length = 0;  ///< Of the value.

    int64_t next() const { return value_position + length; }
};

/// Reads the head of the KLV packet at a position; nothing where none is there, which ends the walk.
using KlvStep = std::function<std::optional<WalkedKlv>(ByteSource&, int64_t position)>;

struct KlvChain {
    std::vector<WalkedKlv> heads;
    int64_t end = 0;  ///< Where the walk stopped: the position after the last packet, or that of a bad one.
};

/// The packets from `start` as walking them one after the other finds them, up to the first position where
/// `step` finds none. `name` is the file's where it is reached through the file system, and only then is a
/// file cut into `pieces` (by default one for each core that the process may run on, of 2 MiB at least),
/// which other threads walk on handles of their own, each from the first packet that it finds in its piece.
/// A piece is taken from the packet at which the walk from the start comes to one of its packets, since
/// from there on both walks are the same; the walk goes on by itself through a piece whose packets it does
/// not meet. `step` is called from those threads.
KlvChain walk_klv_chain(ByteSource& file, int64_t start, const KlvStep& step,
                        const std::optional<Path>& name = std::nullopt,
                        std::optional<int64_t> pieces = std::nullopt);

/// The pieces of a walk of `bytes` by default.
int64_t walk_pieces(int64_t bytes);

}  // namespace trovix::demux
