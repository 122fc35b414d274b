// The entry points of dd_adec, the AC-3 decoder, which keeps the AC-3 frames of a stream that carries E-AC-3
// substreams beside them; trovix/module/audio_decoder.h says what its decoders do, and `dd_decoder_settings`
// is its settings record.
#include "modules/audio_core/decoder_stream.h"
#include "modules/common/module_version.h"

using namespace trovix;

TROVIX_EXPORT trovix_function DDin_Audio_GetAPIExt(int32_t selector) {
    return module_api_ext<8, 0>(selector);
}

/// `option` is the host's Dolby setting, which this decoder does not need.
TROVIX_EXPORT bufstream* open_DDin_Audio_stream(const callback_record*, uintptr_t, const void*) {
    return adec::create_audio_decoder([] { return adec::make_ac3_codec(false); });
}
