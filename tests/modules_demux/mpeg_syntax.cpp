/*
 * Builds MPEG program and transport streams in memory, field by field. Packs and PES packets are
 * returned as plain bytes, and transport_packets cuts any such bytes into packets of 188. The two
 * table builders write only their bodies; table_packets adds the section header, the CRC and the
 * pointer field and passes the result on to transport_packets. The only state is the continuity
 * counter, which the caller owns and must carry from call to call, one for each PID.
 */
#include "tests/modules_demux/mpeg_syntax.h"

namespace trovix::test {
namespace {

// Splits a 33-bit time into 3, 15 and 15 bits, each followed by a marker bit: 90000 becomes 0, 2
// and 24464. The shifted values still hold higher bits, so this relies on the writer keeping only
// the low ones.
BitWriter& timestamp(BitWriter& writer, uint8_t prefix, int64_t value) {
    return writer.bits(4, prefix)
        .bits(3, value >> 30)
        .flag(true)
        .bits(15, value >> 15)
        .flag(true)
        .bits(15, value)
        .flag(true);
}

uint32_t crc32_mpeg(const Bytes& bytes) {
    uint32_t crc = UINT32_MAX;
    for (const uint8_t byte : bytes) {
        crc ^= uint32_t{byte} << 24;
        // Works from the highest bit down, with no final inversion, so a receiver that runs the
        // same sum over section and CRC together gets zero.
        for (int bit = 0; bit < 8; ++bit) crc = crc << 1 ^ (crc >> 31 ? 0x04C11DB7 : 0);
    }
    return crc;
}

Bytes table_packets(uint16_t pid, uint8_t table_id, uint16_t id, const Bytes& body, uint8_t& continuity) {
    // The section length counts what follows it: five more header bytes, the body and the CRC. A
    // body of 4 bytes gives 13.
    constexpr size_t kHeaderAfterLength = 5, kCrcSize = 4;
    BitWriter section;
    section.bits(8, table_id)
        .flag(true)
        .flag(false)
        .bits(2, 3)
        .bits(12, kHeaderAfterLength + body.size() + kCrcSize);
    section.bits(16, id).bits(2, 3).bits(5, 0).flag(true).bits(8, 0).bits(8, 0).append(body);
    Bytes bytes = section.bytes();
    const uint32_t crc = crc32_mpeg(bytes);
    append(bytes, {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                   static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)});
    // It goes in after the CRC is computed, because it belongs to the transport packet and not to
    // the section.
    bytes.insert(bytes.begin(), 0);  // The pointer field.
    return transport_packets(pid, bytes, continuity);
}

}  // namespace

Bytes pack_header(int64_t scr) {
    BitWriter pack;
    pack.bits(32, 0x1BA).bits(2, 1).bits(3, scr >> 30).flag(true).bits(15, scr >> 15).flag(true);
    pack.bits(15, scr).flag(true).bits(9, 0).flag(true);
    return pack.bits(22, 25200).flag(true).flag(true).bits(5, 0x1F).bits(3, 0).bytes();
}

Bytes pes_packet(uint8_t stream_id, const Bytes& payload, std::optional<int64_t> pts, bool open_length) {
    BitWriter header;
    // The last field is the number of optional header bytes that follow: five for a PTS, otherwise
    // none.
    header.bits(2, 2).bits(6, 0).bits(2, pts ? 2 : 0).bits(6, 0).bits(8, pts ? 5 : 0);
    if (pts) timestamp(header, 2, *pts);
    const Bytes fields = header.bytes();
    // The length counts the header fields too: 100 bytes of payload with a PTS give 3 + 5 + 100 =
    // 108. It has 16 bits, so a longer packet needs the open length, written as zero.
    const size_t length = open_length ? 0 : fields.size() + payload.size();
    Bytes packet = {0, 0, 1, stream_id, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    append(packet, fields);
    append(packet, payload);
    return packet;
}

Bytes plain_packet(uint8_t stream_id, const Bytes& payload) {
    Bytes packet = {
        0, 0, 1, stream_id, static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size())};
    append(packet, payload);
    return packet;
}

Bytes transport_packets(uint16_t pid, const Bytes& pes, uint8_t& continuity) {
    constexpr size_t kRoom = 184;
    Bytes packets;
    for (size_t at = 0; at < pes.size();) {
        const size_t take = std::min(kRoom, pes.size() - at);
        const bool padded = take < kRoom;
        append(packets,
               {0x47, static_cast<uint8_t>((at == 0 ? 0x40 : 0) | pid >> 8), static_cast<uint8_t>(pid),
                static_cast<uint8_t>((padded ? 0x30 : 0x10) | (continuity++ & 0x0F))});
        if (padded) {
            // The field's length leaves out its own byte. With 100 bytes left it is 83, and 4 + 1
            // + 83 + 100 make 188. With 183 left it is zero and the length byte alone fills the
            // gap.
            const size_t field = kRoom - take - 1;
            packets.push_back(static_cast<uint8_t>(field));
            if (field > 0) packets.push_back(0);
            if (field > 1) packets.insert(packets.end(), field - 1, 0xFF);
        }
        packets.insert(packets.end(), pes.begin() + static_cast<ptrdiff_t>(at),
                       pes.begin() + static_cast<ptrdiff_t>(at + take));
        at += take;
    }
    return packets;
}

Bytes association_table(const std::vector<std::pair<uint16_t, uint16_t>>& programs, uint8_t& continuity) {
    BitWriter body;
    for (const auto& [number, pid] : programs) body.bits(16, number).bits(3, 7).bits(13, pid);
    return table_packets(0, 0x00, 1, body.bytes(), continuity);
}

Bytes program_map(uint16_t pid, uint16_t program, const std::vector<std::pair<uint8_t, uint16_t>>& streams,
                  uint8_t& continuity) {
    BitWriter body;
    // The clock reference is assigned to the first stream's PID, or to 0x1FFF, which means none,
    // when there are no streams.
    body.bits(3, 7).bits(13, streams.empty() ? 0x1FFF : streams.front().second).bits(4, 15).bits(12, 0);
    for (const auto& [type, stream_pid] : streams)
        body.bits(8, type).bits(3, 7).bits(13, stream_pid).bits(4, 15).bits(12, 0);
    return table_packets(pid, 0x02, program, body.bytes(), continuity);
}

Bytes mpeg2_video_picture(uint8_t coding_type, uint16_t temporal_reference, bool with_sequence) {
    BitWriter video;
    if (with_sequence) {
        // 352 x 288, 4:3, 25 frames a second; main profile at main level, progressive 4:2:0.
        video.bits(32, 0x1B3).bits(12, 352).bits(12, 288).bits(4, 2).bits(4, 3).bits(18, 2500).flag(true);
        video.bits(10, 112).flag(false).flag(false).flag(false);
        video.bits(32, 0x1B5).bits(4, 1).bits(8, 0x48).flag(true).bits(2, 1).bits(2, 0).bits(2, 0);
        video.bits(12, 0).flag(true).bits(8, 0).flag(false).bits(2, 0).bits(5, 0).align();
    }
    video.bits(32, 0x100).bits(10, temporal_reference).bits(3, coding_type).bits(16, 0xFFFF);
    // Types 2 and 3 carry the forward vector fields and type 3 the backward ones as well; an intra
    // picture has neither.
    if (coding_type >= 2) video.flag(false).bits(3, 7);
    if (coding_type == 3) video.flag(false).bits(3, 7);
    video.flag(false).align();
    // The coding extension: f codes, frame picture, progressive frame.
    video.bits(32, 0x1B5).bits(4, 8).bits(16, 0xFFFF).bits(2, 0).bits(2, 3).flag(false).flag(true);
    video.bits(5, 0).flag(true).flag(true).flag(false).align();
    // The object expression is evaluated before the argument, so the count already includes the
    // slice's first bits and the padding is measured from there.
    video.bits(32, 0x101).bits(5, 8).flag(false).pad_to(video.bit_count() / 8 + 16);
    return video.bytes();
}

}  // namespace trovix::test
