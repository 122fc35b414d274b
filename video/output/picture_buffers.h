// The library's own picture buffers, and publishing a picture to the host.
#pragma once

#include <trovix/importer_info.h>

#include <array>
#include <optional>

#include "platform/host/host_memory.h"

namespace trovix {

using Planes = std::array<uint8_t*, 3>;

enum class PixelLayout { planar_420, packed_yuv, packed_rgb };

/// How a picture of one FourCC and size lies in one block. Rows follow one another without padding, but for
/// the 4-byte alignment of the rows of 24- and 16-bit RGB. Chroma planes of odd sizes round up.
struct PictureGeometry {
    uint32_t fourcc = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    PixelLayout layout = PixelLayout::packed_rgb;
    int32_t stride = 0;  ///< Of plane 0.
    int32_t rows = 0;
    int32_t chroma_stride = 0;  ///< 0 without chroma planes.
    int32_t chroma_rows = 0;
    size_t plane_size = 0;  ///< Of plane 0.
    size_t chroma_size = 0;
    size_t size = 0;  ///< Of the whole block.

    /// The planes of a block, the chroma planes after plane 0 in their FourCC's order.
    Planes planes_of(uint8_t* block) const;
};

/// The layout of one of the thirteen output FourCCs; none for any other FourCC, or for a size of 0 or one
/// too large to be addressed with 32-bit strides.
std::optional<PictureGeometry> picture_geometry(uint32_t fourcc, uint32_t width, uint32_t height);

struct PictureBuffers {
    std::optional<PictureGeometry> geometry;
    std::array<HostBuffer, 2> memory;
    std::array<Planes, 2> sets{};
    int decode_set = 0;   ///< The set that the decoder writes next.
    int display_set = 0;  ///< The set of the held picture.
    frame_desc decoder_frame{};
    /// DVD-VR: the picture width changed after the open.
    bool vro_resized = false;
    uint32_t vro_width = 0;
    HostBuffer vro_memory;
    Planes vro_buffer{};
};

/// Also starts the delivery side: the decode operations, and in SR mode the GOP reader.
Status alloc_picture_buffers(mpegInInfo& info);
/// Also stops the GOP reader. Harmless when there is nothing to free.
void free_picture_buffers(mpegInInfo& info);

/// A description of a buffer set whose rows run down from the plane pointers.
frame_desc describe_set(const PictureBuffers& buffers, const Planes& planes);
/// Publishes a buffer set, or for null a black picture in the set that does not hold the held picture.
void output_picture(mpegInInfo& info, const Planes* planes);
/// A picture of the library's buffers as the decoders see it: RGB rows bottom-up and YUV rows top-down, or
/// the other way round with `flip`.
frame_desc describe_picture(const PictureGeometry& geometry, const Planes& planes, bool flip);
/// Points the decoder at the other buffer set.
void flip_picture_buffers(mpegInInfo& info);
/// Fills a described frame with black in its FourCC; any other FourCC, or a frame without plane 0, is left
/// as it is.
void blank_picture(const frame_desc& frame);
/// The buffer shown once the picture width of a DVD-VR file has changed.
Status alloc_vro_buffer(mpegInInfo& info);

}  // namespace trovix
