// The entry points of vc1_vdec, the VC-1 video decoder (the advanced profile, and the simple and main
// profiles of WMV3); trovix/module/video_decoder.h says what its decoders do.
#include <trovix/module/decoder.h>

#include "modules/common/module_version.h"
#include "modules/video_core/decoder_stream.h"

using namespace trovix;

TROVIX_EXPORT trovix_function vc1in_Video_GetAPIExt(int32_t selector) {
    return module_api_ext<11, 0>(selector);
}

TROVIX_EXPORT bufstream* open_vc1in_Video_stream_ex(const callback_record*, uintptr_t, const void*) {
    return vdec::create_video_decoder(vdec::DecoderKind::vc1_video);
}
