// Video that a multiplex carries as private data: PES packets of a video stream id under stream type 0x06.
// A multiplexer writes a coding that ISO/IEC 13818-1 gives no stream type of its own this way (H.263, for
// one), and nothing in the file names it, so neither family reads it; each tells the host so at the open.
#pragma once

#include <cstdint>

namespace trovix {

/// ISO/IEC 13818-1 table 2-22: the stream ids of video streams.
constexpr bool is_video_stream_id(uint32_t stream_id) { return stream_id >= 0xE0 && stream_id <= 0xEF; }

/// The warning of the open, with the stream's number.
inline constexpr const char* kPrivateVideoNotRead =
    "Stream %u of this file is video in private data, whose coding the file does not name: it is not read";

}  // namespace trovix
