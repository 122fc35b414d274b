/*
 * Splits the data at start codes and routes each unit by its type to the matching parser and
 * consumer callback. Dispatch reads the unit header first, then has the creator parse the whole
 * unit. Valid SPS and PPS are kept in maps that outlive the call, because later slices and SEI
 * messages are parsed against them.
 */
#include "parsers/hevc/nal_parser.h"

#include "parsers/h264/nal_unit.h"

namespace trovix::SPL_HEVC {

ByteSpan HEVCParserNAL::ParseNALUnits(ByteSpan data, NUCreator& creator, bool data_is_complete) {
    SPL_H264::H264Parser scanner;
    scanner.SetData(data);
    ByteSpan current = scanner.FindSync();
    while (!current.empty() && !consumer_.IsDetected()) {
        const ByteSpan next = scanner.FindSync();
        // With no start code after it, the unit may still be incomplete; it stays in `current` and
        // is returned to the caller.
        if (next.empty() && !data_is_complete) break;
        // Both spans run to the end of the data, so their sizes differ by the unit's length: 100
        // bytes left here and 60 from the next start code give a unit of 40.
        const ByteSpan bytes = current.first(current.size() - next.size());
        if (!Dispatch(bytes, creator)) consumer_.OnInvalid(bytes);
        current = next;
    }
    consumer_.OnEnd();
    return current;
}

bool HEVCParserNAL::Dispatch(ByteSpan bytes, NUCreator& creator) {
    const THEVCHdrNU& unit = creator.CreateNU(bytes);
    if (!unit.IsValid()) return false;

    const uint8_t type = unit.nal_unit_type;
    // Types 22 to 31 lie between the slices handled here and the VPS, and go to OnOther.
    if (type <= kNalCra) {
        const THEVCHdrSlice& slice = creator.CreateSlice(bytes, sps_map_, pps_map_);
        if (!slice.IsValid()) return false;
        consumer_.OnSlice(slice);
    } else if (type == kNalVps) {
        const THEVCHdrVPS& vps = creator.CreateVPS(bytes);
        if (!vps.IsValid()) return false;
        consumer_.OnVPS(vps, bytes);
    } else if (type == kNalSps) {
        const THEVCHdrSPS& sps = creator.CreateSPS(bytes);
        if (!sps.IsValid()) return false;
        // Stored before the consumer hears of it; a later set with the same identifier replaces
        // this one.
        sps_map_[sps.sps_seq_parameter_set_id] = sps;
        consumer_.OnSPS(sps, bytes);
    } else if (type == kNalPps) {
        const THEVCHdrPPS& pps = creator.CreatePPS(bytes);
        if (!pps.IsValid()) return false;
        pps_map_[pps.pps_pic_parameter_set_id] = pps;
        consumer_.OnPPS(pps, bytes);
    } else if (type == kNalPrefixSei || type == kNalSuffixSei) {
        const THEVCHdrSEI& sei = creator.CreateSEI(bytes, sps_map_);
        if (!sei.IsValid()) return false;
        consumer_.OnSEI(sei, bytes);
    } else {
        consumer_.OnOther(unit);
    }
    return true;
}

}  // namespace trovix::SPL_HEVC
