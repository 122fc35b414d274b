#pragma once

#include "modules/mp2_demux/packets/pes_assembler.h"

namespace trovix::mp2 {

/// The packets of some streams of a multiplex, read through a file handle of its own. Their times are in
/// ticks, and the packets of a subpicture unit come as one.
class PacketReader {
public:
    /// The multiplex must outlive the reader.
    PacketReader(const Multiplex& multiplex, std::unique_ptr<ByteSource> source,
                 std::span<const Stream* const> streams, const NavigationSink& navigation = {});
    PacketReader(const PacketReader&) = delete;
    PacketReader& operator=(const PacketReader&) = delete;

    /// kEnd when the file has no byte there.
    Status seek(int64_t position);
    /// The next packet, valid until the next call; kEnd for one that would begin beyond `limit`, or (program
    /// streams) in a pack whose clock reference lies past `clock`, in ticks. A packet already begun, and a
    /// subpicture unit of which packets have been read, are finished first.
    Status next(Packet& packet, int64_t limit = kNoLimit, int64_t clock = kNoLimit);
    /// The position of the pack at which the last call of next() met the clock; -1 when it did not.
    int64_t clock_stop() const { return fragments_->clock_stop(); }
    /// The index in `streams` of the last packet's stream.
    size_t current_stream() const { return current_; }

    /// Null closes the file until the next call; the position is kept.
    void replace_source(std::unique_ptr<ByteSource> source) { window_.replace_source(std::move(source)); }

private:
    struct Track {
        const Stream* stream;
        PesAssembler assembler;
        Packet subpicture;  ///< The first packet of the unit in `joined`.
        std::vector<uint8_t> joined;
    };

    Status next_block(Packet& packet, int64_t limit);
    Status next_assembled(Packet& packet, int64_t limit, int64_t clock);
    /// Whether some subpicture unit has been begun and not yet finished.
    bool is_joining() const;
    std::optional<Packet> add(const Fragment& fragment);
    std::optional<Packet> take_unfinished();
    static bool join_subpicture(Track& track, Packet& packet);

    const Multiplex& multiplex_;
    FileWindow window_;
    std::unique_ptr<FragmentReader> fragments_;
    std::vector<Track> tracks_;
    size_t current_ = 0;
    std::vector<uint8_t> whole_;  ///< The last block or subpicture unit.
};

}  // namespace trovix::mp2
