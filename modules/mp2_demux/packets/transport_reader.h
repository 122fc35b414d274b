// Transport packets (ISO/IEC 13818-1 2.4.3.2).
#pragma once

#include "modules/mp2_demux/packets/fragment_reader.h"

namespace trovix::mp2 {

constexpr uint8_t kSyncByte = 0x47;
constexpr uint32_t kTransportPacketSize = 188;
constexpr uint32_t kTimestampedPacketSize = 192;  ///< An arrival time in front (Blu-ray, AVCHD).
constexpr uint32_t kProtectedPacketSize = 204;    ///< Error correction behind (DVB).

constexpr size_t sync_byte_offset(size_t packet_size) {
    return packet_size == kTimestampedPacketSize ? kTimestampedPacketSize - kTransportPacketSize : 0;
}

/// How many packets in a row, up to `most`, have their sync byte.
size_t count_synced_packets(ByteSpan bytes, size_t packet_size, size_t most);

class TransportReader final : public FragmentReader {
public:
    TransportReader(FileWindow& window, const Multiplex& multiplex)
        : window_(window), packet_size_(multiplex.transport_packet_size), origin_(multiplex.first_position) {}

    void seek(int64_t position) override;
    Status next(uint32_t pid, int64_t limit, Fragment& fragment) override;

private:
    bool is_synced_at(int64_t position);
    /// Out of sync: moves on to the next byte that could be a packet's sync byte; false when there is none up
    /// to `limit`.
    bool pass_over_lost_bytes(int64_t limit);
    bool read_payload(ByteSpan packet, Fragment& fragment) const;

    FileWindow& window_;
    const uint32_t packet_size_;
    const int64_t origin_;
    int64_t position_ = 0;
    bool in_sync_ = false;
};

}  // namespace trovix::mp2
