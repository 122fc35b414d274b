// The entry points of vc3_vdec, the VC-3 (SMPTE ST 2019-1) decoder; trovix/module/video_decoder.h says what
// its decoders do.
#include <trovix/module/decoder.h>

#include "modules/common/module_version.h"
#include "modules/video_core/decoder_stream.h"

using namespace trovix;

TROVIX_EXPORT trovix_function getApiDecoderVC3(int32_t selector) { return module_api_ext<11, 0>(selector); }

TROVIX_EXPORT bufstream* createDecoderVC3(const callback_record*, uintptr_t, const void*) {
    return vdec::create_video_decoder(vdec::DecoderKind::vc3);
}
