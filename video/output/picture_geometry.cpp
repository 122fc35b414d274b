/*
 * Works out how a picture of a given FourCC and size lies in memory, and splits a block into its
 * planes by the same figures. A table supplies the layout and pixel size of each known format,
 * from which the row length, the plane sizes and the total are derived. The sums are done in 64
 * bits and checked before they are narrowed to the 32-bit strides. A block handed to planes_of
 * must hold at least `size` bytes, as the chroma planes are placed by offset without a further
 * check.
 */
#include <limits>

#include "video/output/picture_buffers.h"

namespace trovix {
namespace {

struct FormatLayout {
    uint32_t fourcc;
    PixelLayout layout;
    uint32_t bytes_per_pixel;  ///< Of plane 0.
};

constexpr FormatLayout kFormats[] = {
    {FOURCC_I420, PixelLayout::planar_420, 1}, {FOURCC_YV12, PixelLayout::planar_420, 1},
    {FOURCC_YUY2, PixelLayout::packed_yuv, 2}, {FOURCC_YUYV, PixelLayout::packed_yuv, 2},
    {FOURCC_YuYv, PixelLayout::packed_yuv, 2}, {FOURCC_UYVY, PixelLayout::packed_yuv, 2},
    {FOURCC_VUYA, PixelLayout::packed_yuv, 4}, {FOURCC_BGRA, PixelLayout::packed_rgb, 4},
    {FOURCC_BGR4, PixelLayout::packed_rgb, 4}, {FOURCC_R32C, PixelLayout::packed_rgb, 4},
    {FOURCC_BGR3, PixelLayout::packed_rgb, 3}, {FOURCC_R565, PixelLayout::packed_rgb, 2},
    {FOURCC_R555, PixelLayout::packed_rgb, 2},
};

// round_up(5, 4) is 8 and round_up(8, 4) stays 8; `multiple` must not be 0.
constexpr uint64_t round_up(uint64_t value, uint64_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

/// The bytes of one row of plane 0.
uint64_t row_bytes(const FormatLayout& format, uint64_t width) {
    switch (format.layout) {
        case PixelLayout::planar_420: return width;
        // Two pixels share their chroma, so a row of an odd width ends with a whole pair.
        case PixelLayout::packed_yuv: return format.bytes_per_pixel == 2 ? round_up(width, 2) * 2 : width * 4;
        // The rows of bitmaps begin on 4-byte boundaries.
        case PixelLayout::packed_rgb: return round_up(width * format.bytes_per_pixel, 4);
    }
    return 0;
}

}  // namespace

Planes PictureGeometry::planes_of(uint8_t* block) const {
    if (!block) return {};
    if (layout != PixelLayout::planar_420) return {block, nullptr, nullptr};
    return {block, block + plane_size, block + plane_size + chroma_size};
}

std::optional<PictureGeometry> picture_geometry(uint32_t fourcc, uint32_t width, uint32_t height) {
    constexpr uint64_t kLargestPlane = std::numeric_limits<int32_t>::max();
    const FormatLayout* format = nullptr;
    for (const FormatLayout& known : kFormats) {
        if (known.fourcc == fourcc) format = &known;
    }
    if (!format || width == 0 || height == 0) return std::nullopt;
    const uint64_t stride = row_bytes(*format, width);
    const uint64_t plane_size = stride * height;
    // The separate tests of stride and height are needed: for huge values the 64-bit product could
    // wrap round to a small number, but with both factors below 2^31 it is exact.
    if (stride > kLargestPlane || height > kLargestPlane || plane_size > kLargestPlane) return std::nullopt;

    PictureGeometry geometry{.fourcc = fourcc,
                             .width = width,
                             .height = height,
                             .layout = format->layout,
                             .stride = static_cast<int32_t>(stride),
                             .rows = static_cast<int32_t>(height),
                             .plane_size = static_cast<size_t>(plane_size),
                             .size = static_cast<size_t>(plane_size)};
    if (format->layout == PixelLayout::planar_420) {
        // A 5x3 picture gets chroma planes of 3x2, so 6 bytes each after 15 of luma: the planes
        // start at 0, 15 and 21, and the block has 27 bytes.
        geometry.chroma_stride = static_cast<int32_t>((uint64_t{width} + 1) / 2);
        geometry.chroma_rows = static_cast<int32_t>((uint64_t{height} + 1) / 2);
        geometry.chroma_size = size_t(geometry.chroma_stride) * size_t(geometry.chroma_rows);
        geometry.size += 2 * geometry.chroma_size;
    }
    return geometry;
}

}  // namespace trovix
