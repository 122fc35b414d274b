/*
 * Reads a slice segment header up to the picture order count. The header names a PPS and that PPS
 * names an SPS; together they decide which later fields are present and how wide they are, so a
 * missing set ends the parse. ParsePayload reads what each segment has and leaves the rest to
 * ParseIndependentFields.
 */
#include "parsers/hevc/slice.h"

namespace trovix::SPL_HEVC {

bool THEVCHdrSlice::ParseBuffer(ByteSpan data, const HEVCSpsMap& sps_map, const HEVCPpsMap& pps_map) {
    Restart();
    if (!ParseHeader(data, 0, kNalReservedIrap22)) return false;
    SPL::BitstreamReader reader = PayloadOf(data);
    return ParsePayload(reader, sps_map, pps_map) ? Accept(reader) : Refuse(reader);
}

bool THEVCHdrSlice::ParseFirstSliceFlag(ByteSpan data) {
    Restart();
    if (!ParseHeader(data, 0, kNalReservedIrap22)) return false;
    SPL::BitstreamReader reader = PayloadOf(data);
    first_slice_segment_in_pic_flag = reader.ReadFlag();
    return Accept(reader);
}

bool THEVCHdrSlice::ParsePayload(SPL::BitstreamReader& reader, const HEVCSpsMap& sps_map,
                                 const HEVCPpsMap& pps_map) {
    first_slice_segment_in_pic_flag = reader.ReadFlag();
    if (IsIrap()) no_output_of_prior_pics_flag = reader.ReadFlag();
    slice_pic_parameter_set_id = reader.ReadUE();
    const auto pps = pps_map.find(slice_pic_parameter_set_id);
    if (pps == pps_map.end()) return false;
    seq_parameter_set_id = pps->second.pps_seq_parameter_set_id;
    const auto sps = sps_map.find(seq_parameter_set_id);
    if (sps == sps_map.end()) return false;

    if (!first_slice_segment_in_pic_flag) {
        if (pps->second.dependent_slice_segments_enabled_flag)
            dependent_slice_segment_flag = reader.ReadFlag();
        // The address has just enough bits for the last CTB. At 1920x1080 with 64x64 CTBs there
        // are 30 * 17 = 510, so the last is 509 and takes 9 bits.
        const uint64_t last_address = sps->second.PicSizeInCtbsY() - 1;
        // The SPS parser sets no upper limit on the dimensions, so a picture whose addresses do
        // not fit the 32-bit field is refused here.
        if (last_address > UINT32_MAX) return false;
        slice_segment_address = reader.ReadBits(std::bit_width(last_address));
    }
    // A dependent segment does not code these fields, and nothing is copied here from the segment
    // that it continues.
    if (!dependent_slice_segment_flag) ParseIndependentFields(reader, sps->second, pps->second);
    return true;
}

void THEVCHdrSlice::ParseIndependentFields(SPL::BitstreamReader& reader, const HEVCSpsFields& sps,
                                           const HEVCPpsFields& pps) {
    reader.SkipBits(pps.num_extra_slice_header_bits);
    slice_type = reader.ReadUE();
    if (pps.output_flag_present_flag) pic_output_flag = reader.ReadFlag();
    if (sps.separate_colour_plane_flag) colour_plane_id = reader.ReadBits(2);
    // IDR pictures code no order count. Otherwise a log2_max_pic_order_cnt_lsb_minus4 of 4 means 8
    // bits.
    if (!IsIdr()) slice_pic_order_cnt_lsb = reader.ReadBits(sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
}

}  // namespace trovix::SPL_HEVC
