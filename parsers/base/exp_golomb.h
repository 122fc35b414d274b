// Exp-Golomb codes (ITU-T H.264 9.1, ITU-T H.265 9.2), over any source of bits.
#pragma once

#include <cstdint>

namespace trovix::SPL {

/// The value of ue(v) that stands for a code that no standard allows: one with 32 or more leading zeros.
constexpr uint32_t kOverlongExpGolombCode = UINT32_MAX;

/// Reads ue(v) through `read_bits(n)`, which gives the next n bits, 1 to 32. Gives `kOverlongExpGolombCode`
/// after 32 leading zeros, so that it ends over any source, also one that gives zeros once it has run out.
template <class ReadBits>
constexpr uint32_t read_exp_golomb(ReadBits&& read_bits) {
    constexpr uint32_t kMaxLeadingZeros = 31;
    uint32_t zeros = 0;
    while (read_bits(1) == 0) {
        if (zeros++ == kMaxLeadingZeros) return kOverlongExpGolombCode;
    }
    return zeros == 0 ? 0 : (1U << zeros) - 1 + read_bits(zeros);
}

/// The se(v) value of the ue(v) value `code` (9.1.1): 0, 1, -1, 2, -2 and so on.
constexpr int32_t signed_exp_golomb(uint32_t code) {
    if (code == kOverlongExpGolombCode) return INT32_MAX;
    const auto magnitude = static_cast<int32_t>((code + 1) / 2);
    return code % 2 != 0 ? magnitude : -magnitude;
}

}  // namespace trovix::SPL
