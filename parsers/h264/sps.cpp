/*
 * Reads a sequence parameter set into its fields and works out the visible picture area from them.
 * ParsePayload runs the parts in stream order on one reader, and a value outside its range ends
 * the parse at once, since what follows could no longer be interpreted. Several values stored here
 * are bit widths with which the slice and SEI parsers read their own fields, so the limits applied
 * here also protect those reads. A strict parse checks more, and reads the start of the multiview
 * extension.
 */
#include "parsers/h264/sps.h"

#include <algorithm>

namespace trovix::SPL_H264 {
namespace {

using SPL::BitstreamReader;

constexpr uint32_t kMacroblockSize = 16;
constexpr uint8_t kMultiviewHighProfile = 118;
constexpr uint8_t kStereoHighProfile = 128;

bool has_chroma_format(uint8_t profile_idc) {
    constexpr std::array<uint8_t, 10> kProfiles = {44, 83, 86, 100, 110, 118, 122, 128, 144, 244};
    // The binary search needs the list in ascending order, so a new profile has to be inserted in
    // its place and not appended.
    return std::ranges::binary_search(kProfiles, profile_idc);
}

/// scaling_list(), 7.3.2.1.1.1. Returns useDefaultScalingMatrixFlag.
template <size_t Side>
bool ParseScalingList(BitstreamReader& reader, std::array<uint8_t, Side * Side>& matrix) {
    uint8_t last_scale = 8;
    uint8_t next_scale = 8;
    bool use_default = false;
    for (const uint8_t raster_index : SPL::kZigzagScan<Side>) {
        if (next_scale != 0) {
            // The sum wraps to eight bits, as the standard asks: from 8, a delta of -8 gives 0 and
            // a delta of -10 gives 254.
            next_scale = static_cast<uint8_t>(last_scale + static_cast<uint32_t>(reader.ReadSE()));
            // Only a zero at the very first position asks for the default matrix. The flag then
            // keeps its value, because no more deltas are read once next_scale is 0.
            use_default = raster_index == 0 && next_scale == 0;
        }
        // After a zero, last_scale repeats through the rest of the scan. If the zero came first
        // the matrix is filled with 8, which is not the default matrix, so users of the matrix
        // have to look at the returned flag.
        if (next_scale != 0) last_scale = next_scale;
        // Row and column are swapped, so the matrix is stored column by column. For a side of 4,
        // raster index 1 (row 0, column 1) goes to element 4.
        matrix[raster_index % Side * Side + raster_index / Side] = last_scale;
    }
    return use_default;
}

bool ParseHrd(BitstreamReader& reader, H264HrdParameters& hrd) {
    const uint32_t cpb_cnt_minus1 = reader.ReadUE();
    // Tested before anything is stored, because the count drives the array indices below and later
    // the number of entries read from a buffering period message.
    if (cpb_cnt_minus1 >= kMaxCpbCount) return false;
    hrd.cpb_cnt_minus1 = cpb_cnt_minus1;
    hrd.bit_rate_scale = reader.ReadBits(4);
    hrd.cpb_size_scale = reader.ReadBits(4);
    for (uint32_t i = 0; i <= cpb_cnt_minus1; ++i) {
        hrd.bit_rate_value_minus1[i] = reader.ReadUE();
        hrd.cpb_size_value_minus1[i] = reader.ReadUE();
        hrd.cbr_flag[i] = reader.ReadFlag();
    }
    // The first three lengths are stored less one and so stand for 1 to 32 bits.
    // time_offset_length is the length itself, 0 to 31.
    hrd.initial_cpb_removal_delay_length_minus1 = reader.ReadBits(5);
    hrd.cpb_removal_delay_length_minus1 = reader.ReadBits(5);
    hrd.dpb_output_delay_length_minus1 = reader.ReadBits(5);
    hrd.time_offset_length = reader.ReadBits(5);
    return true;
}

}  // namespace

bool H264HdrSeqParSet::Parse(ByteSpan data, SPL::Strictness strictness) {
    Restart();
    if (!ReadNalHeader(data, GetExpectedType())) return false;
    BitstreamReader reader = PayloadOf(data);
    return ParsePayload(reader, strictness == SPL::Strictness::kStrict) ? Accept(reader) : Refuse(reader);
}

bool H264HdrSeqParSet::ParsePayload(BitstreamReader& reader, bool strict) {
    constexpr uint32_t kMaxLog2MaxFrameNumMinus4 = 28;
    profile_idc = reader.ReadBits(8);
    for (bool& flag : constraint_set_flag) flag = reader.ReadFlag();
    reserved_zero_2bits = reader.ReadBits(2);
    if (strict && reserved_zero_2bits != 0) return false;
    level_idc = reader.ReadBits(8);
    seq_parameter_set_id = reader.ReadUE();
    if (seq_parameter_set_id > kMaxSpsId) return false;
    // Profiles outside the list do not carry these fields, and the reader goes straight on to the
    // frame number length.
    if (has_chroma_format(profile_idc) && !ParseChromaFormat(reader, strict)) return false;
    // Capped, not refused: slices read frame_num with four bits more than this, so 28 keeps that
    // read within 32 bits. A stored 40 would become 28.
    log2_max_frame_num_minus4 = std::min(reader.ReadUE(), kMaxLog2MaxFrameNumMinus4);
    if (!ParsePicOrderCount(reader)) return false;
    ParseFrameLayout(reader);
    if (read_flag(reader, vui_parameters_present_flag) && !ParseVui(reader)) return false;

    if (strict && (profile_idc == kMultiviewHighProfile || profile_idc == kStereoHighProfile)) {
        // The multiview extension is preceded by a bit that must be 1; a 0 means the reader is not
        // where the extension begins.
        if (const bool bit_equal_to_one = reader.ReadFlag(); !bit_equal_to_one) return false;
        num_views_minus1 = reader.ReadUE();
    }
    return true;
}

bool H264HdrSeqParSet::ParseChromaFormat(BitstreamReader& reader, bool strict) {
    // A strict parse takes samples of up to 12 bits, a lenient one up to 14.
    const uint32_t max_bit_depth_minus8 = strict ? 4 : 6;
    chroma_format_idc = reader.ReadUE();
    if (chroma_format_idc == kChromaFormat444) separate_colour_plane_flag = reader.ReadFlag();
    bit_depth_luma_minus8 = reader.ReadUE();
    bit_depth_chroma_minus8 = reader.ReadUE();
    qpprime_y_zero_transform_bypass_flag = reader.ReadFlag();
    seq_scaling_matrix_present_flag = reader.ReadFlag();
    // Has to precede the scaling matrix, whose number of lists depends on the chroma format.
    if (chroma_format_idc > kChromaFormat444) return false;
    if (std::max(bit_depth_luma_minus8, bit_depth_chroma_minus8) > max_bit_depth_minus8) return false;
    if (seq_scaling_matrix_present_flag) ParseScalingMatrix(reader);
    return true;
}

void H264HdrSeqParSet::ParseScalingMatrix(BitstreamReader& reader) {
    const size_t lists_4x4 = scaling_list_4x4.size();
    // Outside 4:4:4 only the two luma lists, intra and inter, are sent. Reading more would consume
    // bits of the fields that follow.
    const size_t lists_8x8 = chroma_format_idc == kChromaFormat444 ? scaling_list_8x8.size() : 2;
    for (size_t i = 0; i < lists_4x4; ++i) {
        // A list that is not sent leaves its matrix untouched, so seq_scaling_list_present_flag
        // tells whether the matrix came from the stream.
        if (!read_flag(reader, seq_scaling_list_present_flag[i])) continue;
        UseDefaultScalingMatrix4x4Flag[i] = ParseScalingList<4>(reader, scaling_list_4x4[i]);
    }
    for (size_t i = 0; i < lists_8x8; ++i) {
        // The 8x8 flags share one array with the 4x4 flags and come after them.
        if (!read_flag(reader, seq_scaling_list_present_flag[lists_4x4 + i])) continue;
        UseDefaultScalingMatrix8x8Flag[i] = ParseScalingList<8>(reader, scaling_list_8x8[i]);
    }
}

bool H264HdrSeqParSet::ParsePicOrderCount(BitstreamReader& reader) {
    constexpr uint32_t kMaxLog2MaxLsbMinus4 = 12;
    constexpr uint32_t kMaxFramesInCycle = 255;
    pic_order_cnt_type = reader.ReadUE();
    if (pic_order_cnt_type == 0) {
        log2_max_pic_order_cnt_lsb_minus4 = reader.ReadUE();
        // Slices read the order count with four bits more than this, so at most 16.
        return log2_max_pic_order_cnt_lsb_minus4 <= kMaxLog2MaxLsbMinus4;
    }
    if (pic_order_cnt_type == 1) {
        delta_pic_order_always_zero_flag = reader.ReadFlag();
        offset_for_non_ref_pic = reader.ReadSE();
        offset_for_top_to_bottom_field = reader.ReadSE();
        num_ref_frames_in_pic_order_cnt_cycle = reader.ReadUE();
        // Checked before the resize, so a damaged count cannot demand a huge allocation.
        if (num_ref_frames_in_pic_order_cnt_cycle > kMaxFramesInCycle) return false;
        offset_for_ref_frame.resize(num_ref_frames_in_pic_order_cnt_cycle);
        for (int32_t& offset : offset_for_ref_frame) offset = reader.ReadSE();
    }
    // Type 2 has no fields of its own, and anything higher is refused.
    return pic_order_cnt_type <= 2;
}

void H264HdrSeqParSet::ParseFrameLayout(BitstreamReader& reader) {
    max_num_ref_frames = reader.ReadUE();
    gaps_in_frame_num_value_allowed_flag = reader.ReadFlag();
    pic_width_in_mbs_minus1 = reader.ReadUE();
    pic_height_in_map_units_minus1 = reader.ReadUE();
    // The adaptive flag is in the stream only when field coding is allowed, that is, when
    // frame_mbs_only_flag is 0.
    if (!read_flag(reader, frame_mbs_only_flag)) mb_adaptive_frame_field_flag = reader.ReadFlag();
    direct_8x8_inference_flag = reader.ReadFlag();
    if (read_flag(reader, frame_cropping_flag)) frame_crop_offset = read_crop_offsets(reader);
}

bool H264HdrSeqParSet::ParseVui(BitstreamReader& reader) {
    read_vui_signal(reader, *this);
    if (read_flag(reader, timing_info_present_flag)) {
        num_units_in_tick = reader.ReadBits(32);
        time_scale = reader.ReadBits(32);
        fixed_frame_rate_flag = reader.ReadFlag();
    }
    if (read_flag(reader, nal_hrd_parameters_present_flag) && !ParseHrd(reader, nal_hrd)) return false;
    if (read_flag(reader, vcl_hrd_parameters_present_flag) && !ParseHrd(reader, vcl_hrd)) return false;
    // Present only after HRD parameters of either kind, so GetHrd can be asked only once both
    // flags have been read.
    if (GetHrd()) low_delay_hrd_flag = reader.ReadFlag();
    // Decides whether picture timing messages carry a pic_struct and timestamps.
    pic_struct_present_flag = reader.ReadFlag();
    if (read_flag(reader, bitstream_restriction_flag)) {
        motion_vectors_over_pic_boundaries_flag = reader.ReadFlag();
        max_bytes_per_pic_denom = reader.ReadUE();
        max_bits_per_mb_denom = reader.ReadUE();
        log2_max_mv_length_horizontal = reader.ReadUE();
        log2_max_mv_length_vertical = reader.ReadUE();
        max_num_reorder_frames = reader.ReadUE();
        max_dec_frame_buffering = reader.ReadUE();
    }
    return true;
}

VisibleRect GetSpsVisibleRect(const H264HdrSeqParSet& sps) {
    // With field coding allowed, a map unit spans two macroblock rows of the frame, which doubles
    // both the height and the vertical crop unit.
    const uint32_t fields = sps.frame_mbs_only_flag ? 1 : 2;
    const uint32_t width = (sps.pic_width_in_mbs_minus1 + 1) * kMacroblockSize;
    const uint32_t height = (sps.pic_height_in_map_units_minus1 + 1) * kMacroblockSize * fields;
    const uint32_t chroma = sps.ChromaArrayType();
    // Crop offsets count chroma samples. For interlaced 4:2:0 with 34 map units the height is 34 *
    // 16 * 2 = 1088; the vertical unit is 2 * 2 = 4, so a bottom offset of 2 removes 8 rows and
    // leaves 1080.
    return crop(width, height, sps.frame_crop_offset, sub_width_c(chroma), sub_height_c(chroma) * fields);
}

}  // namespace trovix::SPL_H264
