// The framing of SEI messages, which is the same in ITU-T H.264 7.3.2.3 and ITU-T H.265 7.3.5.
#pragma once

#include <algorithm>

#include "parsers/base/bitstream_reader.h"

namespace trovix::SPL_H264 {

enum SeiPayloadType : uint32_t {
    kSeiBufferingPeriod = 0,
    kSeiPicTiming = 1,
    kSeiUserDataUnregistered = 5,
    kSeiRecoveryPoint = 6,
    kSeiScalabilityInfo = 24,
    kSeiViewScalabilityInfo = 38,
    kSeiMultiviewSceneInfo = 39,
};

/// payloadType or payloadSize: the sum of any FF bytes and the byte after them.
inline uint64_t read_sei_number(SPL::BitstreamReader& reader) {
    uint64_t sum = 0;
    uint32_t byte = 0;
    do {
        byte = reader.ReadBits(8);
        sum += byte;
    } while (byte == 0xFF);
    return sum;
}

/// Whether rbsp_trailing_bits() stand where the next message would: a byte 0x80 with nothing but zero bits
/// after it. A byte 0x80 that more data follows begins a message of payloadType 128 or above.
inline bool at_trailing_bits(const SPL::BitstreamReader& reader) {
    if (reader.PeekPadded(8) != 0x80) return false;
    SPL::BitstreamReader rest = reader;
    rest.SkipBits(8);
    while (rest.GetBitsLeft() > 0 && !rest.HasError()) {
        const auto bits = static_cast<uint32_t>(std::min<int64_t>(rest.GetBitsLeft(), 32));
        if (rest.ReadBits(bits) != 0) return false;
    }
    return true;
}

inline bool holds_bytes(const SPL::BitstreamReader& reader, uint64_t count) {
    return !reader.HasError() && count <= static_cast<uint64_t>(reader.GetBitsLeft()) / 8;
}

}  // namespace trovix::SPL_H264
