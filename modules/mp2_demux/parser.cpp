/*
 * Serves the packets of one stream in two ways: pushed as payload into a bufstream, or handed out
 * as answers to information codes asked of that bufstream. Construction hooks the parser into the
 * bufstream's `user` and `auxinfo`, and the static answer finds its way back to the object through
 * `user`. Both ways go through fetch, which clears the packet and timing before the virtual next
 * fills them. Stop limits set by one code bound the reads after it, and the timing code reports on
 * the latest fetch.
 */
#include "modules/mp2_demux/parser.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "modules/mp2_demux/units/payload_units.h"
#include "platform/stream/bufstream_handle.h"

namespace trovix::mp2 {
namespace {

uint32_t header_flags(const Stream& stream) {
    constexpr size_t kSubStreamHeaderSize = 4;
    if (stream.private_header_size == 0) return 0;
    // A 4-byte private header with a sub-stream id gets both flags; without an id, or with 3
    // bytes, it is only marked as delivered.
    const bool has_unit_pointer =
        stream.sub_stream_id != 0 && stream.private_header_size >= kSubStreamHeaderSize;
    return PACKET_HEADER_DELIVERED | (has_unit_pointer ? PACKET_SUB_STREAM_HEADER : 0);
}

}  // namespace

Parser::Parser(const Multiplex& multiplex, const Stream& stream, std::unique_ptr<ByteSource> source,
               const NavigationSink& navigation, bufstream& packets)
    : multiplex_(multiplex),
      stream_(stream),
      reader_(multiplex, std::move(source), std::array{&stream}, navigation),
      packets_(packets),
      former_answers_(packets.auxinfo) {
    packets.user = this;
    packets.auxinfo = answer;
}

// Writes through the reference, so the bufstream must still exist. The destructor does not call
// this. Afterwards a call that still reaches the static answer finds no `user` and is not served.
void Parser::detach() {
    packets_.user = nullptr;
    packets_.auxinfo = former_answers_;
}

Status Parser::next(demux_packet& packet, sample_timing& timing) {
    Packet source;
    // A stop position of 0 means no limit, but a stop clock of 0 is a real limit: only a negative
    // clock lifts it.
    if (const Status status = reader_.next(source, stop_position_ > 0 ? stop_position_ : kNoLimit,
                                           stop_clock_ >= 0 ? stop_clock_ : kNoLimit);
        status != kOk) {
        // At the end there is no packet to place, so the field carries the reader's clock stop
        // instead.
        if (status == kEnd) packet.packet_position = reader_.clock_stop();
        return status;
    }
    packet.data = source.payload.data();
    packet.size = static_cast<int32_t>(source.payload.size());
    packet.packet_position = source.position;
    packet.byte_position = source.byte_position;
    packet.time = source.pts;
    timing = {.start = source.pts, .end = source.pts, .valid = source.pts >= 0};
    if (stream_.codec == Codec::subpicture && source.pts >= 0) {
        const SubpictureDisplay display = subpicture_display(source.payload);
        timing.start = source.pts + display.start;
        // Display times are relative to the time stamp. With pts 9000, start 500 and end 0, the
        // end becomes 9500 rather than 9000, so that it never precedes the start.
        timing.end = std::max(timing.start, source.pts + display.end);
    }
    // Packets that continue a unit keep the zero flags and sizes that fetch gave them.
    if (!source.starts) return kOk;

    packet.flags = PACKET_START | header_flags(stream_);
    packet.unit_size = static_cast<uint32_t>(source.whole_size);
    packet.header_size = static_cast<uint8_t>(source.private_header.size());
    std::ranges::copy(source.private_header, packet.header);
    return kOk;
}

Status Parser::fetch(demux_packet& packet) {
    packet = {.packet_position = -1, .byte_position = -1, .time = kNoTime};
    timing_ = {};
    const Status status = next(packet, timing_);
    packet.end_of_stream = status == kEnd;
    return status;
}

Status Parser::push() {
    demux_packet packet;
    if (const Status status = fetch(packet); status != kOk) return status;
    const ByteSpan payload(packet.data, packet.size);
    return push_until_refused(packets_, payload) == payload.size() ? kOk : kFailed;
}

uint32_t Parser::answer(bufstream* self, uint32_t, uint32_t code, void* data, uint32_t size) {
    if (!self || !self->user || !data) return BUFSTREAM_NOT_SERVED;
    return without_exceptions(BUFSTREAM_NOT_SERVED, [&] {
        return static_cast<Parser*>(self->user)->answer(code, {static_cast<uint8_t*>(data), size});
    });
}

uint32_t Parser::answer(uint32_t code, std::span<uint8_t> data) {
    // The same code has two meanings, told apart by buffer size: exactly the size of the stop
    // position sets the limit, room for a whole packet asks for one.
    if (code == DEMUX_NEXT_PACKET && data.size() == sizeof stop_position_) {
        std::memcpy(&stop_position_, data.data(), data.size());
        return 0;
    }
    if (code == DEMUX_STOP_CLOCK && data.size() == sizeof stop_clock_) {
        std::memcpy(&stop_clock_, data.data(), data.size());
        return 0;
    }
    if (code == DEMUX_SAMPLE_TIMING && data.size() >= sizeof timing_) {
        std::ranges::copy(bytes_of(timing_), data.begin());
        return 0;
    }
    // Sizes are checked before fetching, so a refused request does not use up a packet.
    const size_t size = code == DEMUX_NEXT_PACKET ? sizeof(demux_packet) : size_t{DEMUX_SHORT_PACKET_BYTES};
    if ((code != DEMUX_NEXT_PACKET && code != DEMUX_NEXT_PACKET_SHORT) || data.size() < size)
        return BUFSTREAM_NOT_SERVED;
    demux_packet packet;
    // The end of the stream still counts as served: it is told by `end_of_stream` in the packet.
    if (fetch(packet) == kFailed) return kFailed;
    std::ranges::copy(bytes_of(packet).first(size), data.begin());
    return 0;
}

}  // namespace trovix::mp2
