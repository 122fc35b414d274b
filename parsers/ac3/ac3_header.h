// The start of an AC-3 or E-AC-3 syncframe: syncinfo and bsi (ATSC A/52 5.3, and Annex E for E-AC-3), in
// either byte order.
#pragma once

#include "parsers/ac3/ac3_tables.h"
#include "parsers/base/video_header.h"

namespace trovix::SPL_AC3 {

/// Lower-case names are the syntax elements of A/52, holding the value as read; an element that the frame
/// does not carry is 0.
struct AC3HdrFields {
    uint8_t substreamid;
    uint8_t strmtyp;  ///< `StreamType`.
    uint8_t fscod2;
    uint8_t numblkscod;  ///< 3 when fscod 3 implies six blocks; 0 in AC-3.
    uint8_t dialnorm2;
    uint8_t compr2e;
    uint8_t compr2;
    uint8_t chanmape;
    uint16_t chanmap;
    uint8_t mixmdate;
    uint8_t pgmscle;
    uint8_t extpgmscle;
    uint8_t mixdef;
    uint8_t paninfoe;
    uint8_t infomdate;
    uint8_t standardByteOrder;  ///< 1 for the sync bytes 0B 77, 0 for 77 0B (every 16-bit word swapped).
    uint16_t crc1;
    uint8_t fscod;
    uint8_t frmsizecod;
    uint16_t sampleRate;
    uint8_t channels;    ///< Full-bandwidth channels of acmod, plus lfeon.
    uint16_t frameSize;  ///< Bytes of the syncframe, sync word included.
    uint32_t bitRate;
    uint64_t duration;  ///< Of the frame, in 100-ns units.
    uint8_t bsid;
    uint8_t bsmod;
    uint8_t acmod;
    uint8_t cmixlev;
    uint8_t surmixlev;
    uint8_t dsurmod;
    uint8_t lfeon;
    uint8_t dialnorm;
    uint8_t compre;
    uint8_t compr;
    uint8_t langcode;
    uint8_t langcod;
    /// The additional bit stream information that ends bsi(): addbsil + 1 bytes when addbsie is 1. Left 0
    /// when the data given ends before it; the header is valid without it.
    uint8_t addbsie;
    uint8_t addbsil;
    uint8_t addbsi[64];
};

class AC3Hdr : public SPL::HeaderOf<AC3HdrFields> {
public:
    /// Parses the syncframe that begins at `data`. A frame whose bsi runs past `data` needs more data.
    bool Parse(ByteSpan data);

    /// Clears the fields too.
    void Reset() override { Restart(); }

    bool IsEAC3() const { return bsid > kLargestAC3Bsid && bsid <= kLargestEAC3Bsid; }
    bool IsDependentSubstream() const { return strmtyp == kDependent; }
    /// Both valid, at one rate and in one byte order.
    bool IsSameFormat(const AC3Hdr& other) const;

    uint32_t GetBlocks() const { return IsEAC3() ? blocks_of(numblkscod) : kAC3Blocks; }
    uint32_t GetFrameLength() const { return frameSize; }

private:
    bool ParseAC3(SPL::BitstreamReader& reader, bool short_data);
    bool ParseEAC3(SPL::BitstreamReader& reader);
    void SkipMixingMetadata(SPL::BitstreamReader& reader);
    void SkipAC3BsiTail(SPL::BitstreamReader& reader);
    void SkipEAC3BsiTail(SPL::BitstreamReader& reader);
    void ReadAdditionalBsi(SPL::BitstreamReader& reader);
    bool Describe();
};

}  // namespace trovix::SPL_AC3
