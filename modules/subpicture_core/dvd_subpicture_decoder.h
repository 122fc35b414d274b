// The decoder of DVD subpicture units that subpic_sdec hands out, for any module that makes one.
#pragma once

#include <trovix/bufstream.h>

#include <cstdint>

namespace trovix::subpic {

/// `option` holds `subpicture_decoder_options`. Null without memory.
bufstream* create_dvd_subpicture_decoder(uintptr_t option);

}  // namespace trovix::subpic
