// The base of every parsed syntax structure.
#pragma once

#include <cstdint>

#include "parsers/base/bitstream_reader.h"

namespace trovix::SPL {

/// Durations are in units of 100 ns.
inline constexpr int64_t kDurationUnitsPerSecond = 10'000'000;

class BaseHeader {
public:
    virtual ~BaseHeader() = default;

    virtual void Reset() = 0;
    virtual bool IsValid() const = 0;
    virtual bool NeedMoreData() const = 0;
};

/// Holds the outcome of the last parse. A format adds its fields and a `Parse` that ends with one of the
/// `Set` functions, each of which returns what `Parse` is to return.
class BaseHeaderSimple : public BaseHeader {
public:
    /// Forgets the outcome.
    void Reset() override { flags_ = 0; }

    bool IsValid() const final { return (flags_ & kValid) != 0; }
    /// The parse ran past the end of the bytes it was given.
    bool NeedMoreData() const final { return (flags_ & kNeedMoreData) != 0; }
    /// No parse sets this flag.
    bool IsStatusReserved() const { return (flags_ & kReserved) != 0; }
    /// The parse met a bad sync word, start code or value.
    bool IsInvalid() const { return (flags_ & kInvalid) != 0; }
    bool IsError() const { return (flags_ & kError) != 0; }

protected:
    bool SetValid() { return Set(kValid); }
    bool SetNeedMoreData() { return Set(kNeedMoreData); }
    bool SetInvalid() { return Set(kInvalid | kError); }
    bool SetInvalidWithoutError() { return Set(kInvalid); }

    /// After the last field: valid, unless the reader ran out.
    bool Accept(const BitstreamReader& reader) { return reader.HasError() ? SetNeedMoreData() : SetValid(); }
    /// At a bad value: invalid, unless the reader ran out, so that the value was not in the data.
    bool Refuse(const BitstreamReader& reader) {
        return reader.HasError() ? SetNeedMoreData() : SetInvalid();
    }

private:
    enum Flag : uint8_t { kValid = 1, kNeedMoreData = 2, kReserved = 4, kInvalid = 8, kError = 16 };

    bool Set(uint8_t flags) {
        flags_ = flags;
        return flags == kValid;
    }

    uint8_t flags_ = 0;
};

}  // namespace trovix::SPL
