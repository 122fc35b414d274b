/*
 * Builds a format record of pointers into the track, valid while the track stays in place and its
 * extra data unchanged.
 */
#include "modules/demux_core/track.h"

#include <algorithm>

namespace trovix::demux {

stream_format Track::format() {
    stream_format format{};
    format.stream_type = stream_type;
    switch (kind) {
        case TrackKind::video: format.details = &video; break;
        case TrackKind::audio: format.details = &audio; break;
        case TrackKind::subtitle: format.details = &subtitle; break;
        case TrackKind::data: format.details = &data; break;
    }
    // The size is stated in 16 bits, so longer data counts as 65535 bytes instead of wrapping
    // around.
    format.extra_data_size = static_cast<uint16_t>(std::min<size_t>(extra_data.size(), UINT16_MAX));
    format.extra_data = extra_data.empty() ? nullptr : extra_data.data();
    return format;
}

}  // namespace trovix::demux
