// DVD subpicture units made from a description, as the DVD-Video specification codes them.
#pragma once

#include <array>
#include <optional>

#include "tests/support/media.h"

namespace trovix::test {

struct DvdUnitLayout {
    uint16_t x = 0, y = 0;
    uint16_t width = 1, height = 1;
    Bytes pixels;                               ///< Pixel codes 0-3, `width` a row; empty for all code 1.
    std::array<uint8_t, 4> colour{0, 1, 2, 3};  ///< Palette entry by pixel code.
    std::array<uint8_t, 4> contrast{0, 15, 15, 15};
    uint16_t start_delay = 0;  ///< In the units of display control sequences, 1024 / 90000 s.
    std::optional<uint16_t> stop_delay;
    bool forced = false;
};

/// A whole unit: size word, both fields, and a display control sequence that starts it and, with a stop
/// delay, one that stops it.
Bytes build_dvd_unit(const DvdUnitLayout& layout);

/// The ticks of a delay of a display control sequence.
constexpr int64_t ticks_of_delay(uint16_t delay) { return int64_t{delay} * 1024 * 300; }

}  // namespace trovix::test
