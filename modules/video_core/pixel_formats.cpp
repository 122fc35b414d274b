/*
 * Answers from one constant table how the pixels of a FourCC lie in memory, and from a layout and
 * a size how much its planes hold. A caller looks up the layout, checks it for null and hands it
 * to plane_extents. The pointer leads into the table itself, so it stays valid while the program
 * runs and is not to be freed.
 */
#include "modules/video_core/pixel_formats.h"

#include <algorithm>

namespace trovix::vdec {
namespace {

// YUY2, YUYV and YuYv are three names of one layout; so are BGRA, BGR4 and R32C.
constexpr PixelLayout kLayouts[] = {
    {FOURCC_I420, AV_PIX_FMT_YUV420P, Packing::planar_420, 1, false},
    {FOURCC_YV12, AV_PIX_FMT_YUV420P, Packing::planar_420, 1, true},
    {FOURCC_YUY2, AV_PIX_FMT_YUYV422, Packing::packed, 2, false},
    {FOURCC_YUYV, AV_PIX_FMT_YUYV422, Packing::packed, 2, false},
    {FOURCC_YuYv, AV_PIX_FMT_YUYV422, Packing::packed, 2, false},
    {FOURCC_UYVY, AV_PIX_FMT_UYVY422, Packing::packed, 2, false},
    {FOURCC_VUYA, AV_PIX_FMT_YUV444P, Packing::packed_vuya, 4, false},
    {FOURCC_BGRA, AV_PIX_FMT_BGRA, Packing::packed, 4, false},
    {FOURCC_BGR4, AV_PIX_FMT_BGRA, Packing::packed, 4, false},
    {FOURCC_R32C, AV_PIX_FMT_BGRA, Packing::packed, 4, false},
    {FOURCC_BGR3, AV_PIX_FMT_BGR24, Packing::packed, 3, false},
    {FOURCC_R565, AV_PIX_FMT_RGB565LE, Packing::packed, 2, false},
    {FOURCC_R555, AV_PIX_FMT_RGB555LE, Packing::packed, 2, false},
};

}  // namespace

const PixelLayout* find_pixel_layout(uint32_t fourcc) {
    const auto* found = std::find_if(std::begin(kLayouts), std::end(kLayouts),
                                     [&](const PixelLayout& layout) { return layout.fourcc == fourcc; });
    return found != std::end(kLayouts) ? found : nullptr;
}

std::array<PlaneExtent, 3> plane_extents(const PixelLayout& layout, uint32_t width, uint32_t height) {
    // Zeroed, so that a plane which the layout lacks has 0 rows.
    std::array<PlaneExtent, 3> extents{};
    extents[0] = {size_t{width} * layout.bytes_per_pixel, height};
    if (layout.packing == Packing::planar_420) {
        // Rounded up so that an odd last column or row keeps its chroma: 5 by 3 pixels give 3
        // bytes by 2 rows.
        const PlaneExtent chroma{(size_t{width} + 1) / 2, (height + 1) / 2};
        extents[1] = extents[2] = chroma;
    }
    return extents;
}

}  // namespace trovix::vdec
