// What the first coded sample of a video stream says about the stream.
#pragma once

#include <trovix/stream_types.h>

#include "platform/host/status.h"
#include "platform/io/bytes.h"

namespace trovix {

/// What the headers do not say is 0.
struct detected_video {
    video_details details{};
    /// The duration of a frame in 27 MHz ticks, without the rounding of `details.frame_period`.
    double frame_ticks = 0;
};

/// Fills a fresh `video` from `sample`, for a stream of the given `stream_type`. `container_frame_period`, in
/// units of 100 ns, serves the format that states no rate of its own but has frames of a fixed size.
///
/// Fails, leaving `video` as it was, when the headers are not found. A type without a detector, and ProRes,
/// never fail: the container's description then has to do.
Status detect_video_stream(uint32_t type, ByteSpan sample, int64_t container_frame_period,
                           detected_video& video);

/// The data rate in Mbit/s (25, 50 or 100) of a DV stream with the detected `details.profile`.
uint32_t dv_data_rate(uint16_t profile);

}  // namespace trovix
