/*
 * Makes a stream that never has data or room: its queries answer with zero, null or
 * BUFSTREAM_NOT_SERVED. Its one piece of state is a heap word held as owner, freed by release or,
 * failing that, by destroy.
 */
#include <memory>
#include <new>

#include "platform/stream/bufstream_handle.h"

namespace trovix {
namespace {

/// The owner word is a private u32 of the stream's own, which release gives back.
void release_private_word(bufstream* self, uint32_t) {
    delete static_cast<uint32_t*>(self->owner);
    // Null tells destroy that the word is gone, and makes a second release delete nothing.
    self->owner = nullptr;
}

}  // namespace

BufstreamPtr null_stream_create() {
    std::unique_ptr<uint32_t> word(new (std::nothrow) uint32_t(0));
    if (!word) return nullptr;
    // If this allocation fails, `word` still owns the integer and frees it on return.
    BufstreamPtr stream(new (std::nothrow) bufstream{
        .available = [](bufstream*) { return 0u; },
        .request = [](bufstream*, uint32_t) -> uint8_t* { return nullptr; },
        .commit = [](bufstream*, uint32_t) { return 0u; },
        .copy = [](bufstream*, uint8_t*, uint32_t) { return 0u; },
        .block_size = [](bufstream*) { return 0u; },
        .auxinfo = [](bufstream*, uint32_t, uint32_t, void*, uint32_t) { return BUFSTREAM_NOT_SERVED; },
        .reserved = [](bufstream*) { return BUFSTREAM_NOT_SERVED; },
        .release = release_private_word,
        .destroy =
            [](bufstream* self) {
                if (self->owner) release_private_word(self, 0);
                delete self;
            },
        .owner = word.get(),
    });
    if (stream) static_cast<void>(word.release());  // The stream's owner from now on.
    return stream;
}

}  // namespace trovix
