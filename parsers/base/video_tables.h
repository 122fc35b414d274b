// Tables that several video standards share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace trovix::SPL {

/// 0:0 when not specified.
struct AspectRatio {
    uint32_t width = 0;
    uint32_t height = 0;

    bool operator==(const AspectRatio&) const = default;
};

/// ITU-T H.264 Table E-1. Its first entries are also those of VC-1 (to 13), and of MPEG-4 Visual and H.263
/// (to `kLastSharedPixelAspectCode`). A reserved code is not specified.
constexpr AspectRatio sample_aspect_ratio(uint32_t code) {
    constexpr std::array<AspectRatio, 17> kRatios = {{
        // clang-format off
        {0, 0},   {1, 1},   {12, 11}, {10, 11}, {16, 11},  {40, 33}, {24, 11}, {20, 11}, {32, 11},
        {80, 33}, {18, 11}, {15, 11}, {64, 33}, {160, 99}, {4, 3},   {3, 2},   {2, 1},
        // clang-format on
    }};
    return code < kRatios.size() ? kRatios[code] : AspectRatio{};
}

/// The last code that MPEG-4 Visual (ISO/IEC 14496-2 Table 6-12) and H.263 (Table 6) do not reserve, but for
/// the extended one.
constexpr uint8_t kLastSharedPixelAspectCode = 5;

/// The four-bit aspect code of MPEG-4 Visual, H.263 and VC-1 after which the two terms follow.
constexpr uint8_t kExtendedAspectCode = 15;

/// The raster index of each position of the zigzag scan over a square block.
template <size_t Side>
constexpr auto kZigzagScan = [] {
    std::array<uint8_t, Side * Side> scan{};
    size_t position = 0;
    for (size_t diagonal = 0; diagonal < 2 * Side - 1; ++diagonal) {
        for (size_t step = 0; step <= diagonal; ++step) {
            const size_t row = diagonal % 2 != 0 ? step : diagonal - step;
            const size_t column = diagonal - row;
            if (row < Side && column < Side) scan[position++] = static_cast<uint8_t>(row * Side + column);
        }
    }
    return scan;
}();

}  // namespace trovix::SPL
