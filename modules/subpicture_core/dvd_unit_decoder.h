// DVD subpicture units, gathered from bytes cut anywhere.
#pragma once

#include <vector>

#include "modules/subpicture_core/unit_decoder.h"

namespace trovix::subpic {

class DvdUnitDecoder final : public UnitDecoder {
public:
    Taken take(std::span<const uint8_t> bytes) override;
    bool holds_bytes() const override { return !unit_.empty(); }
    Decoded decode(int64_t time, int64_t end) override;
    void forget() override { unit_.clear(); }

private:
    size_t wanted() const;

    std::vector<uint8_t> unit_;  ///< Grows to the unit's size.
};

}  // namespace trovix::subpic
