// The entry points of mp2v_vdec, the MPEG-1 and MPEG-2 video decoder; trovix/module/video_decoder.h says
// what its decoders do.
#include <trovix/module/decoder.h>

#include "modules/common/module_version.h"
#include "modules/subpicture_core/dvd_subpicture_decoder.h"
#include "modules/video_core/decoder_stream.h"

using namespace trovix;

TROVIX_EXPORT trovix_function getApiDecoderMPEG(int32_t selector) { return module_api_ext<11, 0>(selector); }

TROVIX_EXPORT bufstream* createDecoderMPEG(const callback_record*, uintptr_t, const void*) {
    return vdec::create_video_decoder(vdec::DecoderKind::mpeg_video);
}

/// The decoder of DVD subpicture units, as subpic_sdec has it, for a host that ships this module alone.
TROVIX_EXPORT bufstream* open_MPEGin_Subpic_stream(const callback_record*, uintptr_t option, const void*) {
    return subpic::create_dvd_subpicture_decoder(option);
}
