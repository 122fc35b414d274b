// The entry points of mjpg_vdec, the Motion JPEG decoder: one whole JPEG image at a time
// (`mjpg_decompress_fn` of trovix/module/decoder.h).
#include <trovix/module/decoder.h>

#include "modules/common/module_version.h"
#include "modules/video_core/still_frames.h"
#include "platform/host/status.h"

using namespace trovix;

TROVIX_EXPORT trovix_function MJPG_Decompress_GetAPIExt(int32_t selector) {
    return module_api_ext<11, 0>(selector);
}

/// MJPG_DECOMPRESSED when the picture was written; 1 for an image that is cut short, damaged or not JPEG,
/// and for a frame that cannot be written.
TROVIX_EXPORT int32_t DecompressBuffer_MJPG(const uint8_t* frame, uint32_t size, uint8_t* plane,
                                            int32_t stride, uint32_t width, uint32_t height, uint32_t,
                                            uint32_t fourcc, void*, const callback_record*) {
    constexpr int32_t kNotWritten = 1;
    if (!frame || !vdec::is_whole_jpeg({frame, size})) return kNotWritten;
    const auto output = vdec::describe_following_planes(plane, stride, width, height, fourcc);
    if (!output) return kNotWritten;
    return without_exceptions(kNotWritten, [&] {
        vdec::StillDecoder decoder(AV_CODEC_ID_MJPEG);
        return decoder.decode({frame, size}, *output) ? int32_t{MJPG_DECOMPRESSED} : kNotWritten;
    });
}
