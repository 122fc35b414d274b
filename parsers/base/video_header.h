// What the video headers have in common.
#pragma once

#include "parsers/base/header.h"

namespace trovix::SPL {

/// Detection has to tell a format from other bytes, so it is strict: it also refuses what is merely unusual.
/// A reader that already knows the format is lenient, and refuses only what it could not go on with.
enum class Strictness : uint8_t { kLenient, kStrict };

/// A header whose syntax elements are the members of the aggregate `Fields`. An element that the last parse
/// did not reach is zero, or has the default that `Fields` gives it.
template <class Fields, class Base = BaseHeaderSimple>
class HeaderOf : public Base, public Fields {
public:
    HeaderOf() : Fields{} {}

protected:
    void ClearFields() { static_cast<Fields&>(*this) = Fields{}; }

    /// How a parse begins.
    void Restart() {
        BaseHeaderSimple::Reset();
        ClearFields();
    }
};

/// Reads a flag, keeps it in `flag` and returns it: for the flags that say whether more syntax follows.
inline bool read_flag(BitstreamReader& reader, bool& flag) { return flag = reader.ReadFlag(); }

/// Reads a field of up to 32 bits and passes over the marker bit behind it.
inline uint32_t read_marked(BitstreamReader& reader, uint32_t count) {
    const uint32_t value = reader.ReadBits(count);
    reader.SkipBits(1);
    return value;
}

/// Passes over Exp-Golomb codes, signed or not.
inline void skip_codes(BitstreamReader& reader, uint32_t count) {
    while (count-- > 0 && !reader.HasError()) reader.ReadUE();
}

}  // namespace trovix::SPL
