// The entry points of prores_vdec, the ProRes decoder; trovix/module/video_decoder.h says what its decoders
// do.
#include <trovix/module/decoder.h>

#include "modules/common/module_version.h"
#include "modules/video_core/decoder_stream.h"

using namespace trovix;

TROVIX_EXPORT trovix_function getApiDecoderProRes(int32_t selector) { return module_api_ext<2, 0>(selector); }

// Version 2 names the creation entry of create_decoder_fn; as it reads neither of its last two arguments, a
// caller of the older form (create_decoder_v1_fn) gets the same decoder.
TROVIX_EXPORT bufstream* createDecoderProRes(const callback_record*, uintptr_t, const void*) {
    return vdec::create_video_decoder(vdec::DecoderKind::prores);
}
