/*
 * Delivers whole access units with times from the index. Packets from the reader go through the
 * framer, which may return none, one or several units at a time; these wait in a queue and are
 * handed out singly. Each unit is then matched to its index record by its position, with a running
 * number as the first guess. Both seeks have to empty the queue and reset the framer, or units
 * from the old position would still come out.
 */
#include "modules/mp2_demux/unit_parser.h"

#include <algorithm>

namespace trovix::mp2 {

UnitParser::UnitParser(const Multiplex& multiplex, const Stream& stream, std::unique_ptr<ByteSource> source,
                       bufstream& packets, UnitIndex& index)
    : Parser(multiplex, stream, std::move(source), {}, packets),
      index_(index),
      framer_(make_unit_framer(stream, multiplex.kind == MPEG_FILE_ELEMENTARY)) {}

Status UnitParser::seek_to_unit(uint32_t unit) {
    // Looked up before anything is changed, so an unknown unit leaves the parser where it was.
    const std::optional<UnitRecord> record = index_.record(stream(), unit);
    if (!record) return kFailed;
    ready_.clear();
    // The unit may begin in the middle of its packet, so the framer is given the payload offset at
    // which it starts.
    framer_->reset(record->payload_offset);
    number_ = unit;
    return reader().seek(record->packet_position) == kFailed ? kFailed : kOk;
}

// The running number is left stale here; `record_of_current` corrects it when the next unit is
// read.
Status UnitParser::seek(int64_t position) {
    ready_.clear();
    framer_->reset(0);
    return reader().seek(position);
}

Status UnitParser::next_unit() {
    // The end of a file that then grows is no end: the next call reads on.
    while (ready_.empty()) {
        Packet packet;
        const Status status = reader().next(packet);
        if (status == kFailed) return kFailed;
        std::vector<AccessUnit> units;
        if (status == kEnd) {
            // The end of the data completes a unit that was still open, so `kEnd` is returned only
            // when the framer has nothing left to give.
            framer_->finish(units);
            if (units.empty()) return kEnd;
        } else {
            framer_->add(packet, units);
        }
        std::ranges::move(units, std::back_inserter(ready_));
    }
    current_ = std::move(ready_.front());
    ready_.pop_front();
    return kOk;
}

std::optional<UnitRecord> UnitParser::record_of_current() {
    std::optional<UnitRecord> record = index_.record(stream(), number_);
    const auto matches = [&](const UnitRecord& r) {
        return r.packet_position == current_.packet_position && r.payload_offset == current_.payload_offset;
    };
    // In sequential reading the expected record matches and no search is needed. If 7 is expected
    // but the unit read is number 40, the search finds 40 and the next call expects 41. A unit
    // that is not in the index leaves the number unchanged.
    if (!record || !matches(*record)) {
        const std::optional<uint32_t> found =
            index_.find_unit(stream(), current_.packet_position, current_.payload_offset);
        if (!found) return {};
        number_ = *found;
        record = index_.record(stream(), number_);
    }
    ++number_;
    return record;
}

Status UnitParser::next(demux_packet& packet, sample_timing& timing) {
    if (const Status status = next_unit(); status != kOk) return status;
    const std::optional<UnitRecord> record = record_of_current();
    // Without a record, the unit's own time stamp is used, and a missing or negative one becomes
    // 0.
    const int64_t time = record ? record->time : std::max<int64_t>(current_.pts, 0);
    const int64_t duration = record ? record->duration : current_.facts.duration;
    const bool is_key = record ? record->facts.key : current_.facts.key;
    // Points into `current_`, so the data holds only until the next unit is read.
    packet.data = current_.bytes.data();
    packet.size = static_cast<int32_t>(std::min<size_t>(current_.bytes.size(), INT32_MAX));
    packet.flags = PACKET_START | PACKET_END | (is_key ? PACKET_KEY_FRAME : 0);
    packet.packet_position = current_.packet_position;
    packet.byte_position = current_.byte_position;
    packet.time = time;
    packet.unit_size = static_cast<uint32_t>(packet.size);
    packet.extra = current_.extra;
    packet.decode_only = record && !record->shown;
    const size_t header_size = std::min(current_.header.size(), sizeof packet.header);
    std::copy_n(current_.header.begin(), header_size, packet.header);
    packet.header_size = static_cast<uint8_t>(header_size);
    if (header_size > 0) packet.flags |= PACKET_HEADER_DELIVERED;
    timing = {.start = time, .end = time + duration, .valid = 1};
    return kOk;
}

}  // namespace trovix::mp2
