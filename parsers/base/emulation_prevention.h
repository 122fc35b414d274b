// The emulation-prevention bytes of H.264, HEVC and VC-1: the 03 of 00 00 03 (ITU-T H.264 clause 7.4.1).
#pragma once

#include <cstdint>

namespace SPL {

/// Is shown the bytes of one unit in order, and tells which of them are not payload.
class EmulationPreventionFilter {
public:
    constexpr bool Drops(uint8_t byte) {
        const bool dropped = zeros_ == 2 && byte == 0x03;
        zeros_ = byte != 0 ? 0 : zeros_ == 0 ? 1 : 2;
        return dropped;
    }

private:
    uint8_t zeros_ = 0;
};

}  // namespace SPL
