// Detection of MPEG audio in the first bytes of a stream.
#pragma once

#include "parsers/base/stream_detector.h"
#include "parsers/mpa/aes_stream.h"

namespace trovix::SPL_AES {

/// How `Detect` confirms the first frame.
enum DetectMode : uint32_t {
    /// The first frame at the start of the data; later frames that do not parse are passed over, gaps between
    /// frames are allowed, and a run that reaches the end of the data counts.
    kLenientAtStart = 0,
    /// The first frame anywhere in the data, followed by six adjacent frames of its format.
    kAdjacentRun = 1,
    /// The first frame at the start of the data, followed by adjacent frames of its format up to six or to
    /// the
    /// end of the data.
    kAdjacentAtStart = 2,
};

class AESStreamDescriptor : public SPL::BaseStreamDetector {
public:
    /// The first frame, replaced by each later one whose format differs.
    AESHdr header;
    /// The first frame whose header parsed.
    const uint8_t* firstSync = nullptr;

    /// The configuration bytes are the first frame's header.
    bool Detect(ByteSpan data, uint32_t mode);

private:
    bool Succeed(ByteSpan data);
};

}  // namespace trovix::SPL_AES
