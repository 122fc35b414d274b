// Telling the coding of an elementary stream from its bytes, which may begin anywhere.
#pragma once

#include <trovix/module/mp2_demux.h>

#include "modules/mp2_demux/codec.h"
#include "platform/io/bytes.h"

namespace trovix::mp2 {

struct Content {
    Codec codec = Codec::unknown;
    size_t offset = 0;  ///< Of the header or frame that gave it away.
};

/// By the first sequence-level headers.
Content identify_video(ByteSpan bytes);

/// By the first run of frames. When the bytes are the whole stream, a shorter run from end to end is enough.
Content identify_audio(ByteSpan bytes, bool is_whole_stream);

struct AudioSearch {
    Content found;
    /// The first offset whose answer more bytes at the end could change: before it, no run of frames
    /// begins, whatever follows.
    size_t settled = 0;
};

/// As identify_audio for bytes that grow at their end and were searched before, from the offset where that
/// search was settled: what it gives is what a search from the start gives.
AudioSearch identify_audio_from(ByteSpan bytes, bool is_whole_stream, size_t from);

/// The block that some writers of elementary AC-3 put before every syncframe.
constexpr size_t kAc3FramePrefixBytes = AC3_FRAME_PREFIX_BYTES;

/// Whether the bytes, the start of an elementary stream, are AC-3 syncframes each after such a block: the
/// first frame begins at byte 16, and each of the next ones 16 bytes past the end of the one before. When
/// the bytes are the whole stream, two frames that end with it are enough.
bool has_ac3_frame_prefixes(ByteSpan bytes, bool is_whole_stream);

}  // namespace trovix::mp2
