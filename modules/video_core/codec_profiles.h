// What sets the decoder of one codec apart from the others: a row of a table.
#pragma once

#include "modules/video_core/coded_unit.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace trovix::vdec {

enum class DecoderKind : uint8_t { mpeg_video };

struct CodecProfile {
    DecoderKind kind;
    AVCodecID codec;
    SplitterFactory make_splitter;
};

const CodecProfile& profile_of(DecoderKind kind);

}  // namespace trovix::vdec
