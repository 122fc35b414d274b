// The syntax of packs and PES packets (ISO/IEC 13818-1 2.4.3.6 and 2.5.3, ISO/IEC 11172-1 2.4.3).
#pragma once

#include <optional>

#include "platform/host/ticks.h"
#include "platform/io/bytes.h"

namespace trovix::mp2 {

enum StreamId : uint8_t {
    kProgramEnd = 0xB9,
    kPackStart = 0xBA,
    kSystemHeader = 0xBB,
    kProgramStreamMap = 0xBC,
    kPrivateStream1 = 0xBD,
    kPaddingStream = 0xBE,
    kPrivateStream2 = 0xBF,
    kFirstAudioStream = 0xC0,
    kFirstVideoStream = 0xE0,
    kLastVideoStream = 0xEF,
    kExtendedStream = 0xFD,
};

/// The start code and the length field.
constexpr size_t kPesPrefixSize = 6;
constexpr size_t kLargestPesHeader = 9 + 255;
constexpr size_t kLargestPackHeader = 14 + 7;

constexpr uint32_t sub_stream_pid(uint8_t stream_id, uint8_t sub_stream_id) {
    return uint32_t{stream_id} << 8 | sub_stream_id;
}
constexpr uint32_t kPciPid = sub_stream_pid(kPrivateStream2, 0);
constexpr uint32_t kDsiPid = sub_stream_pid(kPrivateStream2, 1);

struct PesHeader {
    uint8_t stream_id = 0;
    bool scrambled = false;
    size_t size = 0;
    int64_t pts = kNoTime;  ///< 90 kHz.
    int64_t dts = kNoTime;
};

/// The size of the whole packet as its first kPesPrefixSize bytes state it; that of the prefix when it is
/// open.
constexpr size_t stated_packet_size(ByteSpan packet) { return kPesPrefixSize + big_endian<2>(packet, 4); }

/// Nothing when the bytes do not begin with a whole, well-formed header of either standard.
std::optional<PesHeader> parse_pes_header(ByteSpan packet);

/// The size of the pack header, packet or end code with which the bytes begin; 0 when they begin with none.
size_t program_unit_size(ByteSpan bytes);

/// Whether the pack header with which the bytes begin is one of ISO/IEC 13818-1.
constexpr bool is_mpeg2_pack(ByteSpan pack) { return (pack[4] & 0xC0) == 0x40; }

/// The 90 kHz base of the system clock reference of the pack header with which the bytes begin
/// (ISO/IEC 13818-1 2.5.3.3, ISO/IEC 11172-1 2.4.3.2); kNoTime when they hold none.
int64_t pack_clock_reference(ByteSpan pack);

constexpr int64_t kTimestampRange = int64_t{1} << 33;

/// In ticks. A time stamp far below the file's earliest has wrapped.
constexpr int64_t unwrapped_time(int64_t timestamp, int64_t earliest) {
    if (timestamp < 0) return kNoTime;
    return (earliest - timestamp > kTimestampRange / 2 ? timestamp + kTimestampRange : timestamp) *
           kTicksPer90kHz;
}

}  // namespace trovix::mp2
