// A subpicture drawn over a delivered picture, in each pixel format the importer delivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "tests/modules_subpicture/dvd_unit_builder.h"
#include "tests/modules_subpicture/subpicture_module.h"

namespace trovix::test {
namespace {

// The order matters: is_yuv takes every kind up to vuya as YUV, so a new YUV kind belongs before
// bgra.
enum class Kind { planar, yuyv, uyvy, vuya, bgra, bgr, rgb565, rgb555 };

struct Format {
    uint32_t fourcc;
    Kind kind;
    const char* name;
};

// The blending tests take entry 0 and count on planar I420 there. The names become test name
// suffixes, so they must be alphanumeric and unique.
constexpr Format kFormats[] = {
    {FOURCC_I420, Kind::planar, "I420"}, {FOURCC_YV12, Kind::planar, "YV12"},
    {FOURCC_YUY2, Kind::yuyv, "YUY2"},   {FOURCC_YUYV, Kind::yuyv, "YUYV"},
    {FOURCC_YuYv, Kind::yuyv, "YuYv"},   {FOURCC_UYVY, Kind::uyvy, "UYVY"},
    {FOURCC_VUYA, Kind::vuya, "VUYA"},   {FOURCC_BGRA, Kind::bgra, "BGRA"},
    {FOURCC_BGR4, Kind::bgra, "BGR4"},   {FOURCC_R32C, Kind::bgra, "R32C"},
    {FOURCC_BGR3, Kind::bgr, "BGR3"},    {FOURCC_R565, Kind::rgb565, "R565"},
    {FOURCC_R555, Kind::rgb555, "R555"},
};

bool is_yuv(Kind kind) { return kind <= Kind::vuya; }

/// A picture in memory, rows without padding; planar chroma follows the luma.
struct Picture {
    Format format;
    uint32_t width, height;
    Bytes bytes;

    Picture(const Format& picture_format, uint32_t picture_width, uint32_t picture_height)
        : format(picture_format), width(picture_width), height(picture_height) {
        // Chroma sizes round up for odd pictures: 15 x 9 planar needs 135 luma bytes and two
        // planes of 8 x 5, together 215. Packed formats have zero chroma, which leaves the luma
        // term alone.
        bytes.resize(luma_stride() * height + 2 * chroma_stride() * chroma_rows());
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(37 + i * 11);  // distinct
    }
    size_t luma_stride() const {
        switch (format.kind) {
            case Kind::planar: return width;
            case Kind::vuya:
            case Kind::bgra: return width * 4;
            case Kind::bgr: return width * 3;
            default: return width * 2;
        }
    }
    size_t chroma_stride() const { return format.kind == Kind::planar ? (width + 1) / 2 : 0; }
    size_t chroma_rows() const { return format.kind == Kind::planar ? (height + 1) / 2 : 0; }

    // Describes the same memory in either direction. Bottom-up, a plane's pointer goes to its last
    // row in memory and the stride turns negative: 16 x 10 BGRA starts at byte 576 with stride
    // -64. The description points into `bytes`, so the picture must outlive it.
    frame_desc describe(bool bottom_up = false) {
        frame_desc frame{.width = width, .height = height, .fourcc = format.fourcc};
        uint8_t* plane = bytes.data();
        const size_t strides[3] = {luma_stride(), chroma_stride(), chroma_stride()};
        const size_t rows[3] = {height, chroma_rows(), chroma_rows()};
        for (size_t i = 0; i < (format.kind == Kind::planar ? 3u : 1u); ++i) {
            frame.planes[i] = bottom_up ? plane + (rows[i] - 1) * strides[i] : plane;
            frame.strides[i] =
                static_cast<int32_t>(bottom_up ? -ptrdiff_t(strides[i]) : ptrdiff_t(strides[i]));
            // Planes follow one another in memory whatever the direction, so this advances from
            // the plane's first byte and not from the pointer handed out.
            plane += strides[i] * rows[i];
        }
        return frame;
    }

    // Gives -1, which no byte can equal, for a position past the row. At width 15 the YUYV row has
    // 30 bytes, and the V byte of pixel 14 would be at 31.
    int byte_of_row(const uint8_t* row, size_t at) const { return at < luma_stride() ? row[at] : -1; }

    /// Y, Cb, Cr of a YUV format or R, G, B of an RGB one (16-bit formats widened), at a pixel.
    std::array<int, 3> pixel(uint32_t x, uint32_t y) const {
        // `y` counts rows in memory, so a caller that drew bottom-up has to mirror it first.
        const uint8_t* row = bytes.data() + y * luma_stride();
        switch (format.kind) {
            case Kind::planar: {
                const uint8_t* chroma =
                    bytes.data() + luma_stride() * height + (y / 2) * chroma_stride() + x / 2;
                const size_t plane = chroma_stride() * chroma_rows();
                // YV12 stores Cr before Cb; swapping the plane offsets returns Cb, then Cr for
                // both planar formats.
                const bool swapped = format.fourcc == FOURCC_YV12;
                return {row[x], chroma[swapped ? plane : 0], chroma[swapped ? 0 : plane]};
            }
            // At an odd width the last pixel has no V byte.
            case Kind::yuyv: return {row[x * 2], row[x / 2 * 4 + 1], byte_of_row(row, x / 2 * 4 + 3)};
            case Kind::uyvy: return {row[x * 2 + 1], row[x / 2 * 4], byte_of_row(row, x / 2 * 4 + 2)};
            case Kind::vuya: return {row[x * 4 + 2], row[x * 4 + 1], row[x * 4]};
            case Kind::bgra: return {row[x * 4 + 2], row[x * 4 + 1], row[x * 4]};
            case Kind::bgr: return {row[x * 3 + 2], row[x * 3 + 1], row[x * 3]};
            case Kind::rgb565:
            case Kind::rgb555: {
                // A little-endian word with blue in the low 5 bits, then green with 6 or 5 bits,
                // then red. Widening only shifts, so the low bits stay zero and full red reads as
                // 248, not 255; the tolerance for these formats allows for that.
                const int word = row[x * 2] | row[x * 2 + 1] << 8;
                const int green_bits = format.kind == Kind::rgb565 ? 6 : 5;
                const int red = word >> (5 + green_bits) & 31, green = word >> 5 & ((1 << green_bits) - 1);
                return {red << 3, green << (8 - green_bits), (word & 31) << 3};
            }
        }
        return {};
    }
};

/// BT.601, video range, as floating point.
std::array<int, 3> rgb_of(int y, int cb, int cr) {
    // Stretches luma from 16-235 and chroma from 16-240 to full scale before the matrix. The test
    // colour Y 180, Cb 60, Cr 200 comes to about 306, 159 and 54, and clamping makes red 255.
    const double luma = (y - 16) * 255.0 / 219.0, u = (cb - 128) * 255.0 / 224.0,
                 v = (cr - 128) * 255.0 / 224.0;
    const auto channel = [](double value) { return int(std::lround(std::clamp(value, 0.0, 255.0))); };
    return {channel(luma + 1.402 * v), channel(luma - 0.344136 * u - 0.714136 * v),
            channel(luma + 1.772 * u)};
}

// Three different values, so that exchanged channels, Cb and Cr above all, show up in a
// comparison.
constexpr uint8_t kY = 180, kCb = 60, kCr = 200;

// Cr comes before Cb in an entry's bytes, unlike the Y, Cb, Cr order that Picture::pixel returns.
subpicture_palette palette_with_entry_5() {
    subpicture_palette palette{};
    palette.entries[5][1] = kY;
    palette.entries[5][2] = kCr;
    palette.entries[5][3] = kCb;
    return palette;
}

/// The precision of a format's channels: exact for YUV, one step of 8 bits for RGB, one of 5 or 6 bits for
/// the 16-bit formats.
int tolerance(Kind kind) {
    // The 16-bit formats drop up to 7 of 255 for red and blue: the test colour's red 255 reads
    // back as 248 and its blue 54 as 48, both within 8.
    if (is_yuv(kind)) return 0;
    return kind == Kind::rgb565 || kind == Kind::rgb555 ? 8 : 1;
}

class PictureOverlay : public testing::TestWithParam<Format> {
protected:
    // Declared before the decoder because members are destroyed in reverse order: the decoder must
    // be gone before its module is unloaded.
    SubpicModule module_;
    const SubpictureDecoder decoder_ = module_.open();

    /// An opaque box of entry 5 from `x`, `y`, shown at time 0.
    void feed_box(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t contrast = 15) {
        // The unit has no pixels of its own, which means code 1 throughout; code 1 maps to palette
        // entry 5 and takes the given contrast, while the other codes have contrast 0. Setting the
        // render time comes last, as it selects what later render calls draw.
        decoder_.set_palette(palette_with_entry_5());
        const DvdUnitLayout layout{.x = x,
                                   .y = y,
                                   .width = width,
                                   .height = height,
                                   .colour = {0, 5, 0, 0},
                                   .contrast = {0, contrast, 0, 0}};
        decoder_.feed({build_dvd_unit(layout), 0});
        decoder_.set_render_time(0);
    }
};

TEST_P(PictureOverlay, AnOpaqueBoxTakesItsColourAndLeavesTheRestAlone) {
    const Format format = GetParam();
    // Even position and size make each 2 x 2 chroma block lie wholly inside or wholly outside the
    // box, so YUV chroma can be compared exactly too.
    feed_box(4, 2, 6, 4);
    // One decoder draws both times: rendering must not use up what is shown.
    for (const bool bottom_up : {false, true}) {
        SCOPED_TRACE(bottom_up ? "bottom-up" : "top-down");
        Picture picture(format, 16, 10);
        const Picture before = picture;
        ASSERT_EQ(decoder_.render(picture.describe(bottom_up)), 0u);
        const std::array<int, 3> rgb = rgb_of(kY, kCb, kCr);
        const std::array<int, 3> colour = is_yuv(format.kind) ? std::array<int, 3>{kY, kCb, kCr} : rgb;
        for (uint32_t y = 0; y < 10; ++y) {
            for (uint32_t x = 0; x < 16; ++x) {
                // Bottom-up, the picture's row y is the memory's row 9 - y.
                const uint32_t row = bottom_up ? 9 - y : y;
                const bool inside = x >= 4 && x < 10 && y >= 2 && y < 6;
                // Mirroring suits subsampled chroma as well because the height is even: picture
                // row 2 is memory row 7, whose chroma row 3 mirrors picture chroma row 1 of five.
                const std::array<int, 3> got = picture.pixel(x, row);
                const std::array<int, 3> expected = inside ? colour : before.pixel(x, row);
                for (size_t channel = 0; channel < 3; ++channel) {
                    // Pixels outside must match exactly in each format; the tolerance covers only
                    // the colour conversion inside.
                    EXPECT_NEAR(got[channel], expected[channel], inside ? tolerance(format.kind) : 0)
                        << "pixel " << x << "," << y << " channel " << channel;
                }
            }
        }
        if (format.kind == Kind::bgra || format.kind == Kind::vuya || format.kind == Kind::rgb555) {
            // Alpha bytes and the unused bit stay as they were.
            const size_t at =
                (bottom_up ? 9 - 3 : 3) * picture.luma_stride() + 5 * (format.kind == Kind::rgb555 ? 2 : 4);
            // Pixel 5,3 lies in the box, so its colour was written. Its top byte is at offset 3 in
            // the 32-bit formats and at offset 1 in RGB555, where just bit 15 is spare and the
            // rest holds red and green.
            const size_t last = format.kind == Kind::rgb555 ? at + 1 : at + 3;
            EXPECT_EQ(picture.bytes[last] & 0x80, before.bytes[last] & 0x80);
            if (format.kind != Kind::rgb555) {
                EXPECT_EQ(picture.bytes[last], before.bytes[last]);
            }
        }
    }
}

/// A box that runs past the right and bottom edges of a picture of odd size is drawn where the picture is.
TEST_P(PictureOverlay, ABoxIsClippedToAPictureOfOddSize) {
    const Format format = GetParam();
    // The box spans columns 10-29 and rows 6-25, so in a 15 x 9 picture only columns 10-14 and
    // rows 6-8 remain.
    feed_box(10, 6, 20, 20);
    Picture picture(format, 15, 9);
    ASSERT_EQ(decoder_.render(picture.describe()), 0u);
    const std::array<int, 3> expected =
        is_yuv(format.kind) ? std::array<int, 3>{kY, kCb, kCr} : rgb_of(kY, kCb, kCr);
    EXPECT_NEAR(picture.pixel(14, 8)[0], expected[0], tolerance(format.kind));
    if (format.kind == Kind::yuyv || format.kind == Kind::uyvy) {
        // The last pixel of an odd row has its U byte, which the box covers alone.
        const size_t u = 8 * picture.luma_stride() + (format.kind == Kind::yuyv ? 29 : 28);
        // The last row starts at byte 240, which puts this at byte 269 for YUYV and 268 for UYVY.
        // Pixel 14 has no partner to average with, hence the exact value.
        EXPECT_EQ(picture.bytes[u], kCb);
    }
}

INSTANTIATE_TEST_SUITE_P(EachFourcc, PictureOverlay, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format>& param) {
                             return std::string(param.param.name);
                         });

// Tests on one fixed format. They borrow the fixture's box and decoder but must not call GetParam,
// which has no value in a TEST_F.
class OverlayBlending : public PictureOverlay {};

TEST_F(OverlayBlending, ATranslucentColourIsMixedWithThePicture) {
    feed_box(0, 0, 2, 2, 8);  // alpha 136 of 255
    Picture picture(kFormats[0], 4, 4);
    const Picture before = picture;
    ASSERT_EQ(decoder_.render(picture.describe()), 0u);
    // Weights 136 and 119 add up to 255, and 127 rounds to the nearest. Luma at 1,1 is 92 before,
    // so (180 * 136 + 92 * 119 + 127) / 255 gives 139.
    const auto mixed = [](int under, int over) { return (over * 136 + under * 119 + 127) / 255; };
    EXPECT_EQ(picture.pixel(1, 1)[0], mixed(before.pixel(1, 1)[0], kY));
    EXPECT_EQ(picture.pixel(1, 1)[1], mixed(before.pixel(1, 1)[1], kCb));
}

TEST_F(OverlayBlending, AChromaSampleHalfCoveredTakesHalfTheColour) {
    feed_box(1, 0, 3, 2);  // covers the right half of the first 2 x 2 block
    Picture picture(kFormats[0], 4, 2);
    const Picture before = picture;
    ASSERT_EQ(decoder_.render(picture.describe()), 0u);
    // Two of the block's four pixels are covered, so the sample is the rounded mean: Cb 125 and 60
    // give 93, Cr 147 and 200 give 174. Luma has no such sharing, and pixel 0,0 stays as it was.
    EXPECT_EQ(picture.pixel(0, 0)[1], (before.pixel(0, 0)[1] + kCb + 1) / 2);
    EXPECT_EQ(picture.pixel(0, 0)[2], (before.pixel(0, 0)[2] + kCr + 1) / 2);
    EXPECT_EQ(picture.pixel(0, 0)[0], before.pixel(0, 0)[0]);
}

TEST_F(OverlayBlending, AHostPaletteSentLaterColoursWhatIsShown) {
    feed_box(0, 0, 2, 2);
    // Sent after the unit was fed and its time selected, and with no new unit; the luma of 100
    // instead of 180 proves that the colours are not fixed when the unit is decoded.
    subpicture_palette palette = palette_with_entry_5();
    palette.entries[5][1] = 100;
    decoder_.set_palette(palette);
    Picture picture(kFormats[0], 2, 2);
    ASSERT_EQ(decoder_.render(picture.describe()), 0u);
    EXPECT_EQ(picture.pixel(0, 0)[0], 100);
}

TEST_F(OverlayBlending, DescriptionsThatCannotBeDrawnIntoAreRefusedUntouched) {
    feed_box(0, 0, 2, 2);
    Picture picture(kFormats[0], 4, 4);
    const Bytes before = picture.bytes;
    // Each change starts from a fresh valid description, so a refusal has a single cause. An error
    // code is not enough: the picture must also be unchanged.
    const auto refused = [&](auto change) {
        frame_desc frame = picture.describe();
        change(frame);
        return decoder_.render(frame) != 0 && picture.bytes == before;
    };
    EXPECT_TRUE(refused([](frame_desc& frame) { frame.fourcc = TROVIX_FOURCC('N', 'V', '1', '2'); }));
    EXPECT_TRUE(refused([](frame_desc& frame) { frame.planes[2] = nullptr; }));
    EXPECT_TRUE(refused([](frame_desc& frame) { frame.width = 0; }));
    // A stride of 2 cannot hold a row of 4 pixels.
    EXPECT_TRUE(refused([](frame_desc& frame) { frame.strides[0] = 2; }));
    frame_desc frame = picture.describe();
    // The description itself is valid here; the size one byte short is the only reason to refuse.
    EXPECT_NE(decoder_.command(SUBPICTURE_RENDER, &frame, sizeof frame - 1), 0u);
    // Nothing shown: served, and nothing drawn.
    decoder_.set_render_time(-1);
    // Time -1 lies before the box's start at 0, so the call succeeds without touching a byte.
    EXPECT_EQ(decoder_.render(picture.describe()), 0u);
    EXPECT_EQ(picture.bytes, before);
}

}  // namespace
}  // namespace trovix::test
