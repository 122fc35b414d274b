// Subtitle kinds that FFmpeg's libavcodec decodes: DVB subtitles, HDMV presentation graphics, teletext and
// every kind of text.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <memory>
#include <span>

#include "modules/subpicture_core/unit_decoder.h"

namespace trovix::subtitle {

/// How the bytes of a stream are cut into units.
enum class Framing : uint8_t {
    each_copy,    ///< What one `copy` offers is one sample.
    dvb_segments  ///< ETSI EN 300 743: PES data to its end marker, or a display set to its end segment.
};

struct BackendKind {
    AVCodecID codec;
    Framing framing;
    bool text;  ///< A unit that shows nothing ends what was shown.
};

/// Null when libavcodec cannot decode the kind, or without memory.
std::unique_ptr<subpic::UnitDecoder> make_backend_decoder(const BackendKind& kind,
                                                          std::span<const uint8_t> extra_data);

}  // namespace trovix::subtitle
