#include "parsers/h264/stream_descriptor.h"

namespace trovix::SPL_H264 {
namespace {

/// The bytes of the unit with which `rest` begins, up to the next start code and the zero bytes before it,
/// which no unit ends with (7.4.1). Nor does a unit hold a start code, so a parse that ran on would read
/// another unit's bytes as its own, and each parse would cost as much as the rest of the data does.
ByteSpan unit_of(ByteSpan rest) {
    const size_t next = SPL::find_start_code(rest, SPL::kStartCodePrefixSize);
    size_t end = next;
    while (next < rest.size() && end > SPL::kStartCodePrefixSize && rest[end - 1] == 0) --end;
    return rest.first(end);
}

}  // namespace

bool H264StreamDescriptor::Detect(ByteSpan data, bool require_slice) try {
    ForgetHeaders();
    H264Parser scanner;
    scanner.SetData(data);

    const ByteSpan configuration = FindSps(scanner);
    if (configuration.empty()) return false;
    sps_map[sps.seq_parameter_set_id] = sps;

    ByteSpan rest = FindPictureParameterSets(scanner);
    if (rest.empty()) return false;
    SetBuffer(configuration, configuration.size() - rest.size());

    if (sei.Parse(unit_of(rest), sps)) rest = scanner.FindSync();
    return !rest.empty() && FindSlice(scanner, rest, require_slice) && SetDetected();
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
    for (ByteSpan rest = scanner.FindSync(); !rest.empty(); rest = scanner.FindSync()) {
        const ByteSpan unit = unit_of(rest);
        if (H264HdrAccessUD().Parse(unit)) continue;
        if (sei.Parse(unit, sps) &&
            (sei.HasPayloadType(kSeiScalabilityInfo) || sei.HasPayloadType(kSeiViewScalabilityInfo) ||
             sei.HasPayloadType(kSeiMultiviewSceneInfo))) {
            layer_description = rest;
            continue;
        }
        if (!sps.Parse(unit) && subset_sps.Parse(unit)) sps = subset_sps;
        if (sps.IsValid()) return layer_description.empty() ? rest : layer_description;
    }
    return {};
}

ByteSpan H264StreamDescriptor::FindPictureParameterSets(H264Parser& scanner) {
    while (!pps.IsValid()) {
        const ByteSpan rest = scanner.FindSync();
        if (rest.empty()) return {};
        const ByteSpan unit = unit_of(rest);
        if (subset_sps.IsValid() || !subset_sps.Parse(unit)) pps.Parse(unit);
    }
    pps_map[pps.pic_parameter_set_id] = pps;

    H264HdrNU header;
    H264HdrPictParSet further;
    for (ByteSpan rest = scanner.FindSync(); header.Parse(rest); rest = scanner.FindSync()) {
        if (header.nal_unit_type != kNalPps) return rest;
        if (further.Parse(unit_of(rest))) pps_map[further.pic_parameter_set_id] = further;
    }
    return {};
}

bool H264StreamDescriptor::FindSlice(H264Parser& scanner, ByteSpan rest, bool require_slice) {
    for (; !rest.empty(); rest = scanner.FindSync()) {
        if (slice.Parse(unit_of(rest), sps_map, pps_map)) return true;
        if (!H264HdrNU().Parse(rest)) return false;
    }
    return !require_slice;
}

}  // namespace trovix::SPL_H264
