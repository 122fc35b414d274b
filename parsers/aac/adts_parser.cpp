/*
 * Finds where a sync may begin by searching for the byte 0xFF, and answers with the input's size
 * when there is none.
 */
#include "parsers/aac/adts_parser.h"

#include <cstring>

namespace trovix::SPL_AAC {

size_t find_byte(ByteSpan bytes, uint8_t byte) {
    const void* found = bytes.empty() ? nullptr : std::memchr(bytes.data(), byte, bytes.size());
    return found ? static_cast<size_t>(static_cast<const uint8_t*>(found) - bytes.data()) : bytes.size();
}

size_t AACParser::FindCandidate(ByteSpan bytes) const { return find_byte(bytes, 0xFF); }

}  // namespace trovix::SPL_AAC
