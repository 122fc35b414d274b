/*
 * Converts colours with integer matrices, so that a subpicture_colour holds both its YCbCr and its
 * RGB form. The palette constructors and the text parser run these conversions once per entry,
 * with alpha 255 and index 0. A later lookup copies an entry and sets only alpha and index,
 * leaving the colour components as they were stored.
 */
#include "modules/subpicture_core/colour.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace trovix::subpic {
namespace {

uint8_t clamped(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

/// Fixed point with 16 fractional bits, rounded.
int scaled(int value, int factor) { return (value * factor + (1 << 15)) >> 16; }

// The BT.601 matrices for 8-bit video range, factors times 65536.
constexpr int kLuma = 76309;                           // 255 / 219
constexpr int kRedFromCr = 104597;                     // 1.402 * 255 / 224
constexpr int kGreenFromCb = 25675;                    // 0.344136 * 255 / 224
constexpr int kGreenFromCr = 53279;                    // 0.714136 * 255 / 224
constexpr int kBlueFromCb = 132201;                    // 1.772 * 255 / 224
constexpr int kYFromRgb[3] = {16829, 33039, 6416};     // 0.299, 0.587, 0.114 times 219 / 255
// The three factors sum to 0, here and in the Cr row, so a grey comes out at exactly 128; changing
// one alone would tint greys.
constexpr int kCbFromRgb[3] = {-9714, -19070, 28784};  // times 224 / 255
constexpr int kCrFromRgb[3] = {28784, -24103, -4681};

}  // namespace

subpicture_colour colour_from_ycbcr(uint8_t y, uint8_t cb, uint8_t cr, uint8_t alpha) {
    const int luma = scaled(y - 16, kLuma);
    const int u = cb - 128, v = cr - 128;
    // Y 81, Cb 90, Cr 240 gives luma 76, red 76 + 179 = 255, green 76 + 15 - 91 = 0 and blue 76 -
    // 77 = -1, which the clamp turns into 0 instead of letting it wrap to 255.
    return {.y = y,
            .cb = cb,
            .cr = cr,
            .alpha = alpha,
            .red = clamped(luma + scaled(v, kRedFromCr)),
            .green = clamped(luma - scaled(u, kGreenFromCb) - scaled(v, kGreenFromCr)),
            .blue = clamped(luma + scaled(u, kBlueFromCb)),
            .index = 0};
}

subpicture_colour colour_from_rgb(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    const auto mixed = [&](const int(&factors)[3]) {
        return (red * factors[0] + green * factors[1] + blue * factors[2] + (1 << 15)) >> 16;
    };
    return {.y = clamped(16 + mixed(kYFromRgb)),
            .cb = clamped(128 + mixed(kCbFromRgb)),
            .cr = clamped(128 + mixed(kCrFromRgb)),
            .alpha = alpha,
            .red = red,
            .green = green,
            .blue = blue,
            .index = 0};
}

Palette::Palette() {
    for (size_t i = 0; i < entries_.size(); ++i) {
        // Multiplying before dividing lets the last entry reach 235; entry 1 gets 16 + 219 / 15 =
        // 30.
        entries_[i] = colour_from_ycbcr(static_cast<uint8_t>(16 + i * 219 / 15), 128, 128, 255);
    }
}

Palette::Palette(const subpicture_palette& palette) {
    for (size_t i = 0; i < entries_.size(); ++i) {
        const uint8_t* entry = palette.entries[i];  // 0, Y, Cr, Cb
        entries_[i] = colour_from_ycbcr(entry[1], entry[3], entry[2], 255);
    }
}

std::optional<Palette> Palette::from_idx_text(std::string_view text) {
    constexpr std::string_view kKey = "palette:";
    for (size_t line = 0; line < text.size();) {
        size_t end = text.find('\n', line);
        if (end == std::string_view::npos) end = text.size();
        std::string_view rest = text.substr(line, end - line);
        line = end + 1;
        if (rest.substr(0, kKey.size()) != kKey) continue;
        rest.remove_prefix(kKey.size());
        Palette palette;
        for (subpicture_colour& entry : palette.entries_) {
            // from_chars skips no leading white space, so the separators have to go first.
            while (!rest.empty() &&
                   (rest.front() == ',' || std::isspace(static_cast<unsigned char>(rest.front())))) {
                rest.remove_prefix(1);
            }
            uint32_t rgb = 0;
            const auto [next, error] = std::from_chars(rest.data(), rest.data() + rest.size(), rgb, 16);
            // A line with fewer than 16 values ends here too, since from_chars fails on empty
            // input; a later palette line is then not tried. Values after the sixteenth are
            // ignored.
            if (error != std::errc() || rgb > 0xFFFFFF) return std::nullopt;
            rest.remove_prefix(static_cast<size_t>(next - rest.data()));
            entry = colour_from_rgb(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255);
        }
        return palette;
    }
    return std::nullopt;
}

subpicture_colour Palette::colour(uint8_t index, uint8_t contrast) const {
    subpicture_colour colour = entries_[index & 0xF];
    // Spreads 0-15 over 0-255: 8 becomes 136 and 15 becomes 255.
    colour.alpha = static_cast<uint8_t>((contrast & 0xF) * 17);
    colour.index = index & 0xF;
    return colour;
}

}  // namespace trovix::subpic
