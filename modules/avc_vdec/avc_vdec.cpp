// The entry points of avc_vdec, the H.264 decoder; trovix/module/video_decoder.h says what its decoders do.
// Its sessions share a thread pool, which says how many pictures each of their decoders decodes at once.
#include <trovix/module/decoder.h>

#include "modules/common/module_version.h"
#include "modules/video_core/decoder_stream.h"
#include "modules/video_core/decoder_thread_pool.h"
#include "modules/video_core/nal_codecs.h"

using namespace trovix;

TROVIX_EXPORT trovix_function getApiDecoderAVC(int32_t selector) { return module_api_ext<11, 5>(selector); }

TROVIX_EXPORT int32_t threadpoolCreate(const callback_record*, uint32_t threads, uint32_t, void** pool) {
    return vdec::create_thread_pool(threads, pool);
}

TROVIX_EXPORT void threadpoolDestroy(void* pool, uint32_t) { vdec::destroy_thread_pool(pool); }

TROVIX_EXPORT int32_t sessionDefault(avc_session_settings* settings, uint32_t) {
    if (!settings) return 1;
    *settings = {};
    return 0;
}

/// `settings` is an `avc_decoder_parameters` of a session, or null for a decoder of its own.
TROVIX_EXPORT bufstream* createDecoderAVC(const callback_record*, uintptr_t, const void* settings) {
    const auto* parameters = static_cast<const avc_decoder_parameters*>(settings);
    const void* pool = parameters && parameters->session ? parameters->session->threadpool : nullptr;
    const int threads = vdec::threads_of_pool(pool);
    return vdec::create_video_decoder(
        [threads] { return std::make_unique<vdec::NalVideoDecoder>(vdec::kAvcCodec, threads); });
}
