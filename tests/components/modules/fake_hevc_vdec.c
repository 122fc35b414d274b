/* A stand-in for hevc_vdec: its decoders need the parameter block that holds the session's pool. */
#include <trovix/module/video_decoder.h>

#include "fake_decoder.h"

TROVIX_EXPORT int32_t threadpoolCreate(const callback_record* callbacks, uint32_t threads, uint32_t options,
                                       void** pool) {
    (void)threads;
    (void)options;
    return create_fake_pool(callbacks, pool);
}

TROVIX_EXPORT void threadpoolDestroy(void* pool, uint32_t argument) {
    (void)argument;
    free(pool);
}

TROVIX_EXPORT bufstream* createDecoderHEVC(const callback_record* callbacks, uintptr_t option,
                                           const void* settings) {
    const hevc_decoder_parameters* parameters = (const hevc_decoder_parameters*)settings;
    (void)option;
    /* The three tests run before anything is allocated. A pool from threadpoolCreate that never
       reaches the parameter block therefore shows as a NULL decoder. */
    return callbacks && parameters && parameters->threadpool ? new_fake_decoder() : NULL;
}
