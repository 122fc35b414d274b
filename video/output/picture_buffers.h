// The library's own picture buffers, and publishing a picture to the host.
#pragma once

#include <trovix/importer_info.h>

#include <array>

#include "core/host/host_memory.h"

namespace trovix {

using Planes = std::array<uint8_t*, 3>;

struct PictureBuffers {
    std::array<HostBuffer, 2> memory;
    std::array<Planes, 2> sets{};
    int decode_set = 0;   ///< The set that the decoder writes next.
    int display_set = 0;  ///< The set of the held picture.
    frame_desc decoder_frame{};
};

/// Also starts the delivery side: the decode operations, and in SR mode the GOP reader.
Status alloc_picture_buffers(mpegInInfo& info);
/// Also stops the GOP reader. Harmless when there is nothing to free.
void free_picture_buffers(mpegInInfo& info);

/// Publishes a buffer set, or for null a black picture.
void output_picture(mpegInInfo& info, const Planes* planes);
void flip_picture_buffers(mpegInInfo& info);
void blank_picture(const frame_desc& frame);

}  // namespace trovix
