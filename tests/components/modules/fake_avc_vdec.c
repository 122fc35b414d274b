/* A stand-in for avc_vdec: its session entries keep a pool, and its decoders need a session that has one.
 * TEST_NO_SESSION_DEFAULT leaves sessionDefault out; TEST_SESSION_DEFAULT_FAILS and TEST_THREADPOOL_FAILS
 * make those entries fail. */
#include <trovix/module/video_decoder.h>

#include "fake_decoder.h"

TROVIX_EXPORT int32_t threadpoolCreate(const callback_record* callbacks, uint32_t threads, uint32_t options,
                                       void** pool) {
    (void)threads;
    (void)options;
#ifdef TEST_THREADPOOL_FAILS
    (void)callbacks;
    (void)pool;
    return 1;
#else
    return create_fake_pool(callbacks, pool);
#endif
}

TROVIX_EXPORT void threadpoolDestroy(void* pool, uint32_t argument) {
    (void)argument;
    free(pool);
}

#ifndef TEST_NO_SESSION_DEFAULT
TROVIX_EXPORT int32_t sessionDefault(avc_session_settings* settings, uint32_t options) {
    (void)options;
#ifdef TEST_SESSION_DEFAULT_FAILS
    (void)settings;
    return 1;
#else
    settings->reserved_1[0] = 1;
    return 0;
#endif
}
#endif

TROVIX_EXPORT bufstream* createDecoderAVC(const callback_record* callbacks, uintptr_t option,
                                          const void* settings) {
    const avc_decoder_parameters* parameters = (const avc_decoder_parameters*)settings;
    (void)option;
    if (!callbacks || !parameters || !parameters->session || !parameters->session->threadpool ||
        parameters->session->reserved_1[0] != 1) {
        return NULL;
    }
    return new_fake_decoder();
}
