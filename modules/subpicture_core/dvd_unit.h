// DVD subpicture units, as the DVD-Video specification describes them: a size word, the run-length coded
// pixels of the two fields, and a chain of display control sequences, each with a delay and commands.
#pragma once

#include <optional>
#include <span>

#include "modules/subpicture_core/subpicture.h"

namespace trovix::subpic {

/// A unit's size word and the offset of its first display control sequence come first.
constexpr size_t kDvdUnitHeaderBytes = 4;

/// The size that a unit's first two bytes give; a unit is never shorter than its size word.
size_t dvd_unit_size(uint8_t high, uint8_t low);

/// The phases of a whole unit (its size word included) whose display control sequences count from `time`.
/// None for a unit whose header or commands lie outside it.
std::optional<Phases> decode_dvd_unit(std::span<const uint8_t> unit, int64_t time);

}  // namespace trovix::subpic
