// What sets the decoder of one codec apart from the others: a row of a table.
#pragma once

#include "modules/video_core/coded_unit.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace trovix::vdec {

enum class DecoderKind : uint8_t { mpeg_video, mpeg4_video, vc1_video, prores, jpeg2000, vc3 };

struct CodecProfile {
    DecoderKind kind;
    AVCodecID codec;
    SplitterFactory make_splitter;
    /// The backend opens only with the sequence-level headers as its extra data (VC-1's advanced profile).
    bool headers_as_extradata = false;
    /// Until told otherwise, the slices of each picture are decoded on all the cores, on a thread more than
    /// them (MPEG-2 and ProRes, whose pictures are made of many independent slices); otherwise on one
    /// thread.
    bool slices_on_all_cores = false;
};

const CodecProfile& profile_of(DecoderKind kind);

}  // namespace trovix::vdec
