/*
 * Turns a picture size and a sample shape into a reduced ratio, trying the 704-sample line first
 * and keeping it only when that lands exactly on 4:3 or 16:9.
 */
#include "video/detection/display_aspect.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace trovix {

SPL::AspectRatio reduce_aspect_ratio(uint32_t width, uint32_t height, SPL::AspectRatio sample,
                                     bool active_704) {
    if (sample.width == 0 || sample.height == 0) return {};
    // No header has more than 16 bits for a term of the sample aspect, so the products fit.
    uint64_t x = uint64_t{width} * sample.width * (active_704 ? 44 : 45);
    uint64_t y = uint64_t{height} * sample.height * 45;
    // A zero size skips the division, since gcd(0, 0) is 0.
    if (x != 0 && y != 0) {
        const uint64_t divisor = std::gcd(x, y);
        x /= divisor;
        y /= divisor;
    }
    // Both terms shift alike so that the larger fits 32 bits, at the cost of low bits.
    const auto excess_bits = std::bit_width(std::max(x, y) >> 32);
    return {static_cast<uint32_t>(x >> excess_bits), static_cast<uint32_t>(y >> excess_bits)};
}

SPL::AspectRatio display_aspect_ratio(uint32_t width, uint32_t height, SPL::AspectRatio sample) {
    const SPL::AspectRatio narrowed = reduce_aspect_ratio(width, height, sample, true);
    // 720x576 with 12:11 samples gives 380160:285120, which is 4:3; the full line would give
    // 15:11.
    if (narrowed == kAspect4By3 || narrowed == kAspect16By9) return narrowed;
    return reduce_aspect_ratio(width, height, sample, false);
}

}  // namespace trovix
