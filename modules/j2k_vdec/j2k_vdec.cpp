// The entry points of j2k_vdec, the JPEG 2000 codestream decoder; trovix/module/video_decoder.h says what its
// decoders do.
#include <trovix/module/decoder.h>

#include "modules/common/module_version.h"
#include "modules/video_core/decoder_stream.h"

using namespace trovix;

TROVIX_EXPORT trovix_function getApiDecoderJ2K(int32_t selector) { return module_api_ext<11, 0>(selector); }

TROVIX_EXPORT bufstream* createDecoderJ2K(const callback_record*, uintptr_t, const void*) {
    return vdec::create_video_decoder(vdec::DecoderKind::jpeg2000);
}
