/* A stand-in for avc_vdec that takes the stand-in demuxer's configurations in its own way: the first four
 * bytes of the partial one only, the stalling one whole; after it, it takes no byte and gives no picture. */
#include <stdlib.h>
#include <string.h>
#include <trovix/module/decoder.h>

#include "faulty_streams.h"
#include "test_module.h"

TEST_MODULE_GETTER(getApiDecoderAVC)

static uint32_t take(bufstream* self, uint8_t* buffer, uint32_t count) {
    (void)self;
    if (!buffer || count == 0) return 0;
    if (count >= 4 && memcmp(buffer, FAULTY_PARTIAL_CONFIG, 4) == 0) return 4;
    if (count >= 5 && memcmp(buffer, FAULTY_STALLING_CONFIG, 5) == 0) return count;
    return 0;
}

/* Every command is served; every status says that no picture is there. */
static uint32_t answer(bufstream* self, uint32_t value, uint32_t code, void* data, uint32_t size) {
    (void)self;
    (void)value;
    (void)code;
    (void)data;
    (void)size;
    return 0;
}

static void release(bufstream* self, uint32_t argument) {
    (void)self;
    (void)argument;
}

static void destroy(bufstream* self) { free(self); }

TROVIX_EXPORT bufstream* createDecoderAVC(const callback_record* callbacks, uintptr_t a, const void* b) {
    bufstream* decoder = (bufstream*)calloc(1, sizeof *decoder);
    (void)callbacks;
    (void)a;
    (void)b;
    if (!decoder) return NULL;
    decoder->copy = take;
    decoder->auxinfo = answer;
    decoder->release = release;
    decoder->destroy = destroy;
    return decoder;
}
