// The start codes of MPEG video, H.264, HEVC and VC-1: the bytes 00 00 01.
#pragma once

#include "platform/io/bytes.h"

namespace trovix::SPL {

constexpr size_t kStartCodePrefixSize = 3;
/// The prefix with the byte that names what follows, or with a zero byte in front.
constexpr size_t kStartCodeSize = 4;

/// The offset of the first 00 00 01 that begins at or after `from`; `bytes.size()` when there is none.
size_t find_start_code(ByteSpan bytes, size_t from = 0);

constexpr bool has_start_code_prefix(ByteSpan bytes) {
    return bytes.size() >= kStartCodePrefixSize && big_endian<3>(bytes) == 1;
}

/// Whether the bytes begin with 00 00 01 `code`.
constexpr bool has_start_code(ByteSpan bytes, uint8_t code) {
    return bytes.size() >= kStartCodeSize && has_start_code_prefix(bytes) && bytes[3] == code;
}

/// 4 when the bytes begin with 00 00 00 01, 3 when with 00 00 01, else 0 (ITU-T H.264 Annex B).
constexpr uint8_t annex_b_start_code_length(ByteSpan bytes) {
    if (bytes.size() >= kStartCodeSize && big_endian<4>(bytes) == 1) return kStartCodeSize;
    return has_start_code_prefix(bytes) ? kStartCodePrefixSize : 0;
}

}  // namespace trovix::SPL
