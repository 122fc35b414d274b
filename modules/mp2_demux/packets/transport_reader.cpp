#include "modules/mp2_demux/packets/transport_reader.h"

#include <algorithm>
#include <cstring>

namespace trovix::mp2 {
namespace {

constexpr size_t kHeaderSize = 4;

constexpr uint32_t pid_of(ByteSpan packet) { return big_endian<2>(packet, 1) & 0x1FFF; }

}  // namespace

size_t count_synced_packets(ByteSpan bytes, size_t packet_size, size_t most) {
    size_t count = 0;
    for (size_t at = sync_byte_offset(packet_size);
         count < most && at < bytes.size() && bytes[at] == kSyncByte; at += packet_size)
        ++count;
    return count;
}

bool TransportReader::is_synced_at(int64_t position) {
    constexpr size_t kPacketsToTrust = 3;
    const ByteSpan bytes = window_.at(position, kPacketsToTrust * packet_size_);
    const size_t present = std::min(kPacketsToTrust, bytes.size() / packet_size_);
    return present > 0 && count_synced_packets(bytes, packet_size_, present) == present;
}

void TransportReader::seek(int64_t position) {
    position_ = std::max(position, origin_);
    in_sync_ = true;
    // Payload bytes can pass for sync bytes, so the grid of the first packet is tried first. Damage that
    // inserts or drops bytes leaves the packets behind it off that grid.
    const int64_t to_grid = (packet_size_ - (position_ - origin_) % packet_size_) % packet_size_;
    window_.at(position_, packet_size_);
    if (is_synced_at(position_ + to_grid)) position_ += to_grid;
}

bool TransportReader::pass_over_lost_bytes(int64_t limit) {
    // A packet can start only where its sync byte is: the positions before the next one in the bytes held,
    // which have a whole packet behind them, are passed over at once rather than tried one by one.
    const ByteSpan bytes = window_.at(position_, packet_size_);
    if (bytes.size() < packet_size_) return true;
    const size_t offset = sync_byte_offset(packet_size_);
    const auto candidates = bytes.subspan(offset, bytes.size() - packet_size_ + 1);
    // The C library finds one byte many times faster than a loop here could.
    const void* sync = std::memchr(candidates.data(), kSyncByte, candidates.size());
    const int64_t step = sync ? static_cast<const uint8_t*>(sync) - candidates.data()
                              : static_cast<int64_t>(candidates.size());
    if (step > limit - position_) return false;
    position_ += step;
    return true;
}

Status TransportReader::next(uint32_t pid, int64_t limit, Fragment& fragment) {
    while (position_ <= limit) {
        if (!in_sync_) {
            if (!pass_over_lost_bytes(limit)) break;
            in_sync_ = is_synced_at(position_);
        }
        const ByteSpan bytes = window_.at(position_, packet_size_);
        if (bytes.size() < packet_size_) return end_or_failure(window_);
        const ByteSpan packet = bytes.subspan(sync_byte_offset(packet_size_), kTransportPacketSize);
        in_sync_ = in_sync_ && packet[0] == kSyncByte;
        const bool found =
            in_sync_ && (pid == kEveryPid || pid == pid_of(packet)) && read_payload(packet, fragment);
        position_ += in_sync_ ? packet_size_ : 1;
        if (found) return kOk;
    }
    return kEnd;
}

bool TransportReader::read_payload(ByteSpan packet, Fragment& fragment) const {
    const bool has_adaptation_field = packet[3] & 0x20;
    const bool has_payload = packet[3] & 0x10;
    const size_t offset = kHeaderSize + (has_adaptation_field ? 1 + packet[kHeaderSize] : 0);
    if (!has_payload || offset >= packet.size()) return false;
    fragment = {.bytes = packet.subspan(offset),
                .position = position_,
                .byte_position = position_ + static_cast<int64_t>(sync_byte_offset(packet_size_) + offset),
                .pid = pid_of(packet),
                .continuity = static_cast<int8_t>(packet[3] & 0x0F),
                .starts = (packet[1] & 0x40) != 0,
                .scrambled = (packet[3] & 0x80) != 0};
    return true;
}

}  // namespace trovix::mp2
