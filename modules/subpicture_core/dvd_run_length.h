// The run-length code of the pixels of a DVD subpicture unit.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace trovix::subpic {

/// The 2-bit pixel codes of a bitmap, one byte each: the even rows from the top field's offset on, the odd
/// rows from the bottom field's. Rows that the unit's bytes do not reach are background (code 0).
std::vector<uint8_t> decode_fields(std::span<const uint8_t> unit, uint32_t width, uint32_t height,
                                   size_t top_field, size_t bottom_field);

}  // namespace trovix::subpic
