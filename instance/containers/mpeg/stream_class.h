// Which fixed delivery format an MPEG file keeps to: picture size, rate, profile and level, bit rate, buffer,
// display extensions, audio coding and multiplex.
#pragma once

#include <trovix/importer_info.h>

namespace trovix {

/// The classes that a host reads from `stream_class`. 0 is also "no video".
enum mpeg_stream_class : uint32_t {
    CLASS_MPEG1 = 0,
    CLASS_MPEG1_CONSTRAINED = 1,
    CLASS_MPEG2 = 2,
    CLASS_MPEG2_480_WIDE = 3,
    CLASS_MPEG2_STANDARD = 4,
    CLASS_MPEG2_720_12M = 9,
    CLASS_MPEG2_HIGH = 10,
    CLASS_MPEG2_720P = 18,
    CLASS_MPEG2_1440_25M = 19,
    CLASS_MPEG2_422_25M = 20,  ///< 20 to 23 by bit rate, 28 to 31 the same in an MXF D-10 file.
    CLASS_MPEG2_422_D10_25M = 28,
    CLASS_MXF_1440_25M = 32,
    CLASS_MXF_1440_17M = 33,
    CLASS_MXF_1440_35M = 34,
    CLASS_MXF_540_12M = 35,
    CLASS_MXF_540_8M = 36,
    CLASS_MXF_540_17M = 37,
};

/// Sets `stream_class` from the first headers of the video and audio, which the open has parsed.
void classify_mpeg_stream(mpegInInfo& info);

}  // namespace trovix
