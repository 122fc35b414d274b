// The entry points of amr_adec, the AMR narrow- and wide-band decoder; trovix/module/audio_decoder.h says
// what its decoders do. AUDIO_DECODER_SET_STREAM at 16 kHz chooses the wide band.
#include "modules/audio_core/decoder_stream.h"
#include "modules/common/module_version.h"

using namespace trovix;

TROVIX_EXPORT trovix_function AMRin_Audio_GetAPIExt(int32_t selector) {
    return module_api_ext<11, 0>(selector);
}

TROVIX_EXPORT bufstream* open_AMRin_Audio_stream(const callback_record*, uintptr_t, const void*) {
    return adec::create_audio_decoder(adec::make_amr_codec);
}
