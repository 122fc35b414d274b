/* A decoder bufstream that decodes nothing, for the stand-in AVC and HEVC modules. */
#ifndef FAKE_DECODER_H
#define FAKE_DECODER_H

#include <trovix/bufstream.h>

#include <stdlib.h>

static inline void release_fake_decoder(bufstream* self, uint32_t argument) {
    (void)self;
    (void)argument;
}

static inline void destroy_fake_decoder(bufstream* self) { free(self); }

static inline bufstream* new_fake_decoder(void) {
    bufstream* decoder = (bufstream*)calloc(1, sizeof *decoder);
    if (decoder) {
        decoder->release = release_fake_decoder;
        decoder->destroy = destroy_fake_decoder;
    }
    return decoder;
}

/* A thread pool that is only a block of memory. */
static inline int32_t create_fake_pool(const callback_record* callbacks, void** pool) {
    *pool = callbacks ? malloc(64) : NULL;
    return *pool ? 0 : 1;
}

#endif
