/*
 * Gathers one DVD unit from pieces of any size; `take` fills the buffer up to the unit's end, and
 * `decode` empties it for the next unit, even when this one is damaged.
 */
#include "modules/subpicture_core/dvd_unit_decoder.h"

#include <algorithm>

#include "modules/subpicture_core/dvd_unit.h"

namespace trovix::subpic {

/// The size word first, then the rest that it names.
size_t DvdUnitDecoder::wanted() const {
    if (unit_.size() < 2) return 2;
    return dvd_unit_size(unit_[0], unit_[1]);
}

UnitDecoder::Taken DvdUnitDecoder::take(std::span<const uint8_t> bytes) {
    Taken taken;
    while (taken.bytes < bytes.size() && unit_.size() < wanted()) {
        // The first round stops at the size word, after which `wanted` names the whole: of 10
        // bytes offered for an 8-byte unit, 2 and then 6 are taken and 2 are left to the caller.
        const size_t count = std::min(bytes.size() - taken.bytes, wanted() - unit_.size());
        unit_.insert(unit_.end(), bytes.begin() + static_cast<ptrdiff_t>(taken.bytes),
                     bytes.begin() + static_cast<ptrdiff_t>(taken.bytes + count));
        taken.bytes += count;
    }
    taken.whole = unit_.size() >= 2 && unit_.size() == wanted();
    return taken;
}

UnitDecoder::Decoded DvdUnitDecoder::decode(int64_t time, int64_t) {
    std::optional<Phases> phases = decode_dvd_unit(unit_, time);
    unit_.clear();
    if (!phases) return {.outcome = Decoded::damaged};
    return {.outcome = Decoded::shows, .phases = std::move(*phases)};
}

}  // namespace trovix::subpic
