/*
 * Blends subpicture bitmaps into a picture in place. `draw_over` finds the picture's FourCC in
 * `kTargets`, lets a `Painter` check planes and strides, and draws the bitmaps in order, so a
 * later one lies over an earlier one. `Painter::draw` clips a bitmap and blends it pixel by pixel;
 * where pixels share chroma, that pass touches luma only and a second one blends each shared
 * sample by the average over its block. Colours are used as they stand, so palette entries must
 * have been looked up before.
 */
#include "modules/subpicture_core/picture_overlay.h"

#include <algorithm>
#include <cstdlib>

namespace trovix::subpic {
namespace {

enum class Layout : uint8_t {
    planar_420,  ///< Y, then two planes of a chroma sample for each 2 x 2 pixels.
    yuyv,        ///< Y0 U Y1 V for each two pixels.
    uyvy,        ///< U Y0 V Y1 for each two pixels.
    vuya,
    bgra,
    bgr,
    rgb565,  ///< Little-endian words, blue in the lowest bits.
    rgb555
};

struct Target {
    uint32_t fourcc;
    Layout layout;
    bool chroma_swapped;  ///< Plane 1 is V.
};

// Several FourCCs share a layout; I420 and YV12 differ only in which plane holds U.
constexpr Target kTargets[] = {
    {FOURCC_I420, Layout::planar_420, false}, {FOURCC_YV12, Layout::planar_420, true},
    {FOURCC_YUY2, Layout::yuyv, false},       {FOURCC_YUYV, Layout::yuyv, false},
    {FOURCC_YuYv, Layout::yuyv, false},       {FOURCC_UYVY, Layout::uyvy, false},
    {FOURCC_VUYA, Layout::vuya, false},       {FOURCC_BGRA, Layout::bgra, false},
    {FOURCC_BGR4, Layout::bgra, false},       {FOURCC_R32C, Layout::bgra, false},
    {FOURCC_BGR3, Layout::bgr, false},        {FOURCC_R565, Layout::rgb565, false},
    {FOURCC_R555, Layout::rgb555, false},
};

/// Bytes of a row of plane 0.
size_t row_bytes(Layout layout, uint32_t width) {
    switch (layout) {
        case Layout::planar_420: return width;
        case Layout::vuya:
        case Layout::bgra: return size_t{width} * 4;
        case Layout::bgr: return size_t{width} * 3;
        default: return size_t{width} * 2;
    }
}

// Rounds to nearest, with exact ends: alpha 255 gives `over` and 0 gives `under`. For 200 over 100
// at alpha 128 it is 38427 / 255 = 150.
uint8_t mix(uint8_t under, uint8_t over, uint32_t alpha) {
    return static_cast<uint8_t>((over * alpha + under * (255 - alpha) + 127) / 255);
}

/// The colour of a pixel of the bitmap, or null where it is outside, transparent or of no colour.
const subpicture_colour* colour_at(const Bitmap& bitmap, int64_t x, int64_t y) {
    // 64-bit coordinates keep the subtraction from overflowing at extreme bitmap positions.
    x -= bitmap.x;
    y -= bitmap.y;
    if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) return nullptr;
    // Needs `pixels` to hold width times height codes; only the code itself is checked, against
    // the number of colours.
    const uint8_t code = bitmap.pixels[static_cast<size_t>(y) * bitmap.width + static_cast<size_t>(x)];
    if (code >= bitmap.colours.size() || bitmap.colours[code].alpha == 0) return nullptr;
    return &bitmap.colours[code];
}

/// The alpha-weighted sum of the chroma of the pixels of a block, to blend one chroma sample with.
struct ChromaSum {
    uint32_t pixels = 0, alpha = 0, cb = 0, cr = 0;

    void add(const subpicture_colour* colour) {
        // A pixel without a colour still counts, which gives weight to the chroma underneath. In a
        // block of four with one opaque pixel of Cb 200 over 100, the result is (51000 + 100 * 765
        // + 510) / 1020 = 125.
        ++pixels;
        if (!colour) return;
        alpha += colour->alpha;
        cb += uint32_t{colour->alpha} * colour->cb;
        cr += uint32_t{colour->alpha} * colour->cr;
    }
    static uint8_t blend(uint8_t under, uint32_t weighted, uint32_t alpha, uint32_t pixels) {
        const uint32_t whole = 255 * pixels;
        return static_cast<uint8_t>((weighted + under * (whole - alpha) + whole / 2) / whole);
    }
    void blend_into(uint8_t& under_cb, uint8_t& under_cr) const {
        if (alpha == 0) return;
        under_cb = blend(under_cb, cb, alpha, pixels);
        under_cr = blend(under_cr, cr, alpha, pixels);
    }
};

void blend_rgb(uint8_t* bgr, const subpicture_colour& colour) {
    bgr[0] = mix(bgr[0], colour.blue, colour.alpha);
    bgr[1] = mix(bgr[1], colour.green, colour.alpha);
    bgr[2] = mix(bgr[2], colour.red, colour.alpha);
}

/// Widens 5 or 6 bits to 8, blends, and narrows again.
uint32_t blend_field(uint32_t value, uint32_t bits, uint8_t over, uint32_t alpha) {
    // Repeating the top bits in the low ones makes 31 become 255 and not 248; narrowing gives a
    // value blended at alpha 0 back unchanged.
    const auto wide = static_cast<uint8_t>(value << (8 - bits) | value >> (2 * bits - 8));
    return uint32_t{mix(wide, over, alpha)} >> (8 - bits);
}

void blend_word(uint8_t* pixel, const subpicture_colour& colour, uint32_t green_bits) {
    const uint32_t word = pixel[0] | pixel[1] << 8;
    // Red starts at bit 11 with six green bits and at bit 10 with five.
    const uint32_t red_shift = 5 + green_bits, green_mask = (1u << green_bits) - 1;
    uint32_t blended = word & ~((1u << (red_shift + 5)) - 1);  // R555 keeps its top bit
    blended |= blend_field(word & 0x1F, 5, colour.blue, colour.alpha);
    blended |= blend_field(word >> 5 & green_mask, green_bits, colour.green, colour.alpha) << 5;
    blended |= blend_field(word >> red_shift & 0x1F, 5, colour.red, colour.alpha) << red_shift;
    pixel[0] = static_cast<uint8_t>(blended);
    pixel[1] = static_cast<uint8_t>(blended >> 8);
}

class Painter {
public:
    Painter(const Target& target, const frame_desc& picture) : target_(target), picture_(picture) {}

    bool valid() const {
        if (picture_.width == 0 || picture_.height == 0 || !picture_.planes[0]) return false;
        // Strides may be negative, with each row stored before the one above it, so it is their
        // magnitude that must cover a row.
        if (size_t(std::abs(picture_.strides[0])) < row_bytes(target_.layout, picture_.width)) return false;
        if (target_.layout != Layout::planar_420) return true;
        // Rounded up: five pixels need three chroma samples.
        const size_t chroma = (size_t{picture_.width} + 1) / 2;
        return picture_.planes[1] && picture_.planes[2] && size_t(std::abs(picture_.strides[1])) >= chroma &&
               size_t(std::abs(picture_.strides[2])) >= chroma;
    }

    void draw(const Bitmap& bitmap) {
        const int64_t x0 = std::max<int64_t>(0, bitmap.x), y0 = std::max<int64_t>(0, bitmap.y);
        // Summed in 64 bits, since x plus width can go past 32. The end is exclusive.
        const int64_t x1 = std::min<int64_t>(picture_.width, int64_t{bitmap.x} + bitmap.width);
        const int64_t y1 = std::min<int64_t>(picture_.height, int64_t{bitmap.y} + bitmap.height);
        // The chroma passes take `x1 - 1` and `y1 - 1` as the last pixel, so an empty range must
        // not reach them.
        if (x0 >= x1 || y0 >= y1) return;
        for (int64_t y = y0; y < y1; ++y) {
            for (int64_t x = x0; x < x1; ++x) {
                if (const subpicture_colour* colour = colour_at(bitmap, x, y)) draw_pixel(x, y, *colour);
            }
        }
        if (target_.layout == Layout::planar_420) draw_chroma_420(bitmap, x0, y0, x1, y1);
        if (target_.layout == Layout::yuyv || target_.layout == Layout::uyvy)
            draw_chroma_422(bitmap, x0, y0, x1, y1);
    }

private:
    uint8_t* row(size_t plane, int64_t y) const {
        return picture_.planes[plane] + static_cast<ptrdiff_t>(y) * picture_.strides[plane];
    }

    /// Luma, or the whole pixel where each pixel has its own chroma.
    void draw_pixel(int64_t x, int64_t y, const subpicture_colour& colour) {
        uint8_t* line = row(0, y);
        const auto at = static_cast<size_t>(x);
        switch (target_.layout) {
            case Layout::planar_420: line[at] = mix(line[at], colour.y, colour.alpha); break;
            case Layout::yuyv: line[at * 2] = mix(line[at * 2], colour.y, colour.alpha); break;
            case Layout::uyvy: line[at * 2 + 1] = mix(line[at * 2 + 1], colour.y, colour.alpha); break;
            // The bytes are V, U, Y and a fourth that is left as it was, as in BGRA.
            case Layout::vuya: {
                uint8_t* pixel = line + at * 4;
                pixel[0] = mix(pixel[0], colour.cr, colour.alpha);
                pixel[1] = mix(pixel[1], colour.cb, colour.alpha);
                pixel[2] = mix(pixel[2], colour.y, colour.alpha);
                break;
            }
            case Layout::bgra: blend_rgb(line + at * 4, colour); break;
            case Layout::bgr: blend_rgb(line + at * 3, colour); break;
            case Layout::rgb565: blend_word(line + at * 2, colour, 6); break;
            case Layout::rgb555: blend_word(line + at * 2, colour, 5); break;
        }
    }

    void draw_chroma_420(const Bitmap& bitmap, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        const size_t u_plane = target_.chroma_swapped ? 2 : 1, v_plane = target_.chroma_swapped ? 1 : 2;
        // Blocks that the bitmap covers in part are included: when it starts at x = 3, the first
        // block holds pixels 2 and 3, and pixel 2 counts as uncovered.
        for (int64_t cy = y0 / 2; cy <= (y1 - 1) / 2; ++cy) {
            uint8_t* u_row = row(u_plane, cy);
            uint8_t* v_row = row(v_plane, cy);
            for (int64_t cx = x0 / 2; cx <= (x1 - 1) / 2; ++cx) {
                ChromaSum sum;
                // At an odd picture size the last block is cut to the pixels that exist, so they
                // alone set the weight.
                for (int64_t y = cy * 2; y < std::min<int64_t>(cy * 2 + 2, picture_.height); ++y) {
                    for (int64_t x = cx * 2; x < std::min<int64_t>(cx * 2 + 2, picture_.width); ++x) {
                        sum.add(colour_at(bitmap, x, y));
                    }
                }
                sum.blend_into(u_row[cx], v_row[cx]);
            }
        }
    }

    /// At an odd width the last pixel has a U byte and no V byte.
    void draw_chroma_422(const Bitmap& bitmap, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        const size_t u_at = target_.layout == Layout::yuyv ? 1 : 0, v_at = u_at + 2;
        const size_t bytes = row_bytes(target_.layout, picture_.width);
        for (int64_t y = y0; y < y1; ++y) {
            uint8_t* line = row(0, y);
            for (int64_t pair = x0 / 2; pair <= (x1 - 1) / 2; ++pair) {
                ChromaSum sum;
                for (int64_t x = pair * 2; x < std::min<int64_t>(pair * 2 + 2, picture_.width); ++x) {
                    sum.add(colour_at(bitmap, x, y));
                }
                const size_t base = static_cast<size_t>(pair) * 4;
                uint8_t none = 0;
                // At width 5 a row has 10 bytes; the last pair starts at byte 8, and in YUYV its V
                // would be byte 11, so that write goes to `none`.
                sum.blend_into(line[base + u_at], base + v_at < bytes ? line[base + v_at] : none);
            }
        }
    }

    // References, so both must outlive the painter; `draw_over` uses it only within its own call.
    const Target& target_;
    const frame_desc& picture_;
};

}  // namespace

bool draw_over(const Shown& shown, const frame_desc& picture) {
    const auto* target = std::ranges::find(kTargets, picture.fourcc, &Target::fourcc);
    if (target == std::end(kTargets)) return false;
    Painter painter(*target, picture);
    // Checked before the first pixel, and even when `shown` has no bitmaps, so the answer depends
    // on the picture alone.
    if (!painter.valid()) return false;
    for (const Bitmap& bitmap : shown.bitmaps) painter.draw(bitmap);
    return true;
}

}  // namespace trovix::subpic
