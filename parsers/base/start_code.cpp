#include "parsers/base/start_code.h"

#include <cstring>

namespace trovix::SPL {

// Looks for the 01 and then at the bytes before it: the C library finds one byte many times faster than a
// loop here could, and zero stuffing does not slow it down.
size_t find_start_code(ByteSpan bytes, size_t from) {
    if (from >= bytes.size()) return bytes.size();
    for (size_t at = from + 2; at < bytes.size(); at += kStartCodePrefixSize) {
        const void* one = std::memchr(bytes.data() + at, 1, bytes.size() - at);
        if (!one) break;
        at = static_cast<const uint8_t*>(one) - bytes.data();
        if (bytes[at - 1] == 0 && bytes[at - 2] == 0) return at - 2;
    }
    return bytes.size();
}

}  // namespace trovix::SPL
