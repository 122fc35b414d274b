// The frame header of a DTS Coherent Acoustics core frame (ETSI TS 102 114 5.3.1), in the 16-bit or the
// 14-bit big-endian form.
#pragma once

#include "parsers/base/video_header.h"
#include "parsers/dts/dts_tables.h"

namespace trovix::SPL_DTS {

/// Upper-case names are the fields of the frame header, holding the value as read.
struct DTSHdrFields {
    uint8_t FTYPE;  ///< 1 for a normal frame, 0 for a termination frame.
    uint8_t SHORT;
    uint8_t CPF;
    uint8_t NBLKS;   ///< Blocks of 32 samples, less one.
    uint16_t FSIZE;  ///< Bytes of the frame, less one.
    uint8_t AMODE;
    uint16_t sampleRate;
    uint32_t bitRate;  ///< Bits per second, from RATE, or from the frame where RATE leaves it open.
    uint8_t DYNF;
    uint8_t TIMEF;
    uint8_t AUXF;
    uint8_t HDCD;
    uint8_t EXT_AUDIO_ID;
    uint8_t EXT_AUDIO;
    uint8_t ASPF;
    uint8_t LFF;
    uint8_t HFLAG;
    uint8_t FILTS;
    uint8_t VERNUM;
    uint8_t CHIST;
    uint8_t PCMR;
    /// The frame is in the 14-bit form, in which each 16-bit word carries 14 bits of the header.
    uint8_t fourteenBitForm;
};

/// `Reset` clears the outcome only.
class DTSHdr : public SPL::HeaderOf<DTSHdrFields> {
public:
    /// Parses the header of the frame that begins at `data`. A header with an extension of a reserved kind is
    /// refused without a flag.
    bool Parse(ByteSpan data);

    /// The 16-bit sync 7F FE 80 01, or the 14-bit sync 1F FF E8 00 07 Fx of a normal frame without a CRC.
    /// Looks at most at the bytes it is given.
    static bool IsSyncWord(ByteSpan bytes);

    /// Either is not valid, or the rates or sizes differ.
    bool IsDifferent(const DTSHdr& other) const;

    /// The LFE channel is not counted.
    int32_t GetChannelCount() const { return static_cast<int32_t>(core_channels_of(AMODE)); }
    uint32_t GetBitsPerSample() const { return source_bits_of(PCMR); }
    /// In 100-ns units, rounded.
    int64_t GetFrameDuration() const;
    uint32_t GetFrameLength() const { return uint32_t{FSIZE} + 1; }
};

}  // namespace trovix::SPL_DTS
