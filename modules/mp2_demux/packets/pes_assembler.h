#pragma once

#include <optional>
#include <vector>

#include "modules/mp2_demux/packets/fragment_reader.h"

namespace trovix::mp2 {

/// A PES packet, or a further part of one that was too long or not yet whole.
struct Packet {
    ByteSpan private_header;  ///< Directly in front of the payload.
    ByteSpan payload;
    size_t whole_size = 0;  ///< Of the payload with its further parts, as far as that is known.
    int64_t position = 0;
    int64_t byte_position = 0;
    int64_t pts = kNoTime;  ///< 90 kHz and as in the file, until the PacketReader makes ticks of them.
    int64_t dts = kNoTime;
    int64_t time_offset = 0;
    uint8_t stream_id = 0;
    bool starts = false;
    bool scrambled = false;
};

/// Puts the fragments of one stream together.
class PesAssembler {
public:
    explicit PesAssembler(size_t private_header_size = 0) : private_header_size_(private_header_size) {}

    void reset();

    /// A fragment that starts a packet drops what was not taken.
    void add(const Fragment& fragment);
    /// Whether bytes are waiting for more of their packet.
    bool is_pending() const { return !gathered_.empty(); }
    /// Of the packet that is pending.
    int64_t position() const { return packet_.position; }
    /// Whether the stated length is reached, or as much as is handed out at a time.
    bool is_complete() const;
    /// What has been gathered, valid until the next take; nothing when that has no payload.
    std::optional<Packet> take();

private:
    bool is_duplicate(const Fragment& fragment);
    bool take_header(Packet& packet);

    size_t private_header_size_;
    std::vector<uint8_t> gathered_;
    std::vector<uint8_t> taken_;
    Packet packet_;  ///< Describes `gathered_`.
    bool in_packet_ = false;
    std::optional<size_t> remaining_;  ///< Of the stated length, counted from the start of `gathered_`.
    int8_t continuity_ = -1;
    bool counts_packets_ = false;
};

}  // namespace trovix::mp2
