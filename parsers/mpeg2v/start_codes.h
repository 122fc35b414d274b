// Start codes of MPEG-1 and MPEG-2 video (ISO/IEC 13818-2 Tables 6-1 and 6-2).
//
// Every `Parse` of this folder takes the bytes from the header's start code on.
#pragma once

#include <optional>

#include "parsers/base/parser.h"
#include "parsers/base/start_code.h"
#include "parsers/base/video_header.h"

namespace trovix::SPL_VES {

enum StartCode : uint8_t {
    kPictureStartCode = 0x00,
    kUserDataStartCode = 0xB2,
    kSequenceHeaderCode = 0xB3,
    kExtensionStartCode = 0xB5,
    kGroupStartCode = 0xB8,
};

enum ExtensionId : uint8_t {
    kSequenceExtension = 1,
    kSequenceDisplayExtension = 2,
    kQuantMatrixExtension = 3,
    kCopyrightExtension = 4,
    kSequenceScalableExtension = 5,
    kPictureDisplayExtension = 7,
    kPictureCodingExtension = 8,
    kPictureSpatialScalableExtension = 9,
    kPictureTemporalScalableExtension = 10,
};

/// A header behind 00 00 01 and a code, in MPEG-4 Visual too.
class StartCodeHeader : public SPL::BaseHeaderSimple {
protected:
    /// A reader over what follows the start code. None, with the outcome set, when there are fewer than
    /// `min_size` bytes or they begin otherwise.
    std::optional<SPL::BitstreamReader> Open(ByteSpan data, uint8_t code, size_t min_size);
    /// The same for what follows an extension's identifier.
    std::optional<SPL::BitstreamReader> OpenExtension(ByteSpan data, ExtensionId id, size_t min_size = 0);
};

class VESHdrUserData : public StartCodeHeader {
public:
    bool Parse(ByteSpan data) { return Open(data, kUserDataStartCode, SPL::kStartCodeSize) && SetValid(); }
};

class VESParser : public SPL::BaseParserSimple {
public:
    VESParser() : BaseParserSimple(SPL::kStartCodeSize) {}

    bool IsSync(ByteSpan bytes) const override { return SPL::has_start_code_prefix(bytes); }

protected:
    size_t FindCandidate(ByteSpan bytes) const override { return SPL::find_start_code(bytes); }
};

}  // namespace trovix::SPL_VES
