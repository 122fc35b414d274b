// The shape of a picture from its size and the shape of its samples.
#pragma once

#include "parsers/base/video_tables.h"

namespace trovix {

constexpr SPL::AspectRatio kAspect4By3 = {4, 3};
constexpr SPL::AspectRatio kAspect16By9 = {16, 9};

/// In lowest terms; 0:0 when the sample aspect is not specified. With `active_704`, only 44 of every 45
/// samples of a line count, as 704 of 720 do in standard-definition video.
SPL::AspectRatio reduce_aspect_ratio(uint32_t width, uint32_t height, SPL::AspectRatio sample,
                                     bool active_704);

/// The same, with the narrower line exactly where that makes the picture 4:3 or 16:9.
SPL::AspectRatio display_aspect_ratio(uint32_t width, uint32_t height, SPL::AspectRatio sample);

}  // namespace trovix
