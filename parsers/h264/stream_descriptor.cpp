#include "parsers/h264/stream_descriptor.h"

namespace trovix::SPL_H264 {

bool H264StreamDescriptor::Detect(ByteSpan data, bool require_slice) try {
    ForgetHeaders();
    H264Parser scanner;
    scanner.SetData(data);

    const ByteSpan configuration = FindSps(scanner);
    if (configuration.empty()) return false;
    sps_map[sps.seq_parameter_set_id] = sps;

    ByteSpan unit = FindPictureParameterSets(scanner);
    if (unit.empty()) return false;
    SetBuffer(configuration, configuration.size() - unit.size());

    if (sei.Parse(unit, sps)) unit = scanner.FindSync();
    return !unit.empty() && FindSlice(scanner, unit, require_slice) && SetDetected();
} catch (const std::exception&) {
    return false;
}

void H264StreamDescriptor::ForgetHeaders() {
    sps_map.clear();
    pps_map.clear();
    sps.Reset();
    subset_sps.Reset();
    pps.Reset();
    slice.Reset();
    sei.Reset();
}

ByteSpan H264StreamDescriptor::FindSps(H264Parser& scanner) {
    ByteSpan layer_description;
    for (ByteSpan unit = scanner.FindSync(); !unit.empty(); unit = scanner.FindSync()) {
        if (H264HdrAccessUD().Parse(unit)) continue;
        if (sei.Parse(unit, sps) &&
            (sei.HasPayloadType(kSeiScalabilityInfo) || sei.HasPayloadType(kSeiViewScalabilityInfo) ||
             sei.HasPayloadType(kSeiMultiviewSceneInfo))) {
            layer_description = unit;
            continue;
        }
        if (!sps.Parse(unit) && subset_sps.Parse(unit)) sps = subset_sps;
        if (sps.IsValid()) return layer_description.empty() ? unit : layer_description;
    }
    return {};
}

ByteSpan H264StreamDescriptor::FindPictureParameterSets(H264Parser& scanner) {
    while (!pps.IsValid()) {
        const ByteSpan unit = scanner.FindSync();
        if (unit.empty()) return {};
        if (subset_sps.IsValid() || !subset_sps.Parse(unit)) pps.Parse(unit);
    }
    pps_map[pps.pic_parameter_set_id] = pps;

    H264HdrNU header;
    H264HdrPictParSet further;
    for (ByteSpan unit = scanner.FindSync(); header.Parse(unit); unit = scanner.FindSync()) {
        if (header.nal_unit_type != kNalPps) return unit;
        if (further.Parse(unit)) pps_map[further.pic_parameter_set_id] = further;
    }
    return {};
}

bool H264StreamDescriptor::FindSlice(H264Parser& scanner, ByteSpan unit, bool require_slice) {
    for (; !unit.empty(); unit = scanner.FindSync()) {
        if (slice.Parse(unit, sps_map, pps_map)) return true;
        if (!H264HdrNU().Parse(unit)) return false;
    }
    return !require_slice;
}

}  // namespace trovix::SPL_H264
