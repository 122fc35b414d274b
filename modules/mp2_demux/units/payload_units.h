// Streams whose units are whole PES payloads: subpictures, subtitles, data.
#pragma once

#include "modules/mp2_demux/units/access_unit.h"

namespace trovix::mp2 {

/// When a DVD subpicture unit is shown and hidden, in ticks after its time stamp (the DVD-Video
/// specification's display control sequences). `end` is 0 when the unit does not hide itself.
struct SubpictureDisplay {
    int64_t start = 0;
    int64_t end = 0;
};

SubpictureDisplay subpicture_display(ByteSpan unit);

/// One unit for each PES payload, with the packets that continue it.
std::unique_ptr<UnitFramer> make_payload_framer(Codec codec, bool is_elementary);

}  // namespace trovix::mp2
