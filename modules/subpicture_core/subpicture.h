// What a decoded unit shows, and when.
#pragma once

#include <trovix/module/subpicture_decoder.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/subpicture_core/colour.h"

namespace trovix::subpic {

struct Bitmap {
    int32_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  ///< `width` bytes a row.
    std::vector<subpicture_colour> colours;
    /// DVD: `colours` keep only the palette entry and the alpha; the other fields come from the palette of
    /// the time of showing.
    bool uses_palette = false;
};

/// One thing shown, from `start_time` to `end_time`.
struct Shown {
    int64_t start_time = 0;
    int64_t end_time = -1;  ///< -1: until a later unit.
    bool forced = false;
    std::vector<Bitmap> bitmaps;
    std::string text;  ///< For text subtitles, which have no bitmaps.
};

/// From `begin` on, a unit shows `shown`, or nothing when it is null.
struct Phase {
    int64_t begin = 0;
    std::shared_ptr<Shown> shown;
};

/// What a unit shows, phase after phase, in the order of their times.
using Phases = std::vector<Phase>;

/// The phases of a unit that shows `shown` from its start time to its end time.
Phases phases_of(std::shared_ptr<Shown> shown);

}  // namespace trovix::subpic
