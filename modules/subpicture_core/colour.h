// Subpicture colours, and the DVD palette through which the units name them.
#pragma once

#include <trovix/module/subpicture_decoder.h>

#include <array>
#include <optional>
#include <string_view>

namespace trovix::subpic {

/// BT.601, video range: Y 16-235, Cb and Cr 16-240 around 128.
subpicture_colour colour_from_ycbcr(uint8_t y, uint8_t cb, uint8_t cr, uint8_t alpha);
subpicture_colour colour_from_rgb(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

/// The 16 colours that the units of a DVD subpicture stream choose from.
class Palette {
public:
    /// Until a stream or host gives one: a grey ramp from black to white, so that every entry shows.
    Palette();
    explicit Palette(const subpicture_palette& entries);

    /// The "palette:" line of an "idx" text (16 RGB values in hexadecimal), as Matroska and VobSub carry it;
    /// none when the text has no such line with 16 values.
    static std::optional<Palette> from_idx_text(std::string_view text);

    /// The entry `index` (0-15) with the alpha of a contrast value (0-15).
    subpicture_colour colour(uint8_t index, uint8_t contrast) const;

private:
    std::array<subpicture_colour, SUBPICTURE_PALETTE_ENTRIES> entries_;
};

}  // namespace trovix::subpic
