// The image and tile size segment with which a JPEG 2000 codestream begins (ISO/IEC 15444-1 A.5.1).
#pragma once

#include <array>

#include "parsers/base/frame_stream_detector.h"
#include "parsers/base/video_header.h"

namespace trovix::SPL_J2K {

enum Marker : uint16_t { kSoc = 0xFF4F, kSiz = 0xFF51, kSot = 0xFF90 };

struct J2kComponent {
    uint8_t Ssiz;
    uint8_t XRsiz;
    uint8_t YRsiz;
};

struct J2kSizFields {
    uint16_t Lsiz;
    uint16_t Rsiz;
    uint32_t Xsiz;
    uint32_t Ysiz;
    uint32_t XOsiz;
    uint32_t YOsiz;
    uint32_t XTsiz;
    uint32_t YTsiz;
    uint32_t XTOsiz;
    uint32_t YTOsiz;
    uint16_t Csiz;
    std::array<J2kComponent, 4> components;  ///< The first of the Csiz.
    bool full_resolution;                    ///< No component is subsampled.
};

class J2kHdrSIZ : public SPL::HeaderOf<J2kSizFields> {
public:
    /// `data` begins with the SOC marker.
    bool Parse(ByteSpan data);

    /// `data` begins behind the SIZ marker. A lenient parse takes any Rsiz, as the broadcast profiles need.
    bool ParseSegment(ByteSpan data, SPL::Strictness strictness);

private:
    /// False when the first component has no samples.
    bool ParseComponents(SPL::BitstreamReader& reader);
};

class J2kParser : public SPL::BaseParserSimple {
public:
    J2kParser();

    bool IsSync(ByteSpan bytes) const override;
};

class J2kStreamDescriptor : public SPL::FrameStreamDetector<J2kHdrSIZ> {
public:
    /// A second codestream must have as many components as the first.
    bool Detect(ByteSpan data, bool require_second_frame = false);
};

}  // namespace trovix::SPL_J2K
