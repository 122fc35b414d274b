#include "parsers/ac3/ac3_header.h"

#include <algorithm>
#include <array>

namespace trovix::SPL_AC3 {
namespace {

constexpr size_t kSyncSize = 2;
/// bsid is the top five bits of this byte in both syntaxes.
constexpr size_t kBsidAt = 5;
/// The AC-3 bsi that `Parse` reads ends within these, whatever it carries.
constexpr size_t kAC3HeaderBytes = 10;
/// The longest bsi, E-AC-3 of acmod 0 with every piece of mixing and informational metadata, a mixdata of 33
/// bytes and 64 bytes of additional bit stream information, is 993 bits, sync word included.
constexpr size_t kLongestHeaderBytes = 128;
constexpr uint32_t kTimeCodeBits = 14;  ///< timecod1 and timecod2, or xbsi1 and xbsi2 of Annex D.

constexpr uint8_t kSync[] = {0x0B, 0x77};

/// The first bytes with the two bytes of every 16-bit word exchanged, as many as a header can take.
ByteSpan swap_words(ByteSpan data, std::array<uint8_t, kLongestHeaderBytes>& into) {
    const size_t size = std::min(data.size(), into.size()) & ~size_t{1};
    for (size_t i = 0; i < size; i += 2) {
        into[i] = data[i + 1];
        into[i + 1] = data[i];
    }
    return ByteSpan(into).first(size);
}

uint8_t read8(SPL::BitstreamReader& reader, uint32_t count) {
    return static_cast<uint8_t>(reader.ReadBits(count));
}

}  // namespace

bool AC3Hdr::IsSameFormat(const AC3Hdr& other) const {
    return IsValid() && other.IsValid() && sampleRate == other.sampleRate &&
           standardByteOrder == other.standardByteOrder;
}

bool AC3Hdr::Parse(ByteSpan data) {
    Reset();
    if (data.size() < kSyncSize) return SetNeedMoreData();
    std::array<uint8_t, kLongestHeaderBytes> swapped;
    const bool short_data = data.size() < kAC3HeaderBytes;
    if (data[0] == kSync[0] && data[1] == kSync[1]) {
        standardByteOrder = 1;
    } else if (data[0] == kSync[1] && data[1] == kSync[0]) {
        data = swap_words(data, swapped);
    } else {
        return SetInvalid();
    }
    if (data.size() <= kBsidAt) return SetNeedMoreData();

    bsid = data[kBsidAt] >> 3;
    SPL::BitstreamReader reader(data.subspan(kSyncSize));
    if (bsid <= kLargestAC3Bsid) return ParseAC3(reader, short_data);
    if (bsid <= kLargestEAC3Bsid) return ParseEAC3(reader);
    return SetInvalid();
}

/// syncinfo and bsi of A/52 5.3.1 and 5.3.2, up to langcod.
bool AC3Hdr::ParseAC3(SPL::BitstreamReader& reader, bool short_data) {
    crc1 = static_cast<uint16_t>(reader.ReadBits(16));
    fscod = read8(reader, 2);
    frmsizecod = read8(reader, 6);
    reader.SkipBits(5);  // bsid
    bsmod = read8(reader, 3);
    acmod = read8(reader, 3);
    if ((acmod & 1) != 0 && acmod != 1) cmixlev = read8(reader, 2);
    if ((acmod & 4) != 0) surmixlev = read8(reader, 2);
    if (acmod == 2) dsurmod = read8(reader, 2);
    lfeon = read8(reader, 1);
    dialnorm = read8(reader, 5);
    if ((compre = read8(reader, 1)) != 0) compr = read8(reader, 8);
    if ((langcode = read8(reader, 1)) != 0) langcod = read8(reader, 8);

    if (reader.HasError() || short_data) return SetNeedMoreData();
    if (frmsizecod > kLargestFrameSizeCode) return SetInvalid();
    frameSize = static_cast<uint16_t>(ac3_frame_bytes(fscod, frmsizecod));
    SkipAC3BsiTail(reader);
    ReadAdditionalBsi(reader);
    return Describe();
}

/// The rest of the bsi of A/52 5.3.2 after langcod, up to addbsie; with bsid 6 the extended elements of the
/// alternate syntax (A/52 Annex D) stand in place of the time codes.
void AC3Hdr::SkipAC3BsiTail(SPL::BitstreamReader& reader) {
    if (reader.ReadFlag()) reader.SkipBits(7);  // audprodie: mixlevel, roomtyp
    if (acmod == 0) {
        reader.SkipBits(5);                         // dialnorm2
        if (reader.ReadFlag()) reader.SkipBits(8);  // compr2e, compr2
        if (reader.ReadFlag()) reader.SkipBits(8);  // langcod2e, langcod2
        if (reader.ReadFlag()) reader.SkipBits(7);  // audprodi2e: mixlevel2, roomtyp2
    }
    reader.SkipBits(2);  // copyrightb, origbs
    // timecod1e and timecod2e, or with bsid 6 xbsi1e and xbsi2e: each flags 14 bits.
    for (int i = 0; i < 2; ++i) {
        if (reader.ReadFlag()) reader.SkipBits(kTimeCodeBits);
    }
}

/// addbsie, addbsil and addbsi, which end the bsi of both syntaxes. Data that ends before them leaves them 0.
void AC3Hdr::ReadAdditionalBsi(SPL::BitstreamReader& reader) {
    if (reader.HasError()) return;
    addbsie = read8(reader, 1);
    if (addbsie != 0) {
        addbsil = read8(reader, 6);
        for (uint32_t i = 0; i <= addbsil; ++i) addbsi[i] = read8(reader, 8);
    }
    if (!reader.HasError()) return;
    addbsie = addbsil = 0;
    std::fill(std::begin(addbsi), std::end(addbsi), uint8_t{0});
}

/// bsi of Annex E, E.1.2.2, up to the informational metadata's dsurmod.
bool AC3Hdr::ParseEAC3(SPL::BitstreamReader& reader) {
    strmtyp = read8(reader, 2);
    substreamid = read8(reader, 3);
    frameSize = static_cast<uint16_t>(2 * (reader.ReadBits(11) + 1));
    fscod = read8(reader, 2);
    if (fscod == kReducedRateFscod) {
        fscod2 = read8(reader, 2);
        numblkscod = kSixBlocksCode;
    } else {
        numblkscod = read8(reader, 2);
    }
    acmod = read8(reader, 3);
    lfeon = read8(reader, 1);
    reader.SkipBits(5);  // bsid
    dialnorm = read8(reader, 5);
    if ((compre = read8(reader, 1)) != 0) compr = read8(reader, 8);
    if (acmod == 0) {
        dialnorm2 = read8(reader, 5);
        if ((compr2e = read8(reader, 1)) != 0) compr2 = read8(reader, 8);
    }
    if (strmtyp == kDependent && (chanmape = read8(reader, 1)) != 0)
        chanmap = static_cast<uint16_t>(reader.ReadBits(16));
    if ((mixmdate = read8(reader, 1)) != 0) SkipMixingMetadata(reader);
    if ((infomdate = read8(reader, 1)) != 0) {
        bsmod = read8(reader, 3);
        reader.SkipBits(2);  // copyrightb, origbs
        if (acmod == 2) {
            dsurmod = read8(reader, 2);
            reader.SkipBits(2);  // dheadphonmod
        }
    }
    if (reader.HasError()) return SetNeedMoreData();
    SkipEAC3BsiTail(reader);
    ReadAdditionalBsi(reader);
    return Describe();
}

/// The rest of the bsi of Annex E, E.1.2.2, after dheadphonmod, up to addbsie.
void AC3Hdr::SkipEAC3BsiTail(SPL::BitstreamReader& reader) {
    if (infomdate != 0) {
        if (acmod >= 6) reader.SkipBits(2);                       // dsurexmod
        if (reader.ReadFlag()) reader.SkipBits(8);                // audprodie: mixlevel, roomtyp, adconvtyp
        if (acmod == 0 && reader.ReadFlag()) reader.SkipBits(8);  // audprodi2e: the same of channel 2
        if (fscod < kReducedRateFscod) reader.SkipBits(1);        // sourcefscod
    }
    if (strmtyp == kIndependent && numblkscod != kSixBlocksCode) reader.SkipBits(1);  // convsync
    if (strmtyp == kConvertedAC3) {
        // blkid, implied 1 for six blocks, and frmsizecod behind it.
        const bool blkid = numblkscod == kSixBlocksCode || reader.ReadFlag();
        if (blkid) reader.SkipBits(6);
    }
}

/// The mixing metadata of Annex E, E.1.2.2, from dmixmod on.
void AC3Hdr::SkipMixingMetadata(SPL::BitstreamReader& reader) {
    const auto skip_if_flagged = [&](uint32_t count) {
        const bool flagged = reader.ReadFlag();
        if (flagged) reader.SkipBits(count);
        return static_cast<uint8_t>(flagged);
    };
    if (acmod > 2) reader.SkipBits(2);                      // dmixmod
    if ((acmod & 1) != 0 && acmod > 2) reader.SkipBits(6);  // ltrtcmixlev, lorocmixlev
    if ((acmod & 4) != 0) reader.SkipBits(6);               // ltrtsurmixlev, lorosurmixlev
    if (lfeon != 0) skip_if_flagged(5);                     // lfemixlevcod
    if (strmtyp != kIndependent) return;

    pgmscle = skip_if_flagged(6);
    if (acmod == 0) skip_if_flagged(6);  // pgmscl2
    extpgmscle = skip_if_flagged(6);
    mixdef = read8(reader, 2);
    if (mixdef == 1) reader.SkipBits(5);  // premixcmpsel, drcsrc, premixcmpscl
    if (mixdef == 2) reader.SkipBits(12);
    if (mixdef == 3) reader.SkipBits(8 * (reader.ReadBits(5) + 2));  // mixdeflen, mixdata
    if (acmod < 2) {
        paninfoe = skip_if_flagged(14);       // panmean, paninfo
        if (acmod == 0) skip_if_flagged(14);  // panmean2, paninfo2
    }
    if (reader.ReadFlag()) {  // frmmixcfginfoe
        const uint32_t blocks = GetBlocks();
        if (blocks == 1) {
            reader.SkipBits(5);
        } else {
            for (uint32_t block = 0; block < blocks; ++block) skip_if_flagged(5);
        }
    }
}

/// What follows from the elements read.
bool AC3Hdr::Describe() {
    sampleRate = static_cast<uint16_t>(IsEAC3() ? sample_rate_of(fscod, fscod2) : sample_rate_of(fscod));
    if (sampleRate == 0 || frameSize == 0) return SetInvalid();

    const uint64_t samples = uint64_t{GetBlocks()} * kSamplesPerBlock;
    duration = samples * SPL::kDurationUnitsPerSecond / sampleRate;
    // AC-3 states its rate; at 44.1 kHz its frame sizes only average it.
    bitRate = IsEAC3() ? static_cast<uint32_t>(uint64_t{sampleRate} * frameSize * 8 / samples)
                       : nominal_kbps_of(frmsizecod) * 1000;
    channels = static_cast<uint8_t>(full_bandwidth_channels_of(acmod) + lfeon);
    return SetValid();
}

}  // namespace trovix::SPL_AC3
