// The entry points of wma_adec, the decoder of WMA 1 and 2, WMA Pro and WMA Lossless, which DECODER_RESET
// with an `audio_wma_format` configures; trovix/module/audio_decoder.h says what its decoders do.
#include "modules/audio_core/decoder_stream.h"
#include "modules/common/module_version.h"

using namespace trovix;

TROVIX_EXPORT trovix_function WMAin_Audio_GetAPIExt(int32_t selector) {
    return module_api_ext<11, 0>(selector);
}

TROVIX_EXPORT bufstream* open_WMAin_Audio_stream_ex(const callback_record*, uintptr_t, const void*) {
    return adec::create_audio_decoder(adec::make_wma_codec);
}
