/*
 * Walks the messages of a prefix or suffix SEI unit, decodes buffering periods, picture timing and
 * recovery points, and records the types of the rest. ParseMessage works on a copy of the reader
 * while the main one advances by the declared size, so a message that is misread cannot displace
 * the next. Field lengths come from the HRD parameters of an SPS in the caller's map. A buffering
 * period chooses that SPS, and the choice holds for later picture timing messages, in following
 * units too.
 */
#include "parsers/hevc/sei.h"

#include <algorithm>

namespace trovix::SPL_HEVC {
namespace {

using SPL::BitstreamReader;

std::vector<HEVCInitialCpbRemoval> read_initial_removals(BitstreamReader& reader,
                                                         const HEVCHrdParameters& hrd,
                                                         bool has_alternatives) {
    const uint32_t length = hrd.initial_cpb_removal_delay_length_minus1 + 1;
    // Without alternatives the length is 0, so one initialiser serves both forms of the entry.
    const uint32_t alt_length = has_alternatives ? length : 0;
    if (hrd.sub_layers.empty()) return {};
    std::vector<HEVCInitialCpbRemoval> entries(hrd.sub_layers.front().cpb_cnt_minus1 + 1);
    for (HEVCInitialCpbRemoval& entry : entries) {
        // Braces guarantee that the reads run from left to right, in bitstream order; as function
        // arguments they could run in any order.
        entry = {reader.ReadBits(length), reader.ReadBits(length), reader.ReadBits(alt_length),
                 reader.ReadBits(alt_length)};
    }
    return entries;
}

/// False when there are more units than blocks, or than the data holds.
bool read_decoding_units(BitstreamReader& reader, const THEVCHdrSPS& sps, HEVCPicTiming& timing) {
    // A picture has no more blocks than the highest level allows: 35,651,584 samples (Table A.8) in blocks of
    // 16 x 16.
    constexpr uint64_t kMaxPicSizeInCtbsY = 35'651'584 / (16 * 16);
    const uint32_t length = sps.hrd.du_cpb_removal_delay_increment_length_minus1 + 1;
    timing.num_decoding_units_minus1 = reader.ReadUE();
    // The field is one less than the number of units, so equality is already too many. The picture
    // size comes from the stream's own SPS, so the constant caps it, at 35,651,584 / 256 =
    // 139,264.
    if (timing.num_decoding_units_minus1 >= std::min(sps.PicSizeInCtbsY(), kMaxPicSizeInCtbsY)) return false;
    if (read_flag(reader, timing.du_common_cpb_removal_delay_flag)) {
        timing.du_common_cpb_removal_delay_increment_minus1 = reader.ReadBits(length);
    }
    // The error test ends the loop when the data runs out, rather than appending entries up to the
    // announced count.
    for (uint64_t i = 0; i <= timing.num_decoding_units_minus1 && !reader.HasError(); ++i) {
        timing.num_nalus_in_du_minus1.push_back(reader.ReadUE());
        // The last unit has no increment: a num_decoding_units_minus1 of 2 gives three NAL unit
        // counts and at most two increments.
        if (!timing.du_common_cpb_removal_delay_flag && i < timing.num_decoding_units_minus1) {
            timing.du_cpb_removal_delay_increment_minus1.push_back(reader.ReadBits(length));
        }
    }
    return !reader.HasError();
}

}  // namespace

// Leaves active_sps_id_ alone, because picture timing relies on an SPS chosen by an earlier unit.
// Decoded messages are not cleared here either, so payload_types is what tells whether the current
// unit brought one.
void THEVCHdrSEI::Reset() {
    THEVCHdrNU::Reset();
    payload_types.clear();
    last_payload_size = 0;
}

bool THEVCHdrSEI::HasPayloadType(uint32_t type) const {
    return std::ranges::find(payload_types, type) != payload_types.end();
}

// The given SPS serves picture timing until a buffering period names another that is in the map.
bool THEVCHdrSEI::ParseBuffer(ByteSpan data, const HEVCSpsMap& sps_map, uint32_t active_sps_id) {
    active_sps_id_ = active_sps_id;
    return ParseBuffer(data, sps_map);
}

bool THEVCHdrSEI::ParseBuffer(ByteSpan data, const HEVCSpsMap& sps_map) {
    Reset();
    if (!ParseHeader(data, kNalPrefixSei, kNalSuffixSei)) return false;

    BitstreamReader reader = PayloadOf(data);
    while (!SPL_H264::at_trailing_bits(reader)) {
        const auto type = static_cast<uint32_t>(SPL_H264::read_sei_number(reader));
        last_payload_size = SPL_H264::read_sei_number(reader);
        if (last_payload_size == 0) break;
        // The whole payload must be present before it is parsed. Types recorded from earlier
        // messages of the unit remain when this fails.
        if (!SPL_H264::holds_bytes(reader, last_payload_size)) return SetNeedMoreData();
        if (ParseMessage(type, reader, sps_map)) payload_types.push_back(type);
        // The main reader still stands at the payload's start, so the full declared size is
        // skipped whatever ParseMessage read: 5 bytes are 40 bits.
        reader.SkipBits(last_payload_size * 8);
    }
    return SetValid();
}

// The result decides whether the type is recorded. Types not decoded here count as present, while
// a buffering period or picture timing whose SPS is not in the map does not, and the unit stays
// valid all the same.
bool THEVCHdrSEI::ParseMessage(uint32_t type, BitstreamReader reader, const HEVCSpsMap& sps_map) {
    switch (type) {
        // These payload numbers are the same in H.264 and H.265, so the H.264 constants serve.
        case SPL_H264::kSeiBufferingPeriod: return ParseBufferingPeriod(reader, sps_map);
        case SPL_H264::kSeiPicTiming: {
            const auto sps = sps_map.find(active_sps_id_);
            return sps != sps_map.end() && ParsePicTiming(reader, sps->second);
        }
        case SPL_H264::kSeiRecoveryPoint:
            recovery_point = {reader.ReadSE(), reader.ReadFlag(), reader.ReadFlag()};
            return true;
        default: return true;
    }
}

bool THEVCHdrSEI::ParseBufferingPeriod(BitstreamReader& reader, const HEVCSpsMap& sps_map) {
    const auto sps = sps_map.find(reader.ReadUE());
    if (sps == sps_map.end()) return false;
    // Set only once the SPS is found, so an unknown identifier leaves the earlier choice standing.
    active_sps_id_ = sps->first;
    const HEVCHrdParameters& hrd = sps->second.hrd;

    HEVCBufferingPeriod period{.bp_seq_parameter_set_id = active_sps_id_};
    // The flag is coded only when there are no sub-picture parameters; with them, the alternatives
    // below are present without it.
    if (!hrd.sub_pic_hrd_params_present_flag && read_flag(reader, period.irap_cpb_params_present_flag)) {
        // Lengths are stored less one: a value of 23 means a field of 24 bits.
        period.cpb_delay_offset = reader.ReadBits(hrd.au_cpb_removal_delay_length_minus1 + 1);
        period.dpb_delay_offset = reader.ReadBits(hrd.dpb_output_delay_length_minus1 + 1);
    }
    period.concatenation_flag = reader.ReadFlag();
    period.au_cpb_removal_delay_delta_minus1 = reader.ReadBits(hrd.au_cpb_removal_delay_length_minus1 + 1);
    const bool has_alternatives = hrd.sub_pic_hrd_params_present_flag || period.irap_cpb_params_present_flag;
    // The NAL entries precede the VCL ones in the bitstream, so these two blocks cannot be
    // swapped.
    if (hrd.nal_hrd_parameters_present_flag)
        period.nal = read_initial_removals(reader, hrd, has_alternatives);
    if (hrd.vcl_hrd_parameters_present_flag)
        period.vcl = read_initial_removals(reader, hrd, has_alternatives);
    buffering_period = std::move(period);
    return true;
}

// The message has no flags for its optional parts; the SPS alone says which are there and how long
// they are, so the wrong SPS would misplace the reads.
bool THEVCHdrSEI::ParsePicTiming(BitstreamReader& reader, const THEVCHdrSPS& sps) {
    const HEVCHrdParameters& hrd = sps.hrd;
    HEVCPicTiming timing{};
    if (sps.frame_field_info_present_flag) {
        timing.pic_struct = reader.ReadBits(4);
        timing.source_scan_type = reader.ReadBits(2);
        timing.duplicate_flag = reader.ReadFlag();
    }
    if (hrd.HasDelays()) {
        timing.au_cpb_removal_delay_minus1 = reader.ReadBits(hrd.au_cpb_removal_delay_length_minus1 + 1);
        timing.pic_dpb_output_delay = reader.ReadBits(hrd.dpb_output_delay_length_minus1 + 1);
    }
    if (hrd.sub_pic_hrd_params_present_flag) {
        timing.pic_dpb_output_du_delay = reader.ReadBits(hrd.dpb_output_delay_du_length_minus1 + 1);
    }
    if (hrd.sub_pic_cpb_params_in_pic_timing_sei_flag && !read_decoding_units(reader, sps, timing))
        return false;
    // Stored only after everything has been read, so a message that fails leaves the previous
    // timing intact.
    pic_timing = std::move(timing);
    return true;
}

}  // namespace trovix::SPL_HEVC
