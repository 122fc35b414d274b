// Telling the coding of an elementary stream from its bytes, which may begin anywhere.
#pragma once

#include "core/io/bytes.h"
#include "modules/mp2_demux/codec.h"

namespace trovix::mp2 {

struct Content {
    Codec codec = Codec::unknown;
    size_t offset = 0;  ///< Of the header or frame that gave it away.
};

/// By the first sequence-level headers.
Content identify_video(ByteSpan bytes);

/// By the first run of frames. When the bytes are the whole stream, a shorter run from end to end is enough.
Content identify_audio(ByteSpan bytes, bool is_whole_stream);

}  // namespace trovix::mp2
