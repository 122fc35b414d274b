/*
 * Keeps track of where the bytes in a joined payload buffer came from. Each appended chunk gets a
 * mark at its running offset, through which a unit found in the buffer is traced back to its
 * packet, byte position and time stamps. Offsets have to be added in ascending order, because the
 * lookups are binary searches.
 */
#include "modules/mp2_demux/units/access_unit.h"

#include <algorithm>

namespace trovix::mp2 {

void ChunkMarks::add(const Packet& packet, uint64_t offset, uint32_t skip) {
    // A continuing chunk keeps the position of the packet it belongs to and counts on from the
    // chunk before. If a first chunk of 184 bytes has 4 skipped, its base is 4 and its size 180,
    // so the next chunk's base is 184.
    const bool continues = !packet.starts && !marks_.empty() && !is_elementary_;
    const uint64_t base = continues ? marks_.back().payload_base + marks_.back().size : 0;
    marks_.push_back({.offset = offset,
                      .packet_position = continues ? marks_.back().packet_position : packet.position,
                      .byte_position = packet.byte_position + skip,
                      .payload_base = base + skip,
                      .size = packet.payload.size() - std::min<size_t>(skip, packet.payload.size()),
                      .pts = packet.starts ? packet.pts : kNoTime,
                      .dts = packet.starts ? packet.dts : kNoTime,
                      .unit_started = false});
}

ChunkMarks::Place ChunkMarks::place(uint64_t offset, bool starts_unit) {
    const auto after = std::ranges::upper_bound(marks_, offset, {}, &Mark::offset);
    if (after == marks_.begin()) return {};
    Mark& mark = *(after - 1);
    const uint64_t into = offset - mark.offset;
    Place place{
        .packet_position = mark.packet_position,
        .byte_position = mark.byte_position + static_cast<int64_t>(into),
        .payload_offset = static_cast<uint32_t>(std::min<uint64_t>(mark.payload_base + into, UINT32_MAX))};
    if (is_elementary_) {
        place.packet_position = place.byte_position;
        place.payload_offset = 0;
    }
    // The time stamps go to the first unit that starts in the chunk; a later one in the same chunk
    // must not repeat them.
    if (starts_unit && !mark.unit_started) {
        mark.unit_started = true;
        place.pts = mark.pts;
        place.dts = mark.dts;
    }
    return place;
}

bool ChunkMarks::begins_chunk(uint64_t offset) const {
    return std::ranges::binary_search(marks_, offset, {}, &Mark::offset);
}

void ChunkMarks::forget_before(uint64_t offset) {
    const auto after = std::ranges::upper_bound(marks_, offset, {}, &Mark::offset);
    // The last mark at or before the offset stays, as it still covers bytes in use. With marks at
    // 0, 100 and 200, forgetting before 150 drops only the one at 0.
    if (after - marks_.begin() > 1) marks_.erase(marks_.begin(), after - 1);
}

void append_payload(const Packet& packet, uint64_t start, uint32_t& skip, Bytes& buffer, ChunkMarks& marks) {
    // A skip longer than the payload carries over to the next call: with 10 to skip and 6 bytes
    // here, nothing is appended and 4 remain.
    const size_t skipped = std::min<size_t>(skip, packet.payload.size());
    skip -= static_cast<uint32_t>(skipped);
    // Has to come before the insertion, while the buffer's size still gives the offset of the new
    // bytes.
    marks.add(packet, start + buffer.size(), static_cast<uint32_t>(skipped));
    buffer.insert(buffer.end(), packet.payload.begin() + static_cast<ptrdiff_t>(skipped),
                  packet.payload.end());
}

void drop_front(size_t count, Bytes& buffer, uint64_t& start, ChunkMarks& marks) {
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(count));
    start += count;
    marks.forget_before(start);
}

}  // namespace trovix::mp2
