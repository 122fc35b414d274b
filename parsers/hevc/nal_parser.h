// Cuts an HEVC byte stream into NAL units and hands each on, parsed.
#pragma once

#include "parsers/hevc/sei.h"
#include "parsers/hevc/slice.h"
#include "parsers/hevc/vps.h"

namespace trovix::SPL_HEVC {

/// `bytes` are those of the unit, from its start code to the next.
class NALConsumer {
public:
    virtual ~NALConsumer() = default;

    virtual void OnVPS(const THEVCHdrVPS& vps, ByteSpan bytes) = 0;
    virtual void OnSPS(const THEVCHdrSPS& sps, ByteSpan bytes) = 0;
    virtual void OnPPS(const THEVCHdrPPS& pps, ByteSpan bytes) = 0;
    virtual void OnSEI(const THEVCHdrSEI& sei, ByteSpan bytes) = 0;
    virtual void OnSlice(const THEVCHdrSlice& slice) = 0;
    virtual void OnOther(const THEVCHdrNU& unit) = 0;
    virtual void OnInvalid(ByteSpan bytes) = 0;
    virtual void OnEnd() = 0;

    /// Once true, no further unit is wanted.
    virtual bool IsDetected() const = 0;
};

/// Parses a unit into its one header object of that kind, which the caller asks whether it is valid.
class NUCreator {
public:
    const THEVCHdrNU& CreateNU(ByteSpan bytes) { return Parsed(unit_, bytes); }
    const THEVCHdrVPS& CreateVPS(ByteSpan bytes) { return Parsed(vps_, bytes); }
    const THEVCHdrSPS& CreateSPS(ByteSpan bytes) { return Parsed(sps_, bytes); }
    const THEVCHdrPPS& CreatePPS(ByteSpan bytes) { return Parsed(pps_, bytes); }
    const THEVCHdrSEI& CreateSEI(ByteSpan bytes, const HEVCSpsMap& sps_map) {
        return Parsed(sei_, bytes, sps_map);
    }
    const THEVCHdrSlice& CreateSlice(ByteSpan bytes, const HEVCSpsMap& sps_map, const HEVCPpsMap& pps_map) {
        return Parsed(slice_, bytes, sps_map, pps_map);
    }

private:
    template <class Header, class... Maps>
    static const Header& Parsed(Header& header, ByteSpan bytes, const Maps&... maps) {
        header.ParseBuffer(bytes, maps...);
        return header;
    }

    THEVCHdrNU unit_;
    THEVCHdrVPS vps_;
    THEVCHdrSPS sps_;
    THEVCHdrPPS pps_;
    THEVCHdrSlice slice_;
    THEVCHdrSEI sei_;
};

class HEVCParserNAL {
public:
    explicit HEVCParserNAL(NALConsumer& consumer) : consumer_(consumer) {}

    /// The last unit, which no start code follows, is taken only when `data_is_complete`. Returns the bytes
    /// from the first unit not taken on.
    ByteSpan ParseNALUnits(ByteSpan data, NUCreator& creator, bool data_is_complete);

private:
    /// False when the unit does not parse.
    bool Dispatch(ByteSpan bytes, NUCreator& creator);

    NALConsumer& consumer_;
    HEVCSpsMap sps_map_;
    HEVCPpsMap pps_map_;
};

}  // namespace trovix::SPL_HEVC
