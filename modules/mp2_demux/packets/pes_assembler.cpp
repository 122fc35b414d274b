/*
 * Gathers the fragments of one stream into PES packets and hands them out with the header split
 * from the payload. Fragments are added until the packet is complete, then taken; taking earlier
 * gives a part, and later parts carry no header. The length still to come is carried from one part
 * to the next.
 */
#include "modules/mp2_demux/packets/pes_assembler.h"

#include <algorithm>

#include "modules/mp2_demux/packets/pes.h"

namespace trovix::mp2 {
namespace {

// Only a packet of open length gets this far, as a stated one ends at 65541 bytes at most.
constexpr size_t kLargestPart = 4 << 20;

}  // namespace

void PesAssembler::reset() {
    gathered_.clear();
    in_packet_ = false;
    continuity_ = -1;
    counts_packets_ = false;
}

/// A transport packet may be sent twice (ISO/IEC 13818-1 2.4.3.3), but some muxers never advance the counter.
bool PesAssembler::is_duplicate(const Fragment& fragment) {
    // A repeat counts only after the counter has just advanced by one: in 4, 5, 5 the second 5 may
    // be a duplicate, in 0, 0, 0 none is.
    const bool repeats = counts_packets_ && fragment.continuity == continuity_;
    counts_packets_ = continuity_ >= 0 && fragment.continuity == ((continuity_ + 1) & 0x0F);
    continuity_ = fragment.continuity;
    return repeats && !fragment.starts && gathered_.size() >= fragment.bytes.size() &&
           std::ranges::equal(fragment.bytes, ByteSpan(gathered_).last(fragment.bytes.size()));
}

void PesAssembler::add(const Fragment& fragment) {
    // This comes first because it also records the counter, even of fragments that are dropped
    // below.
    if (is_duplicate(fragment)) return;
    if (fragment.starts) {
        gathered_.clear();
        packet_ = {.position = fragment.position, .time_offset = fragment.time_offset, .starts = true};
        remaining_.reset();
        in_packet_ = true;
    }
    if (!in_packet_) return;
    if (gathered_.empty()) packet_.byte_position = fragment.byte_position;
    // The length field is read once, when the prefix becomes whole; in a further part those bytes
    // would be payload.
    const bool had_prefix = !packet_.starts || gathered_.size() >= kPesPrefixSize;
    gathered_.insert(gathered_.end(), fragment.bytes.begin(), fragment.bytes.end());
    if (!had_prefix && gathered_.size() >= kPesPrefixSize && stated_packet_size(gathered_) > kPesPrefixSize)
        remaining_ = stated_packet_size(gathered_);
}

bool PesAssembler::is_complete() const {
    return in_packet_ && gathered_.size() >= remaining_.value_or(kLargestPart);
}

/// Moves the front of the payload into the header fields; false when no payload would be left.
bool PesAssembler::take_header(Packet& packet) {
    const std::optional<PesHeader> header = parse_pes_header(packet.payload);
    if (!header || header->size + private_header_size_ >= packet.payload.size()) return false;
    const size_t payload_offset = header->size + private_header_size_;
    packet.private_header = packet.payload.subspan(header->size, private_header_size_);
    packet.payload = packet.payload.subspan(payload_offset);
    packet.whole_size -= payload_offset;
    packet.byte_position += static_cast<int64_t>(payload_offset);
    packet.pts = header->pts;
    packet.dts = header->dts;
    packet.stream_id = header->stream_id;
    packet.scrambled = header->scrambled;
    return true;
}

std::optional<Packet> PesAssembler::take() {
    if (gathered_.empty()) return {};
    Packet packet = packet_;
    packet.whole_size = remaining_.value_or(gathered_.size());
    packet.payload = ByteSpan(gathered_).first(std::min(gathered_.size(), packet.whole_size));
    // Measured before take_header shortens the payload, since remaining_ counts the header too: of
    // 200 stated bytes, 120 taken leave 80.
    const size_t used = packet.payload.size();
    if (packet.starts && !take_header(packet)) {
        if (is_complete()) reset();
        return {};  // Otherwise the rest of the header may still come.
    }
    if (remaining_) *remaining_ -= used;
    // An empty remaining_ also differs from 0, so a packet of open length goes on until the next
    // start.
    in_packet_ = remaining_ != 0u;
    packet_.starts = false;
    // The spans in the packet point into this buffer; the swap keeps it untouched while add fills
    // the other.
    gathered_.swap(taken_);
    gathered_.clear();
    return packet;
}

}  // namespace trovix::mp2
