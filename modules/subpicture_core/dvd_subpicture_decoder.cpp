/*
 * Pairs a DVD unit decoder with a session and returns their bufstream; of `option` only the
 * forced-only bit is read, and the palette keeps its default until a command sets it.
 */
#include "modules/subpicture_core/dvd_subpicture_decoder.h"

#include <trovix/module/subpicture_decoder.h>

#include "modules/subpicture_core/dvd_unit_decoder.h"
#include "modules/subpicture_core/subpicture_session.h"

namespace trovix::subpic {

bufstream* create_dvd_subpicture_decoder(uintptr_t option) {
    const SessionSettings settings{.forced_only = (option & SUBPICTURE_OPTION_FORCED_ONLY) != 0};
    return create_subpicture_stream(std::make_unique<DvdUnitDecoder>(), settings);
}

}  // namespace trovix::subpic
