/*
 * Makes a stream without any bytes: the calls for data answer zero or null, and auxinfo and
 * reserved answer that they are not served.
 */
#include <new>

#include "core/stream/bufstream_handle.h"

namespace trovix {

BufstreamPtr null_stream_create() {
    // A failed allocation gives a null pointer here and no exception.
    return BufstreamPtr(new (std::nothrow) bufstream{
        .available = [](bufstream*) { return 0u; },
        .request = [](bufstream*, uint32_t) -> uint8_t* { return nullptr; },
        .commit = [](bufstream*, uint32_t) { return 0u; },
        .copy = [](bufstream*, uint8_t*, uint32_t) { return 0u; },
        .block_size = [](bufstream*) { return 0u; },
        .auxinfo = [](bufstream*, uint32_t, uint32_t, void*, uint32_t) { return BUFSTREAM_NOT_SERVED; },
        .reserved = [](bufstream*) { return BUFSTREAM_NOT_SERVED; },
        .release = [](bufstream*, uint32_t) {},
        .destroy = [](bufstream* self) { delete self; },
    });
}

}  // namespace trovix
