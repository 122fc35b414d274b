// The entry points of mvc_vdec, the decoder of multi-view H.264 (ITU-T H.264 Annex H). It decodes the base
// view only, as avc_vdec does: the NAL units of the further views (prefix units, subset sequence parameter
// sets and coded slice extensions) pass through to libavcodec, which leaves them aside. The container's
// session repeats the base view's picture for the further views and marks them as not decoded.
#include <trovix/module/decoder.h>

#include "modules/common/module_version.h"
#include "modules/video_core/decoder_stream.h"
#include "modules/video_core/decoder_thread_pool.h"
#include "modules/video_core/nal_codecs.h"

using namespace trovix;

TROVIX_EXPORT trovix_function MVCin_Video_GetAPIExt(int32_t selector) {
    return module_api_ext<10, 0>(selector);
}

/// A decoder of its own; the arguments are unused.
TROVIX_EXPORT bufstream* open_MVCin_Video_stream_ex(const callback_record*, uintptr_t, const void*) {
    const int threads = vdec::threads_of_pool(nullptr);
    return vdec::create_video_decoder(
        [threads] { return std::make_unique<vdec::NalVideoDecoder>(vdec::kAvcCodec, threads); });
}
