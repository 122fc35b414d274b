// NAL units of an H.264 byte stream (ITU-T H.264 7.3.1 and Annex B).
//
// Every `Parse` of this folder takes the bytes from a unit's start code on. It reads as far as the syntax it
// keeps goes and does not look for the unit's end, so a prefix of a long unit will do.
#pragma once

#include "parsers/base/parser.h"
#include "parsers/base/start_code.h"
#include "parsers/base/video_header.h"

namespace trovix::SPL_H264 {

/// ITU-T H.264 Table 7-1.
enum NalUnitType : uint8_t {
    kNalSlice = 1,
    kNalSlicePartitionA = 2,
    kNalIdrSlice = 5,
    kNalSei = 6,
    kNalSps = 7,
    kNalPps = 8,
    kNalAccessUnitDelimiter = 9,
    kNalSubsetSps = 15,
    kNalAuxiliarySlice = 19,
    kNalSliceExtension = 20,
    kNalDependentViewDelimiter = 24,  ///< Unspecified by the standard; stereoscopic discs use it.
};

/// The start code and the header byte, with which every unit begins.
class H264NalUnit : public SPL::BaseHeaderSimple {
public:
    uint8_t start_code_length = 0;
    uint8_t nal_ref_idc = 0;
    uint8_t nal_unit_type = 0;

protected:
    /// Both return false with the outcome set. The second also refuses a set forbidden_zero_bit.
    bool ReadStartCodeAndType(ByteSpan data);
    bool ReadNalHeader(ByteSpan data);
    /// As above, for a unit that must have this type and a payload.
    bool ReadNalHeader(ByteSpan data, NalUnitType expected);

    /// A reader over what follows the header byte.
    SPL::BitstreamReader PayloadOf(ByteSpan data) const {
        return SPL::BitstreamReader(data.subspan(start_code_length + 1), true);
    }
};

/// A unit of any type that the standard specifies, up to the slice extension.
class H264HdrNU : public H264NalUnit {
public:
    bool Parse(ByteSpan data);
};

class H264HdrAccessUD : public H264NalUnit {
public:
    bool Parse(ByteSpan data);
};

/// Finds start codes of three or four bytes, in HEVC too.
class H264Parser : public SPL::BaseParserSimple {
public:
    H264Parser() : BaseParserSimple(SPL::kStartCodeSize) {}

    bool IsSync(ByteSpan bytes) const override { return SPL::annex_b_start_code_length(bytes) != 0; }

protected:
    size_t FindCandidate(ByteSpan bytes) const override;
};

}  // namespace trovix::SPL_H264
