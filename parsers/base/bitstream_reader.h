#pragma once

#include <bit>
#include <cstdint>

#include "parsers/base/emulation_prevention.h"
#include "parsers/base/exp_golomb.h"
#include "platform/io/bytes.h"

namespace trovix::SPL {

/// Reads bytes in memory most significant bit first, optionally dropping the emulation-prevention bytes of
/// H.264 and HEVC (the 03 of 00 00 03).
///
/// A read, peek or skip past the end sets a sticky error flag. From then on no bits are left and every read
/// gives 1, so a parser reads like the standard's syntax table and tests `HasError` once.
class BitstreamReader {
public:
    explicit BitstreamReader(bool removeEmulationPrevention = false)
        : remove_emulation_prevention_(removeEmulationPrevention) {}
    explicit BitstreamReader(ByteSpan data, bool removeEmulationPrevention = false)
        : BitstreamReader(removeEmulationPrevention) {
        SetData(data);
    }

    /// Starts afresh on `data`, which is not copied.
    void SetData(ByteSpan data) {
        data_ = data;
        fetched_ = 0;
        cache_ = 0;
        bits_in_cache_ = 0;
        filter_ = {};
        error_ = false;
        Refill();
    }

    /// The next `count` bits, 0 to 32, without consuming them. More than 32 fail as an overrun does.
    uint32_t PeekBits(uint32_t count) { return Holds(count) ? PeekPadded(count) : Overrun(); }

    /// As `PeekBits`, but zeros follow the end and nothing fails: for table look-ups of variable-length
    /// codes.
    uint32_t PeekPadded(uint32_t count) const { return static_cast<uint32_t>(cache_ >> 1 >> (63 - count)); }

    /// The next `count` bits, 0 to 32. More than 32 fail as an overrun does.
    uint32_t ReadBits(uint32_t count) {
        if (!Holds(count)) return Overrun();
        const uint32_t value = PeekPadded(count);
        Consume(count);
        return value;
    }

    uint32_t ReadBit() { return ReadBits(1); }
    bool ReadFlag() { return ReadBits(1) != 0; }

    void SkipBits(uint64_t count) {
        if (count <= kWordBits) {
            ReadBits(static_cast<uint32_t>(count));
        } else {
            SkipFar(count);
        }
    }

    void ByteAlign() { Consume(bits_in_cache_ % 8); }

    /// ue(v) of ITU-T H.264 9.1. A code with 32 or more leading zeros, which no standard allows, gives
    /// `kOverlongExpGolombCode`, so that it fails every range check.
    uint32_t ReadUE() {
        // A code that the cache holds whole is read at once.
        const uint32_t length = 2 * static_cast<uint32_t>(std::countl_zero(cache_)) + 1;
        if (length <= kWordBits && length <= bits_in_cache_) return ReadBits(length) - 1;
        return read_exp_golomb([this](uint32_t count) { return ReadBits(count); });
    }

    /// se(v) of ITU-T H.264 9.1.1. A code that is too long gives INT32_MAX.
    int32_t ReadSE() { return signed_exp_golomb(ReadUE()); }

    /// Whether a read, peek or skip ran past the end.
    bool HasError() const { return error_; }

    /// Emulation-prevention bytes count until they are fetched.
    int64_t GetBitsLeft() const { return static_cast<int64_t>(data_.size() - fetched_) * 8 + bits_in_cache_; }

    /// The bits consumed, plus those of the emulation-prevention bytes fetched so far.
    uint64_t GetBitPosition() const { return uint64_t{fetched_} * 8 - bits_in_cache_; }

    /// The bytes fetched into the cache, which runs up to 8 bytes ahead of the bit position.
    size_t GetBytePosition() const { return fetched_; }

private:
    static constexpr uint32_t kWordBits = 32;

    bool Holds(uint32_t count) const { return count <= kWordBits && count <= bits_in_cache_; }

    void Consume(uint32_t count) {
        cache_ <<= count;
        bits_in_cache_ -= count;
        if (bits_in_cache_ <= kWordBits) Refill();
    }

    /// Afterwards the cache holds more than a word, or all that is left.
    void Refill();
    void FetchByte();
    void SkipFar(uint64_t count);
    uint32_t Overrun();

    ByteSpan data_;
    size_t fetched_ = 0;
    uint64_t cache_ = 0;  ///< Left-aligned; the bits below the valid ones are 0.
    uint32_t bits_in_cache_ = 0;
    EmulationPreventionFilter filter_;  ///< Has seen the bytes fetched.
    bool error_ = false;
    bool remove_emulation_prevention_;
};

}  // namespace trovix::SPL
