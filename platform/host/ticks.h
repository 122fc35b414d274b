// Arithmetic on the 27 MHz clock that is safe on any value a file can hold.
#pragma once

#include <trovix/base.h>

#include <limits>

namespace trovix {

constexpr int64_t kTicksPerSecond = TROVIX_TICKS_PER_SECOND;
constexpr int64_t kTicksPerMillisecond = kTicksPerSecond / 1000;
constexpr int64_t kTicksPer90kHz = 300;
constexpr double kTicksPer100ns = 2.7;
constexpr int64_t kNoTime = TROVIX_NO_TIME;

/// Truncates toward zero; not-a-number gives 0. 64-bit results stay within 2^60, so a few of them can be
/// added.
template <class Integer = int64_t>
constexpr Integer truncated(double value) {
    constexpr double kLimit = 0x1p60;
    constexpr double kHighest = sizeof(Integer) < 8 ? double(std::numeric_limits<Integer>::max()) : kLimit;
    constexpr double kSignedLowest = sizeof(Integer) < 8 ? -kHighest : -kLimit;
    constexpr double kLowest = std::numeric_limits<Integer>::is_signed ? kSignedLowest : 0;
    if (value >= kHighest) return static_cast<Integer>(kHighest);
    if (value <= kLowest) return static_cast<Integer>(kLowest);
    return value > kLowest ? static_cast<Integer>(value) : 0;
}

/// To the nearest integer, halves away from zero.
template <class Integer = int64_t>
constexpr Integer rounded(double value) {
    return truncated<Integer>(value < 0 ? value - 0.5 : value + 0.5);
}

constexpr int64_t ticks_to_100ns(double ticks) { return rounded(ticks / kTicksPer100ns); }
constexpr int64_t ticks_from_100ns(int64_t units) {
    return rounded(static_cast<double>(units) * kTicksPer100ns);
}
/// For messages.
constexpr int milliseconds_of(int64_t ticks) { return static_cast<int>(ticks / kTicksPerMillisecond); }

}  // namespace trovix
