/*
 * Parses the headers of packs and PES packets from the bytes given and keeps no state between
 * calls. One entry point tells how far the unit at the front reaches, another where a packet's
 * payload begins and which time stamps it has, the third a pack's clock. A few bits behind the
 * start code or the prefix decide which standard's layout is read.
 */
#include "modules/mp2_demux/packets/pes.h"

#include "parsers/base/start_code.h"

namespace trovix::mp2 {
namespace {

constexpr size_t kTimestampSize = 5;
constexpr uint8_t kHasPts = 2;
constexpr uint8_t kHasPtsAndDts = 3;

// Packets of the other streams have their payload directly behind the prefix, so parse_pes_header
// stops there for them.
bool has_optional_header(uint8_t stream_id) {
    return stream_id == kPrivateStream1 || stream_id == kExtendedStream ||
           (stream_id >= kFirstAudioStream && stream_id <= kLastVideoStream) ||
           (stream_id >= 0xF3 && stream_id <= 0xFC && stream_id != 0xF8);
}

// The 33 bits lie in groups of 3, 15 and 15, each above a marker bit that the shifts drop. The
// bytes 21 00 05 BF 21 give (2 << 15) + 24464 = 90000, one second. The caller makes sure of five
// bytes.
int64_t read_timestamp(ByteSpan bytes) {
    return int64_t{bytes[0] >> 1 & 7} << 30 | big_endian<2>(bytes, 1) >> 1 << 15 |
           big_endian<2>(bytes, 3) >> 1;
}

/// Reads those of the announced time stamps that `fields` has room for.
void read_timestamps(ByteSpan fields, uint8_t announced, PesHeader& header) {
    if (announced >= kHasPts && fields.size() >= kTimestampSize) header.pts = read_timestamp(fields);
    if (announced == kHasPtsAndDts && fields.size() >= 2 * kTimestampSize)
        header.dts = read_timestamp(fields.subspan(kTimestampSize));
}

bool parse_mpeg2_fields(ByteSpan packet, PesHeader& header) {
    constexpr size_t kFixedSize = 9;
    if (packet.size() < kFixedSize || packet.size() < kFixedSize + packet[8]) return false;
    header.scrambled = (packet[6] & 0x30) != 0;
    header.size = kFixedSize + packet[8];
    // The span ends with the header, so that an announced time stamp without room stays kNoTime
    // instead of being read out of the payload.
    read_timestamps(packet.subspan(kFixedSize, packet[8]), packet[7] >> 6, header);
    return true;
}

bool parse_mpeg1_fields(ByteSpan packet, PesHeader& header) {
    constexpr uint8_t kStuffing = 0xFF;
    constexpr uint8_t kNoTimestamps = 0x0F;
    // A run of stuffing longer than the loop's bound leaves 0xFF at the offset, which matches no
    // case below, so the header is refused.
    size_t offset = kPesPrefixSize;
    while (offset < packet.size() && offset < kLargestPesHeader / 2 && packet[offset] == kStuffing) ++offset;
    const bool has_buffer_size = offset < packet.size() && (packet[offset] & 0xC0) == 0x40;
    if (has_buffer_size) offset += 2;
    // Skipping the two bytes of the buffer size can lead past the end, hence the test only here.
    if (offset >= packet.size()) return false;

    const uint8_t announced = packet[offset] >> 4;
    if (announced != kHasPts && announced != kHasPtsAndDts) {
        header.size = offset + 1;
        return packet[offset] == kNoTimestamps;
    }
    header.size = offset + (announced == kHasPts ? 1 : 2) * kTimestampSize;
    read_timestamps(packet.subspan(offset), announced, header);
    return header.size <= packet.size();
}

size_t pack_header_size(ByteSpan bytes) {
    constexpr size_t kMpeg1Size = 12;
    constexpr size_t kMpeg2Size = 14;
    if (bytes.size() < kMpeg2Size) return 0;
    // The low three bits count stuffing bytes: F8 gives 14, FF gives 21.
    if (is_mpeg2_pack(bytes)) return kMpeg2Size + (bytes[kMpeg2Size - 1] & 7);
    return (bytes[4] & 0xF0) == 0x20 ? kMpeg1Size : 0;
}

}  // namespace

int64_t pack_clock_reference(ByteSpan pack) {
    constexpr size_t kClockEnd = 9;
    if (pack.size() < kClockEnd || !SPL::has_start_code_prefix(pack) || pack[3] != kPackStart) return kNoTime;
    if (!is_mpeg2_pack(pack)) return read_timestamp(pack.subspan(4));
    // '01', bits 32..30, marker, bits 29..15, marker, bits 14..0, marker, then the extension.
    return int64_t{pack[4] >> 3 & 7} << 30 | int64_t{pack[4] & 3} << 28 | int64_t{pack[5]} << 20 |
           int64_t{pack[6] >> 3} << 15 | int64_t{pack[6] & 3} << 13 | int64_t{pack[7]} << 5 | pack[8] >> 3;
}

std::optional<PesHeader> parse_pes_header(ByteSpan packet) {
    // A byte behind the prefix is required because its top bits tell the standards apart below.
    if (packet.size() <= kPesPrefixSize || !SPL::has_start_code_prefix(packet)) return {};
    PesHeader header{.stream_id = packet[3], .size = kPesPrefixSize};
    if (header.stream_id < kProgramStreamMap) return {};
    if (!has_optional_header(header.stream_id)) return header;
    const bool is_mpeg2 = (packet[kPesPrefixSize] & 0xC0) == 0x80;
    if (is_mpeg2 ? parse_mpeg2_fields(packet, header) : parse_mpeg1_fields(packet, header)) return header;
    return {};
}

size_t program_unit_size(ByteSpan bytes) {
    if (bytes.size() < SPL::kStartCodeSize || !SPL::has_start_code_prefix(bytes)) return 0;
    if (bytes[3] == kProgramEnd) return SPL::kStartCodeSize;
    if (bytes[3] == kPackStart) return pack_header_size(bytes);
    return bytes[3] >= kSystemHeader && bytes.size() >= kPesPrefixSize ? stated_packet_size(bytes) : 0;
}

}  // namespace trovix::mp2
