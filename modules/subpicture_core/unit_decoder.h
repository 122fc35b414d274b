// What each kind of subpicture or subtitle stream does with its bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "modules/subpicture_core/subpicture.h"

namespace trovix::subpic {

class UnitDecoder {
public:
    virtual ~UnitDecoder() = default;

    struct Taken {
        size_t bytes = 0;
        bool whole = false;  ///< The unit is complete and can be decoded.
    };
    /// Takes bytes of the current unit: at least one of any that are offered, and none beyond its end.
    virtual Taken take(std::span<const uint8_t> bytes) = 0;
    /// True while part of a unit is held.
    virtual bool holds_bytes() const = 0;
    struct Decoded {
        enum Outcome : uint8_t {
            shows,      ///< What `phases` say replaces what earlier units showed.
            unchanged,  ///< The unit only prepares a later one.
            damaged     ///< It could not be decoded, and shows nothing.
        } outcome = shows;
        Phases phases;
    };
    /// Decodes the unit that `take` completed, whose time is `time` and whose container ends it at `end`
    /// (-1 for no end), and makes room for the next.
    virtual Decoded decode(int64_t time, int64_t end) = 0;
    /// Drops the bytes of a unit that is not whole, and all that earlier units left behind.
    virtual void forget() = 0;
};

}  // namespace trovix::subpic
