// The entry point of subpic_sdec, the importer's decoder of DVD subpicture units; it answers no version
// query. trovix/module/subpicture_decoder.h says what its decoders do.
#include <trovix/module/subpicture_decoder.h>

#include "modules/subpicture_core/dvd_unit_decoder.h"
#include "modules/subpicture_core/subpicture_session.h"

using namespace trovix;

TROVIX_EXPORT bufstream* open_MPEGin_Subpic_stream(const callback_record*, uintptr_t option, const void*) {
    const subpic::SessionSettings settings{.forced_only = (option & SUBPICTURE_OPTION_FORCED_ONLY) != 0};
    return subpic::create_subpicture_stream(std::make_unique<subpic::DvdUnitDecoder>(), settings);
}
