/*
 * Recognises the two sync forms of a DTS core frame, repacks the 14-bit form into the layout of
 * the 16-bit one, and then reads both with the same sequence of bit reads. Data that ends too soon
 * is reported apart from a wrong header, so that a caller can return with more bytes. Sizes,
 * durations and channel counts are derived afterwards from the raw fields.
 */
#include "parsers/dts/core_header.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace trovix::SPL_DTS {
namespace {

constexpr size_t kSyncSize = 4;
constexpr size_t kFourteenBitSyncSize = 6;
constexpr uint8_t kSync[] = {0x7F, 0xFE, 0x80, 0x01};
constexpr uint8_t kFourteenBitSync[] = {0x1F, 0xFF, 0xE8, 0x00, 0x07};

constexpr uint32_t kSamplesPerBlock = 32;
// NBLKS is stored less one, so 5 means six blocks, or 192 samples. In the same way the smallest
// FSIZE, 95, means 96 bytes.
constexpr uint32_t kSmallestNBLKS = 5;
constexpr uint32_t kSmallestFSIZE = 95;
constexpr uint32_t kNormalFrameShort = 31;
/// 16-bit words of the 14-bit form that hold more bits than the header has, sync included.
constexpr size_t kFourteenBitHeaderWords = 10;

bool starts_with(ByteSpan bytes, ByteSpan prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

/// Whether `bytes` could still begin with the 14-bit sync once more of them are there.
bool may_begin_fourteen_bit_sync(ByteSpan bytes) {
    // Five matching bytes are still undecided, because the sixth is tested too. Without this check
    // `Parse` would call such a start invalid instead of asking for more.
    return bytes.size() < kFourteenBitSyncSize &&
           starts_with(kFourteenBitSync, bytes.first(std::min(bytes.size(), sizeof kFourteenBitSync)));
}

/// The 14 low bits of each 16-bit word, one after the other: the header as the 16-bit form carries it.
ByteSpan unpack_fourteen_bit_words(ByteSpan data,
                                   std::array<uint8_t, kFourteenBitHeaderWords * 14 / 8>& into) {
    // Ten words give 140 bits, which fill the 17 bytes of `into` and leave four bits unused. An
    // odd last byte of `data` is ignored.
    const size_t words = std::min(data.size() / 2, kFourteenBitHeaderWords);
    uint32_t pending = 0;
    uint32_t pending_bits = 0;
    size_t size = 0;
    for (size_t word = 0; word < words; ++word) {
        // At most 6 bits wait from the word before, so no more than 20 are pending and what the
        // shift pushes out at the top was already written. The words 1FFF E800 07Fx come out as 7F
        // FE 80 01 and the first header bits.
        pending = pending << 14 | (big_endian<2>(data, 2 * word) & 0x3FFF);
        for (pending_bits += 14; pending_bits >= 8; pending_bits -= 8) {
            into[size++] = static_cast<uint8_t>(pending >> (pending_bits - 8));
        }
    }
    return ByteSpan(into).first(size);
}

uint8_t read8(SPL::BitstreamReader& reader, uint32_t count) {
    return static_cast<uint8_t>(reader.ReadBits(count));
}

/// In 100-ns units, rounded to the nearest; 0 without a rate.
uint64_t duration_of(uint32_t blocks, uint32_t sample_rate) {
    // 16 blocks are 512 samples, which at 48000 Hz last 106667 units.
    if (sample_rate == 0) return 0;
    return static_cast<uint64_t>(std::llround(static_cast<double>(blocks) * kSamplesPerBlock *
                                              SPL::kDurationUnitsPerSecond / sample_rate));
}

/// An extension of a kind that a decoder of the core may meet: XCh, X96 or XXCh.
bool is_known_extension(uint32_t id) { return id == 0 || id == 2 || id == 6; }

}  // namespace

// The last test of the 14-bit form reaches past the sync into the header: the bits 1111 00 end
// SHORT at 31, and require CPF to be 0 and the top bit of NBLKS to be 0.
bool DTSHdr::IsSyncWord(ByteSpan bytes) {
    return starts_with(bytes, kSync) ||
           (starts_with(bytes, kFourteenBitSync) && bytes.size() >= kFourteenBitSyncSize &&
            (bytes[kFourteenBitSyncSize - 1] & 0xFC) == 0xF0);
}

bool DTSHdr::Parse(ByteSpan data) {
    // The fields are not cleared here. After a parse that stops early, those it did not reach
    // still hold earlier values, so the outcome has to be checked before they are used.
    BaseHeaderSimple::Reset();
    if (data.size() < kSyncSize || may_begin_fourteen_bit_sync(data)) return SetNeedMoreData();
    if (!IsSyncWord(data)) return SetInvalid();
    std::array<uint8_t, kFourteenBitHeaderWords * 14 / 8> unpacked;
    fourteenBitForm = !starts_with(data, kSync);
    if (fourteenBitForm) data = unpack_fourteen_bit_words(data, unpacked);

    // Once unpacked, the 14-bit form also begins with the four sync bytes, so one offset serves
    // both. Its sync test needs six bytes, which unpack to five, so the offset is in range.
    SPL::BitstreamReader reader(data.subspan(kSyncSize));
    FTYPE = read8(reader, 1);
    SHORT = read8(reader, 5);
    if (reader.HasError()) return SetNeedMoreData();
    if (FTYPE == 1 && SHORT != kNormalFrameShort) return SetInvalid();
    CPF = read8(reader, 1);
    NBLKS = read8(reader, 7);
    if (NBLKS < kSmallestNBLKS) return Refuse(reader);
    FSIZE = static_cast<uint16_t>(reader.ReadBits(14));
    if (FSIZE < kSmallestFSIZE) return Refuse(reader);
    AMODE = read8(reader, 6);
    // The highest rate in the table is 48000, so 16 bits hold it.
    sampleRate = static_cast<uint16_t>(core_sample_rate_of(reader.ReadBits(4)));
    if (sampleRate == 0) return Refuse(reader);
    bitRate = core_bit_rate_of(reader.ReadBits(5));
    // The rate is worked out from the frame's size and duration. 2048 bytes in 16 blocks at 48000
    // Hz give 1535995 rather than 1536000, because the duration was already rounded to 106667
    // units.
    if (bitRate == 0) {
        const uint64_t duration = duration_of(NBLKS + 1u, sampleRate);
        bitRate = static_cast<uint32_t>(std::llround(static_cast<double>(GetFrameLength()) * 8 *
                                                     SPL::kDurationUnitsPerSecond / duration));
    }
    if (reader.ReadBit() != 0) return Refuse(reader);  // the fixed bit
    DYNF = read8(reader, 1);
    TIMEF = read8(reader, 1);
    AUXF = read8(reader, 1);
    HDCD = read8(reader, 1);
    EXT_AUDIO_ID = read8(reader, 3);
    EXT_AUDIO = read8(reader, 1);
    if (reader.HasError()) return SetNeedMoreData();
    // EXT_AUDIO_ID matters only when EXT_AUDIO says that an extension is present; otherwise any
    // value passes.
    if (EXT_AUDIO != 0 && !is_known_extension(EXT_AUDIO_ID)) return false;

    ASPF = read8(reader, 1);
    LFF = read8(reader, 2);
    HFLAG = read8(reader, 1);
    if (CPF != 0) reader.SkipBits(16);  // HCRC, not verified
    FILTS = read8(reader, 1);
    VERNUM = read8(reader, 4);
    CHIST = read8(reader, 2);
    PCMR = read8(reader, 3);
    return Accept(reader);
}

bool DTSHdr::IsDifferent(const DTSHdr& other) const {
    // A header that is not valid differs from every other, itself included. Bit rate, block count
    // and channels are not compared.
    return !IsValid() || !other.IsValid() || sampleRate != other.sampleRate || FSIZE != other.FSIZE;
}

int64_t DTSHdr::GetFrameDuration() const { return static_cast<int64_t>(duration_of(NBLKS + 1u, sampleRate)); }

}  // namespace trovix::SPL_DTS
