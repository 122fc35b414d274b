// NAL units of an HEVC byte stream (ITU-T H.265 7.3.1 and Annex B).
//
// Every `ParseBuffer` of this folder takes the bytes from a unit's start code on and reads as far as the
// syntax it keeps goes, so a prefix of a long unit will do.
#pragma once

#include "parsers/base/video_header.h"

namespace trovix::SPL_HEVC {

/// Table 7-1.
enum NalUnitType : uint8_t {
    kNalRadlN = 6,
    kNalRadlR = 7,
    kNalRaslN = 8,
    kNalRaslR = 9,
    kNalBlaWLp = 16,
    kNalBlaNLp = 18,
    kNalIdrWRadl = 19,
    kNalIdrNLp = 20,
    kNalCra = 21,
    kNalReservedIrap22 = 22,
    kNalVps = 32,
    kNalSps = 33,
    kNalPps = 34,
    kNalAccessUnitDelimiter = 35,
    kNalEndOfSequence = 36,
    kNalEndOfBitstream = 37,
    kNalPrefixSei = 39,
    kNalSuffixSei = 40,
};

/// The start code and the two header bytes of any unit.
class THEVCHdrNU : public SPL::BaseHeaderSimple {
public:
    bool ParseBuffer(ByteSpan data);

    bool IsVcl() const { return nal_unit_type < kNalVps; }

    uint8_t start_code_length = 0;
    uint8_t nal_unit_type = 0;
    uint8_t nuh_layer_id = 0;
    uint8_t nuh_temporal_id_plus1 = 0;

protected:
    /// Parses the header of a unit whose type must lie in `first_type` to `last_type`.
    bool ParseHeader(ByteSpan data, uint8_t first_type, uint8_t last_type);

    /// A reader over what follows the header.
    SPL::BitstreamReader PayloadOf(ByteSpan data) const {
        return SPL::BitstreamReader(data.subspan(start_code_length + kHeaderSize), true);
    }

private:
    static constexpr size_t kHeaderSize = 2;
};

}  // namespace trovix::SPL_HEVC
