// The emulation-prevention bytes of H.264, HEVC and the VC-1 advanced profile: the 03 of 00 00 03 (ITU-T
// H.264 7.4.1, ITU-T H.265 7.4.2, SMPTE 421M Annex E).
#pragma once

#include <cstdint>
#include <span>

#include "platform/io/bytes.h"

namespace trovix::SPL {

constexpr uint8_t kEmulationPreventionByte = 0x03;

/// Is shown the bytes of one unit in order, and tells which of them are not payload. A 03 is dropped when
/// the two bytes before it are zero and neither of them comes before a byte that was dropped.
class EmulationPreventionFilter {
public:
    constexpr bool Drops(uint8_t byte) {
        const bool dropped = zeros_ == kZerosBeforeEscape && byte == kEmulationPreventionByte;
        if (byte != 0) {
            zeros_ = 0;
        } else if (zeros_ < kZerosBeforeEscape) {
            ++zeros_;
        }
        return dropped;
    }

    /// Whether the bytes shown last are zeros that a 03 may follow.
    constexpr bool InZeroRun() const { return zeros_ != 0; }

private:
    static constexpr uint8_t kZerosBeforeEscape = 2;

    uint8_t zeros_ = 0;
};

/// Copies the payload of `unit` into `payload` until either ends, and answers the number of bytes written.
inline size_t remove_emulation_prevention(ByteSpan unit, std::span<uint8_t> payload) {
    EmulationPreventionFilter filter;
    size_t written = 0;
    for (size_t read = 0; read < unit.size() && written < payload.size(); ++read) {
        if (!filter.Drops(unit[read])) payload[written++] = unit[read];
    }
    return written;
}

}  // namespace trovix::SPL
