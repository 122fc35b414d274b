// Detection of a DTS-HD stream, or of a DTS core stream read as one, in its first bytes.
#pragma once

#include "parsers/base/frame_stream_detector.h"
#include "parsers/dts/hd_stream.h"

namespace trovix::SPL_DTS {

/// `header` is the access unit detected, and the configuration bytes are that unit.
class DTSHDStreamDescriptor : public SPL::FrameStreamDetector<DTSHDFrame> {
public:
    /// An access unit with extension substreams is taken at once. With `strict`, a unit of a core alone needs
    /// four more after it, each where the unit size says.
    bool Detect(ByteSpan data, bool strict);

private:
    bool ConfirmCoreUnits(DTSHDParser& scanner, const uint8_t* previous);
};

}  // namespace trovix::SPL_DTS
