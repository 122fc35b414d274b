// Drawing subpictures over the pictures that the importer delivers, in each of its pixel formats.
#pragma once

#include <trovix/frame_desc.h>

#include "modules/subpicture_core/subpicture.h"

namespace trovix::subpic {

/// Blends the bitmaps of `shown` over the picture, clipped to it, with the colours that they hold. False,
/// with nothing drawn, for a FourCC that no picture is delivered in or a description without its planes.
bool draw_over(const Shown& shown, const frame_desc& picture);

}  // namespace trovix::subpic
