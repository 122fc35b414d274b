/*
 * Reads a video parameter set from one NAL unit. Once the NAL header has matched, the payload is
 * read strictly in bitstream order, because counts read early set how many bits the later parts
 * take. The timing part is entered only when its flag is set. A value outside its range ends in
 * Refuse, the rest in Accept.
 */
#include "parsers/hevc/vps.h"

namespace trovix::SPL_HEVC {
namespace {

constexpr uint32_t kMaxLayerSets = 1024;

}  // namespace

bool THEVCHdrVPS::ParseBuffer(ByteSpan data, SPL::Strictness strictness) {
    Restart();
    if (!ParseHeader(data, kNalVps, kNalVps)) return false;
    SPL::BitstreamReader reader = PayloadOf(data);
    return ParsePayload(reader, strictness == SPL::Strictness::kStrict) ? Accept(reader) : Refuse(reader);
}

bool THEVCHdrVPS::ParsePayload(SPL::BitstreamReader& reader, bool strict) {
    vps_video_parameter_set_id = reader.ReadBits(4);
    const bool base_layer_internal_and_available = reader.ReadBits(2) == 0b11;
    vps_max_layers_minus1 = reader.ReadBits(6);
    vps_max_sub_layers_minus1 = reader.ReadBits(3);
    vps_temporal_id_nesting_flag = reader.ReadFlag();
    const bool reserved_bits_set = reader.ReadBits(16) == 0xFFFF;
    const bool usual = base_layer_internal_and_available && vps_max_layers_minus1 == 0 && reserved_bits_set &&
                       (vps_temporal_id_nesting_flag || vps_max_sub_layers_minus1 > 0);
    // Three bits can hold 7, meaning eight sub-layers. That is refused in a lenient parse too,
    // before the count drives any further reading.
    if (vps_max_sub_layers_minus1 >= kMaxSubLayers || (strict && !usual)) return false;
    if (!read_profile_tier_level(reader, vps_max_sub_layers_minus1, strict, profile_tier_level)) return false;

    vps_sub_layer_ordering_info_present_flag = reader.ReadFlag();
    sub_layer_ordering =
        read_sub_layer_ordering(reader, vps_max_sub_layers_minus1, vps_sub_layer_ordering_info_present_flag);
    vps_max_layer_id = reader.ReadBits(6);
    vps_num_layer_sets_minus1 = reader.ReadUE();
    if (vps_num_layer_sets_minus1 >= kMaxLayerSets) return false;
    // The first layer set has no flags in the stream, so the count is not raised by one: two sets
    // with vps_max_layer_id 5 take 1 * 6 = 6 bits.
    reader.SkipBits(vps_num_layer_sets_minus1 * (vps_max_layer_id + 1));  // layer_id_included_flag

    if (read_flag(reader, vps_timing_info_present_flag) && !ParseTiming(reader)) return false;
    vps_extension_flag = reader.ReadFlag();
    return true;
}

bool THEVCHdrVPS::ParseTiming(SPL::BitstreamReader& reader) {
    vps_num_units_in_tick = reader.ReadBits(32);
    vps_time_scale = reader.ReadBits(32);
    if (read_flag(reader, vps_poc_proportional_to_timing_flag))
        vps_num_ticks_poc_diff_one_minus1 = reader.ReadUE();
    vps_num_hrd_parameters = reader.ReadUE();
    if (vps_num_hrd_parameters > kMaxLayerSets) return false;

    // An entry without common parameters has those of the one before it (7.4.3.1).
    HEVCHrdParameters hrd{};
    for (uint32_t i = 0; i < vps_num_hrd_parameters && !reader.HasError(); ++i) {
        const uint32_t layer_set = reader.ReadUE();
        // The first entry has none before it to inherit from, so no flag is read for it.
        const bool has_common_info = i == 0 || reader.ReadFlag();
        // Clearing also restores the struct's defaults, such as 23 for the delay lengths, so
        // nothing of the previous entry shows through.
        if (has_common_info) hrd = {};
        hrd.hrd_layer_set_idx = layer_set;
        hrd.cprms_present_flag = has_common_info;
        if (!read_hrd_parameters(reader, has_common_info, vps_max_sub_layers_minus1, hrd)) return false;
        hrd_parameters.push_back(hrd);
    }
    return true;
}

}  // namespace trovix::SPL_HEVC
