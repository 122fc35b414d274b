/*
 * Keeps a 64-bit cache topped up from the byte span, a word at a time where possible, and byte by
 * byte through the filter around zeros. Reads drain the cache from the top; an overrun empties it
 * until SetData.
 */
#include "parsers/base/bitstream_reader.h"

namespace trovix::SPL {
namespace {

constexpr bool has_zero_byte(uint32_t word) { return ((word - 0x01010101U) & ~word & 0x80808080U) != 0; }

}  // namespace

void BitstreamReader::Refill() {
    while (bits_in_cache_ <= kWordBits && fetched_ < data_.size()) {
        if (data_.size() - fetched_ < sizeof(uint32_t)) {
            FetchByte();
            continue;
        }
        const uint32_t word = big_endian<4>(data_, fetched_);
        // A word without zeros that follows no zeros holds no emulation-prevention byte.
        if (remove_emulation_prevention_ && (filter_.InZeroRun() || has_zero_byte(word))) {
            FetchByte();
            continue;
        }
        // At most 32 bits are cached here, so the shift cannot go negative: with 8 cached, the
        // word moves up by 24.
        cache_ |= uint64_t{word} << (kWordBits - bits_in_cache_);
        bits_in_cache_ += kWordBits;
        fetched_ += sizeof(uint32_t);
    }
}

void BitstreamReader::FetchByte() {
    const uint8_t byte = data_[fetched_++];
    if (remove_emulation_prevention_ && filter_.Drops(byte)) return;
    cache_ |= uint64_t{byte} << (56 - bits_in_cache_);
    bits_in_cache_ += 8;
}

void BitstreamReader::SkipFar(uint64_t count) {
    if (count > static_cast<uint64_t>(GetBitsLeft())) {
        Overrun();
        return;
    }
    if (!remove_emulation_prevention_ && count > bits_in_cache_) {
        // Of 100 bits with 40 cached, 60 remain: 7 bytes are jumped and 4 bits read.
        count -= bits_in_cache_;
        fetched_ += count / 8;
        count %= 8;
        cache_ = 0;
        bits_in_cache_ = 0;
        Refill();
    }
    // GetBitsLeft counted bytes that the filter drops, so these reads can still overrun.
    for (; count > kWordBits && !error_; count -= kWordBits) ReadBits(kWordBits);
    if (!error_) ReadBits(static_cast<uint32_t>(count));
}

uint32_t BitstreamReader::Overrun() {
    error_ = true;
    fetched_ = data_.size();
    cache_ = 0;
    bits_in_cache_ = 0;
    return 1;
}

}  // namespace trovix::SPL
