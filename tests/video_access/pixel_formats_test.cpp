// The thirteen output FourCCs, in the library's buffers in both row orders and in frames of the host's own,
// against FFmpeg's conversion of the same picture.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "tests/support/media.h"
#include "tests/video_access/importer_host.h"

namespace trovix::test {
namespace {

// Runs each output format through two parameterised tests that seek to one fixed frame and compare
// the result with FFmpeg's raw output for the same frame. Both sides are first brought into the
// same shape, a list of tightly packed planes with the top row first, so that strides, padding and
// row direction drop out before bytes are compared. The first test reads the buffers the library
// owns and turns them where the rows run upwards. The second hands over a frame description with
// positive or negative strides and reads the picture back through that same description. The final
// check also compares the picture upside down, which proves that row order was really tested.
constexpr const char* kFixture = "va_progressive.m2v";
// Counted from 0 on both sides: the seek takes this number, and the FFmpeg filter selects the
// picture whose n equals it.
constexpr uint32_t kFrame = 20;

struct Format {
    uint32_t fourcc;
    const char* name;
    const char* ffmpeg_format;  ///< What FFmpeg calls the same layout; for VUYA the planes it is made from.
    // The 0 also selects the three-plane branch in the reference and in both tests.
    uint32_t bytes_per_pixel;   ///< Of plane 0; 0 for the planar formats.
    // Decides which stride field describes the library's packed buffer, and which way up its rows
    // are expected to run.
    bool rgb;
    bool swap_chroma;  ///< YV12: V before U.
};

const Format kFormats[] = {
    {FOURCC_I420, "I420", "yuv420p", 0, false, false}, {FOURCC_YV12, "YV12", "yuv420p", 0, false, true},
    {FOURCC_YUY2, "YUY2", "yuyv422", 2, false, false}, {FOURCC_YUYV, "YUYV", "yuyv422", 2, false, false},
    {FOURCC_YuYv, "YuYv", "yuyv422", 2, false, false}, {FOURCC_UYVY, "UYVY", "uyvy422", 2, false, false},
    {FOURCC_VUYA, "VUYA", "yuv444p", 4, false, false}, {FOURCC_BGRA, "BGRA", "bgra", 4, true, false},
    {FOURCC_BGR4, "BGR4", "bgra", 4, true, false},     {FOURCC_R32C, "R32C", "bgra", 4, true, false},
    {FOURCC_BGR3, "BGR3", "bgr24", 3, true, false},    {FOURCC_R565, "R565", "rgb565le", 2, true, false},
    {FOURCC_R555, "R555", "rgb555le", 2, true, false},
};

/// One plane's rows, top row first.
struct Plane {
    uint32_t row_bytes;
    uint32_t rows;
    std::vector<uint8_t> bytes;
};
using PlanarPicture = std::vector<Plane>;

/// Reads rows as the description walks them: from the plane pointer on, a stride at a time.
Plane read_plane(const uint8_t* first_row, int32_t stride, uint32_t row_bytes, uint32_t rows) {
    Plane plane{row_bytes, rows, {}};
    for (uint32_t row = 0; row < rows; ++row) {
        // The row is widened to signed 64 bits because the stride can be negative. Row 2 at stride
        // -416 must give -832; in 32-bit unsigned arithmetic it would wrap to an offset of almost
        // 4 GiB.
        const uint8_t* line = first_row + int64_t{row} * stride;
        plane.bytes.insert(plane.bytes.end(), line, line + row_bytes);
    }
    return plane;
}

Plane upside_down(const Plane& plane) {
    Plane turned{plane.row_bytes, plane.rows, {}};
    // The test comes before the decrement, so three rows are visited as 2, 1, 0, and a plane
    // without rows skips the loop although the counter is unsigned.
    for (uint32_t row = plane.rows; row-- > 0;) {
        const auto line = plane.bytes.begin() + int64_t{row} * plane.row_bytes;
        turned.bytes.insert(turned.bytes.end(), line, line + plane.row_bytes);
    }
    return turned;
}

/// FFmpeg's picture of the frame in the format's layout, top row first.
PlanarPicture reference(const std::string& path, const Format& format, uint32_t width, uint32_t height) {
    // The backslash keeps the comma inside eq() from ending the filter. The raw output has no
    // padding, so plane positions follow from the picture size alone.
    const Bytes bytes =
        ffmpeg_output(path, "-map 0:v -fps_mode passthrough -vf 'select=eq(n\\," + std::to_string(kFrame) +
                                ")' -frames:v 1 -f rawvideo -pix_fmt " + format.ffmpeg_format);
    auto take = [&](size_t offset, uint32_t row_bytes, uint32_t rows) {
        Plane plane{row_bytes, rows, {}};
        plane.bytes.assign(bytes.begin() + int64_t(offset),
                           bytes.begin() + int64_t(offset + size_t{row_bytes} * rows));
        return plane;
    };
    if (format.bytes_per_pixel == 0) {
        // Chroma sizes round up, so a picture 5 pixels wide has 3 chroma samples in a row.
        const uint32_t chroma_width = (width + 1) / 2;
        const uint32_t chroma_rows = (height + 1) / 2;
        const size_t luma = size_t{width} * height;
        const size_t chroma = size_t{chroma_width} * chroma_rows;
        // For a 352x288 picture, luma takes 101376 bytes and each chroma plane 25344, so U starts
        // at 101376 and V at 126720.
        PlanarPicture picture{take(0, width, height), take(luma, chroma_width, chroma_rows),
                              take(luma + chroma, chroma_width, chroma_rows)};
        // FFmpeg's yuv420p always has U before V, while plane 1 of YV12 is compared as V.
        if (format.swap_chroma) std::swap(picture[1], picture[2]);
        return picture;
    }
    if (format.fourcc == FOURCC_VUYA) {
        // V, U, Y and a fourth byte, from the three full planes; the fourth byte is not compared.
        const size_t plane = size_t{width} * height;
        Plane packed{width * 4, height, std::vector<uint8_t>(plane * 4)};
        for (size_t pixel = 0; pixel < plane; ++pixel) {
            packed.bytes[pixel * 4] = bytes[2 * plane + pixel];
            packed.bytes[pixel * 4 + 1] = bytes[plane + pixel];
            packed.bytes[pixel * 4 + 2] = bytes[pixel];
        }
        return {packed};
    }
    return {take(0, width * format.bytes_per_pixel, height)};
}

/// The three colours of a 16-bit pixel, each scaled to 8 bits.
std::array<int, 3> colours_of(uint16_t pixel, bool green_6_bits) {
    // Green's width also moves red: red starts at bit 11 with 6 green bits and at bit 10 with 5.
    // The value 0xFFFF gives 248, 252, 248 in the first case and 248, 248, 248 in the second,
    // where the top bit is masked away.
    const int green_bits = green_6_bits ? 6 : 5;
    const int red = (pixel >> (5 + green_bits)) & 31;
    const int green = (pixel >> 5) & ((1 << green_bits) - 1);
    const int blue = pixel & 31;
    return {red << 3, green << (8 - green_bits), blue << 3};
}

/// The mean difference of the compared bytes, or of the colours of 16-bit pixels; the alpha bytes of 32-bit
/// formats are left out.
double mean_difference(const PlanarPicture& got, const PlanarPicture& expected, const Format& format) {
    double sum = 0;
    size_t count = 0;
    // Raw bytes would misjudge these formats, since green straddles both bytes. In R565, green 7
    // is 0x00E0 and green 8 is 0x0100: the bytes differ by 224 and 1, the scaled colour by only 4.
    if (format.fourcc == FOURCC_R565 || format.fourcc == FOURCC_R555) {
        const std::vector<uint8_t>& a = got[0].bytes;
        const std::vector<uint8_t>& b = expected[0].bytes;
        for (size_t byte = 0; byte + 1 < b.size(); byte += 2) {
            const auto mine = colours_of(uint16_t(a[byte] | a[byte + 1] << 8), format.fourcc == FOURCC_R565);
            const auto theirs =
                colours_of(uint16_t(b[byte] | b[byte + 1] << 8), format.fourcc == FOURCC_R565);
            for (int colour = 0; colour < 3; ++colour) sum += std::abs(mine[colour] - theirs[colour]);
            count += 3;
        }
        // With nothing compared the result is far above every limit, so an empty comparison fails
        // instead of passing as a perfect match.
        return count ? sum / double(count) : 1e9;
    }
    for (size_t plane = 0; plane < expected.size(); ++plane) {
        // The expected picture sets the bounds, so the other one must hold at least as many planes
        // and bytes.
        for (size_t byte = 0; byte < expected[plane].bytes.size(); ++byte) {
            if (format.bytes_per_pixel == 4 && byte % 4 == 3) continue;
            sum += std::abs(int(got[plane].bytes[byte]) - int(expected[plane].bytes[byte]));
            ++count;
        }
    }
    return count ? sum / double(count) : 1e9;
}

PlanarPicture turned(const PlanarPicture& picture) {
    PlanarPicture result;
    for (const Plane& plane : picture) result.push_back(upside_down(plane));
    return result;
}

/// Close to FFmpeg's in the right row order, and far from it upside down.
void expect_like_reference(const PlanarPicture& got, const PlanarPicture& expected, const Format& format) {
    const double right = mean_difference(got, expected, format);
    const double wrong = mean_difference(turned(got), expected, format);
    // The planar formats must match almost byte for byte: in a 352x288 picture, 152064 bytes, the
    // differences may add up to 152 at most. The other formats go through a conversion, which is
    // allowed a mean of just under 3.
    EXPECT_LT(right, format.fourcc == FOURCC_I420 || format.fourcc == FOURCC_YV12 ? 0.001 : 3.0)
        << format.name;
    // A right-way mean of 2 demands more than 13 upside down. A picture that looks alike both ways
    // would otherwise pass in either row order.
    EXPECT_GT(wrong, 4 * right + 5) << format.name << ": the rows do not tell which way up the picture is";
}

class OutputFormats : public testing::TestWithParam<Format> {};

TEST_P(OutputFormats, InTheLibrarysBuffersInBothRowOrders) {
    const Format& format = GetParam();
    const std::string path = fixture(kFixture);
    for (const bool flip : {false, true}) {
        ImporterHost host(format.fourcc);
        host.info().flip = flip;
        ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.take_errors());
        ASSERT_EQ(mpegInSeekFrame(&host.info(), kFrame), 0u) << testing::PrintToString(host.take_errors());
        const mpegInInfo& info = host.info();
        const uint32_t width = info.width;
        const uint32_t height = info.height;
        PlanarPicture got;
        if (format.bytes_per_pixel == 0) {
            got = {
                read_plane(info.planes[0], info.luma_stride, width, height),
                read_plane(info.planes[1], info.chroma_stride, (width + 1) / 2, uint32_t(info.chroma_rows)),
                read_plane(info.planes[2], info.chroma_stride, (width + 1) / 2, uint32_t(info.chroma_rows))};
        } else {
            // Both kinds of packed picture start at the same plane pointer, but their strides come
            // from different fields.
            const int32_t stride = format.rgb ? info.packed_stride : info.luma_stride;
            got = {read_plane(info.packed_plane, stride, width * format.bytes_per_pixel, height)};
        }
        // In memory RGB rows run bottom-up and YUV rows top-down, unless `flip` turns them round.
        const bool bottom_up = format.rgb != flip;
        // Without the flip, BGRA is turned and YUY2 is taken as it is; with it, the reverse. The
        // reference stays top row first in all cases.
        expect_like_reference(bottom_up ? turned(got) : got, reference(path, format, width, height), format);
    }
}

TEST_P(OutputFormats, InTheHostsFrameWhicheverWayItsRowsRun) {
    const Format& format = GetParam();
    const std::string path = fixture(kFixture);
    for (const bool bottom_up : {false, true}) {
        ImporterHost host(format.fourcc);
        host.info().use_external_frame = 1;
        ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.take_errors());
        const uint32_t width = host.info().width;
        const uint32_t height = host.info().height;
        const uint32_t chroma_width = (width + 1) / 2;
        const uint32_t chroma_rows = (height + 1) / 2;
        const bool planar = format.bytes_per_pixel == 0;
        // Rows a little longer than the picture's, so that a description that is not followed shows.
        const uint32_t row_bytes = planar ? width : width * format.bytes_per_pixel;
        const uint32_t stride = row_bytes + 64;
        const uint32_t chroma_stride = chroma_width + 32;
        // The fill gives unwritten pixels a known wrong value. Room for chroma is reserved for
        // packed formats too, which leave it unused.
        std::vector<uint8_t> memory(size_t{stride} * height + 2 * size_t{chroma_stride} * chroma_rows, 0x55);
        frame_desc frame{.width = width, .height = height, .fourcc = format.fourcc};
        uint8_t* plane_start[3] = {
            memory.data(), memory.data() + size_t{stride} * height,
            memory.data() + size_t{stride} * height + size_t{chroma_stride} * chroma_rows};
        const uint32_t plane_rows[3] = {height, chroma_rows, chroma_rows};
        const uint32_t plane_strides[3] = {stride, chroma_stride, chroma_stride};
        for (int plane = 0; plane < (planar ? 3 : 1); ++plane) {
            // Made signed so that it can be negated for rows that run upwards.
            const int32_t step = static_cast<int32_t>(plane_strides[plane]);
            // For rows that run bottom-up, the description starts at the last row in memory. With
            // 288 rows at stride 416 that is byte 119392, and each step of -416 goes one picture
            // row down.
            frame.planes[plane] =
                bottom_up ? plane_start[plane] + int64_t{plane_rows[plane] - 1} * step : plane_start[plane];
            frame.strides[plane] = bottom_up ? -step : step;
        }
        host.info().external_frame_desc = &frame;
        ASSERT_EQ(mpegInSeekFrame(&host.info(), kFrame), 0u) << testing::PrintToString(host.take_errors());
        EXPECT_EQ(host.info().picture_substituted, 0u);
        PlanarPicture got;
        // Walking the description yields the top row first in both directions, so nothing is
        // turned here.
        got.push_back(read_plane(frame.planes[0], frame.strides[0], row_bytes, height));
        if (planar) {
            got.push_back(read_plane(frame.planes[1], frame.strides[1], chroma_width, chroma_rows));
            got.push_back(read_plane(frame.planes[2], frame.strides[2], chroma_width, chroma_rows));
        }
        expect_like_reference(got, reference(path, format, width, height), format);
        // The description and its memory are destroyed before the host, which was declared
        // earlier, so the pointer is cleared while they still exist.
        host.info().external_frame_desc = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(FourCC, OutputFormats, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format>& param) {
                             // GoogleTest needs these names to be unique and free of punctuation;
                             // YUYV and YuYv differ only in case.
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace trovix::test
