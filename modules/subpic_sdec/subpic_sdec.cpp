// The entry point of subpic_sdec, the importer's decoder of DVD subpicture units; it answers no version
// query. trovix/module/subpicture_decoder.h says what its decoders do.
#include <trovix/module/subpicture_decoder.h>

#include "modules/subpicture_core/dvd_subpicture_decoder.h"

using namespace trovix;

TROVIX_EXPORT bufstream* open_MPEGin_Subpic_stream(const callback_record*, uintptr_t option, const void*) {
    return subpic::create_dvd_subpicture_decoder(option);
}
