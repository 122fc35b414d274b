// The entry points of ddp_adec, the AC-3 and E-AC-3 decoder; trovix/module/audio_decoder.h says what its
// decoders do, and `ddp_decoder_settings` is its settings record.
#include "modules/audio_core/decoder_stream.h"
#include "modules/common/module_version.h"

using namespace trovix;

TROVIX_EXPORT trovix_function DDPin_Audio_GetAPIExt(int32_t selector) {
    return module_api_ext<11, 0>(selector);
}

/// `option` is the host's Dolby setting, which this decoder does not need.
TROVIX_EXPORT bufstream* createDecoderDDP(const callback_record*, uintptr_t, const void*) {
    return adec::create_audio_decoder([] { return adec::make_ac3_codec(true); });
}
