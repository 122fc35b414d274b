// Assembles headers bit by bit, for syntax that no encoder at hand produces.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace trovix::test {

/// Writes most significant bit first. Every operation returns the writer, so that calls chain.
class BitWriter {
public:
    /// The low `count` bits of `value`; bits beyond its 64 are zero.
    BitWriter& bits(unsigned count, uint64_t value) {
        while (count-- > 0) flag(count < 64 && (value >> count & 1));
        return *this;
    }

    BitWriter& flag(bool set) {
        if (bit_count_ % 8 == 0) bytes_.push_back(0);
        if (set) bytes_.back() |= 0x80 >> bit_count_ % 8;
        ++bit_count_;
        return *this;
    }

    /// Exp-Golomb codes, ITU-T H.264 clause 9.1.
    BitWriter& ue(uint64_t value) { return bits(2 * std::bit_width(value + 1) - 1, value + 1); }
    BitWriter& se(int64_t value) { return ue(value > 0 ? 2 * value - 1 : -2 * value); }

    BitWriter& append(std::span<const uint8_t> more) {
        for (const uint8_t byte : more) bits(8, byte);
        return *this;
    }
    BitWriter& append(std::initializer_list<uint8_t> more) { return append({more.begin(), more.size()}); }

    /// Zero bits up to the next byte boundary.
    BitWriter& align() { return bits((8 - bit_count_ % 8) % 8, 0); }

    /// Zero bits until `size` bytes are written.
    BitWriter& pad_to(size_t size) {
        while (bit_count_ < size * 8) flag(false);
        return *this;
    }

    size_t bit_count() const { return bit_count_; }

    /// What was written, the last byte filled up with zero bits.
    std::vector<uint8_t> bytes() const { return bytes_; }

    /// What was written (header included) as an Annex B NAL unit: behind a four-byte start code, with
    /// trailing bits and emulation prevention.
    std::vector<uint8_t> nal_unit() const {
        std::vector<uint8_t> unit = {0, 0, 0, 1};
        int zeros = 0;
        for (const uint8_t byte : BitWriter(*this).flag(true).bytes()) {
            if (zeros >= 2 && byte <= 3) {
                unit.push_back(3);
                zeros = 0;
            }
            unit.push_back(byte);
            zeros = byte == 0 ? zeros + 1 : 0;
        }
        return unit;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t bit_count_ = 0;
};

/// The pieces one after the other.
inline std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> pieces) {
    std::vector<uint8_t> whole;
    for (const auto& piece : pieces) whole.insert(whole.end(), piece.begin(), piece.end());
    return whole;
}

}  // namespace trovix::test
