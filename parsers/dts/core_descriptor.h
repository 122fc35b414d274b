// Detection of a DTS core stream in its first bytes.
#pragma once

#include "parsers/base/frame_stream_detector.h"
#include "parsers/dts/core_stream.h"

namespace trovix::SPL_DTS {

/// `header` is the last frame examined, and the configuration bytes are that frame.
class DTSStreamDescriptor : public SPL::FrameStreamDetector<DTSHdr> {
public:
    /// Six frames equal to the first in rate and size must follow it, or fewer when the data ends. With
    /// `strict` they must be adjacent and all equal.
    bool Detect(ByteSpan data, bool strict);
};

}  // namespace trovix::SPL_DTS
