#pragma once

#include "parsers/base/stream_detector.h"
#include "parsers/h264/sei.h"
#include "parsers/h264/slice.h"

namespace trovix::SPL_H264 {

/// Recognises an H.264 byte stream by an SPS, then a PPS, then a slice. The configuration bytes are the
/// parameter sets, with a scalability or multi-view SEI in front of them.
class H264StreamDescriptor : public SPL::BaseStreamDetector {
public:
    /// Without `require_slice` it is enough that well-formed units follow the parameter sets to the end of
    /// the data. Each header is parsed from the bytes of its own unit. The headers found stay readable
    /// whatever the result.
    bool Detect(ByteSpan data, bool require_slice = false);

    H264SpsMap sps_map;
    H264PpsMap pps_map;
    H264HdrSeqParSet sps;  ///< The subset SPS, when that came first.
    H264HdrSubSetSeqParSet subset_sps;
    H264HdrPictParSet pps;
    H264HdrSlice slice;
    H264HdrSEI sei;  ///< The unit that follows the parameter sets.

private:
    void ForgetHeaders();
    /// Returns the bytes from the configuration's start on, or none.
    ByteSpan FindSps(H264Parser& scanner);
    /// Returns the bytes from the unit after the picture parameter sets on, or none.
    ByteSpan FindPictureParameterSets(H264Parser& scanner);
    bool FindSlice(H264Parser& scanner, ByteSpan rest, bool require_slice);
};

}  // namespace trovix::SPL_H264
