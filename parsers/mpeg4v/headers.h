// The small headers of MPEG-4 Visual (ISO/IEC 14496-2 6.2.2 and 6.2.4).
//
// Every `Parse` of this folder takes the bytes from the header's start code on.
#pragma once

#include "parsers/mpeg2v/start_codes.h"

namespace trovix::SPL_MPEG4 {

/// Table 6-3.
enum StartCode : uint8_t {
    kLastVideoObjectStartCode = 0x1F,
    kFirstVolStartCode = 0x20,
    kLastVolStartCode = 0x2F,
    kVisualObjectSequenceStartCode = 0xB0,
    kGroupOfVopStartCode = 0xB3,
    kVisualObjectStartCode = 0xB5,
    kVopStartCode = 0xB6,
};

// Start codes are found, and user data is marked, as in MPEG-2.
using MPEG4Parser = SPL_VES::VESParser;
using MPEG4HdrUD = SPL_VES::VESHdrUserData;

class MPEG4HdrVisObjSeqStart : public SPL_VES::StartCodeHeader {
public:
    bool Parse(ByteSpan data);

    uint8_t profile_and_level_indication = 0;
};

struct MPEG4VisObjFields {
    bool is_visual_object_identifier;
    uint8_t visual_object_verid = 1;
    uint8_t visual_object_priority;
    uint8_t visual_object_type;
    bool video_signal_type;
    uint8_t video_format;
    bool video_range;
    bool colour_description;
    uint8_t colour_primaries;
    uint8_t transfer_characteristics;
    uint8_t matrix_coefficients;
};

class MPEG4HdrVisObj : public SPL::HeaderOf<MPEG4VisObjFields, SPL_VES::StartCodeHeader> {
public:
    bool Parse(ByteSpan data);
};

struct MPEG4GovFields {
    uint8_t time_code_hours;
    uint8_t time_code_minutes;
    uint8_t time_code_seconds;
    bool closed_gov;
    bool broken_link;
};

class MPEG4HdrGOV : public SPL::HeaderOf<MPEG4GovFields, SPL_VES::StartCodeHeader> {
public:
    /// A lenient parse takes a clear marker bit.
    bool Parse(ByteSpan data, SPL::Strictness strictness = SPL::Strictness::kStrict);
};

/// Reads a marker bit and returns whether the parse may go on.
inline bool read_marker(SPL::BitstreamReader& reader, SPL::Strictness strictness) {
    return reader.ReadFlag() || strictness == SPL::Strictness::kLenient;
}

}  // namespace trovix::SPL_MPEG4
