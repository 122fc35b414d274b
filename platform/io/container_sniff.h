// Which container a file is by its first bytes, for both exported families.
#pragma once

#include "platform/io/bytes.h"

namespace trovix {

/// How many of a file's first bytes the content test reads.
constexpr size_t kSniffBytes = 131'072;

/// CONTAINER_MXF, CONTAINER_MP4, CONTAINER_AVI, CONTAINER_MATROSKA, CONTAINER_ASF, or CONTAINER_NONE for
/// anything else, which the MPEG demuxer is left to try. With `kvb` only "XMP4" makes a file MP4.
uint32_t sniff_container(ByteSpan bytes, bool kvb);

}  // namespace trovix
