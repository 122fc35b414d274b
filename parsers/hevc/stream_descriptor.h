#pragma once

#include "parsers/base/stream_detector.h"
#include "parsers/hevc/pps.h"
#include "parsers/hevc/sei.h"
#include "parsers/hevc/vps.h"

namespace trovix::SPL_HEVC {

/// A parsed unit with a copy of its bytes, start code included.
template <class Header>
struct StoredUnit {
    Header header;
    std::vector<uint8_t> bytes;
};

/// By identifier.
template <class Header>
using StoredParameterSets = std::map<uint32_t, StoredUnit<Header>>;

/// Recognises an HEVC byte stream by a VPS, an SPS and a PPS in that order, followed by an access unit.
class HEVCStreamDescriptor : public SPL::BaseStreamDetector {
public:
    /// With `data_is_complete` the last unit runs to the end of the data; otherwise it is left out.
    bool Detect(ByteSpan data, bool data_is_complete);

    /// Drops the stored units; the stream stays detected until the next `Detect`.
    void Reset() override;

    StoredParameterSets<THEVCHdrVPS> vps_map;
    StoredParameterSets<THEVCHdrSPS> sps_map;
    StoredParameterSets<THEVCHdrPPS> pps_map;
    std::vector<StoredUnit<THEVCHdrSEI>> sei_list;
    /// Where in the data the sequence begins, or from where a search with more data should go on.
    const uint8_t* start = nullptr;
};

}  // namespace trovix::SPL_HEVC
