// The entry points of mpa_adec, the decoder of MPEG-1 and MPEG-2 audio layers I to III;
// trovix/module/audio_decoder.h says what its decoders do.
#include "modules/audio_core/decoder_stream.h"
#include "modules/common/module_version.h"

using namespace trovix;

TROVIX_EXPORT trovix_function MPEGin_Audio_GetAPIExt(int32_t selector) {
    return module_api_ext<11, 0>(selector);
}

TROVIX_EXPORT bufstream* createDecoderMpegAudio(const callback_record*, uintptr_t, const void*) {
    return adec::create_audio_decoder(adec::make_mpeg_audio_codec);
}
