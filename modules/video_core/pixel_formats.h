// The FourCCs in which the decoders deliver pictures, and how each lies in memory.
#pragma once

#include <trovix/frame_desc.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <array>
#include <optional>

namespace trovix::vdec {

/// How a FourCC's rows are written.
enum class Packing : uint8_t {
    planar_420,  ///< Y, then two chroma planes of (width + 1) / 2 by (height + 1) / 2.
    packed,      ///< One plane that the scaler writes.
    packed_vuya  ///< One plane of V, U, Y, A bytes, which the scaler cannot write: packed from 4:4:4.
};

struct PixelLayout {
    uint32_t fourcc;
    AVPixelFormat format;  ///< What the scaler writes; for VUYA the planar 4:4:4 that is packed after.
    Packing packing;
    uint8_t bytes_per_pixel;  ///< Of plane 0.
    bool chroma_swapped;      ///< Plane 1 is V and plane 2 is U, as in YV12's memory order.
};

/// Null for a FourCC that no decoder delivers.
const PixelLayout* find_pixel_layout(uint32_t fourcc);

/// The bytes of one row of a plane, and the rows of the plane, of a picture of that size.
struct PlaneExtent {
    size_t row_bytes;
    uint32_t rows;
};

/// The planes that a layout writes; the others are empty.
std::array<PlaneExtent, 3> plane_extents(const PixelLayout& layout, uint32_t width, uint32_t height);

}  // namespace trovix::vdec
