// The entry points of aac_adec, the AAC decoder for ADTS, LOAS/LATM and raw access units, with spectral band
// replication and parametric stereo; trovix/module/audio_decoder.h says what its decoders do.
#include "modules/audio_core/decoder_stream.h"
#include "modules/common/module_version.h"

using namespace trovix;

TROVIX_EXPORT trovix_function AACin_Audio_GetAPIExt(int32_t selector) {
    return module_api_ext<11, 0>(selector);
}

TROVIX_EXPORT bufstream* createDecoderAAC(const callback_record*, uintptr_t, const void*) {
    return adec::create_audio_decoder(adec::make_aac_codec);
}
