/*
 * Decodes an SPS strictly in bitstream order, because variable-length codes leave no way to jump
 * ahead: even coding tools that are not kept must be walked through to find the VUI behind them.
 * ParseBuffer hands the payload to ParsePayload, which runs the format, block size, coding tool
 * and VUI steps and stops at the first that returns false. Later steps use fields stored by
 * earlier ones, such as the sub-layer count and the order count width, so the calls cannot be
 * reordered. The getters at the end work on the parsed fields.
 */
#include "parsers/hevc/sps.h"

#include <algorithm>

#include "parsers/hevc/reference_picture_sets.h"

namespace trovix::SPL_HEVC {
namespace {

using SPL::BitstreamReader;

/// scaling_list_data(), 7.3.4.
void skip_scaling_list_data(BitstreamReader& reader) {
    struct ListSize {
        uint32_t matrices;
        uint32_t codes;  ///< With the DC coefficient of the two largest sizes.
    };
    // The rows are the sizes 4x4, 8x8, 16x16 and 32x32. No matrix codes more than 64 coefficients,
    // so 16x16 and 32x32 need 64 + 1 codes.
    for (const ListSize size : {ListSize{6, 16}, {6, 64}, {6, 65}, {2, 65}}) {
        for (uint32_t matrix = 0; matrix < size.matrices; ++matrix) {
            const bool scaling_list_pred_mode_flag = reader.ReadFlag();
            // A clear flag means that the matrix is copied from a reference or default one; a
            // single code tells which, and no coefficients follow.
            skip_codes(reader, scaling_list_pred_mode_flag ? size.codes : 1);
        }
    }
}

}  // namespace

bool THEVCHdrSPS::ParseBuffer(ByteSpan data, SPL::Strictness strictness) {
    constexpr uint8_t kUnspecifiedColour = 2;
    Restart();
    // A set without a VUI never reaches ParseVui and keeps these values.
    colour_primaries = transfer_characteristics = matrix_coefficients = kUnspecifiedColour;
    if (!ParseHeader(data, kNalSps, kNalSps)) return false;
    BitstreamReader reader = PayloadOf(data);
    return ParsePayload(reader, strictness == SPL::Strictness::kStrict) ? Accept(reader) : Refuse(reader);
}

bool THEVCHdrSPS::ParsePayload(BitstreamReader& reader, bool strict) {
    constexpr uint32_t kMaxLog2MaxLsbMinus4 = 12;
    sps_video_parameter_set_id = reader.ReadBits(4);
    sps_max_sub_layers_minus1 = reader.ReadBits(3);
    sps_temporal_id_nesting_flag = reader.ReadFlag();
    if (sps_max_sub_layers_minus1 >= kMaxSubLayers) return false;
    // With a single sub-layer the standard requires the nesting flag to be set.
    if (strict && sps_max_sub_layers_minus1 == 0 && !sps_temporal_id_nesting_flag) return false;
    if (!read_profile_tier_level(reader, sps_max_sub_layers_minus1, strict, profile_tier_level)) return false;
    sps_seq_parameter_set_id = reader.ReadUE();
    if (sps_seq_parameter_set_id > kMaxSpsId || !ParsePictureFormat(reader, strict)) return false;

    log2_max_pic_order_cnt_lsb_minus4 = reader.ReadUE();
    if (log2_max_pic_order_cnt_lsb_minus4 > kMaxLog2MaxLsbMinus4) return false;
    sps_sub_layer_ordering_info_present_flag = reader.ReadFlag();
    // With the flag clear just one entry is coded, and it applies to the highest sub-layer;
    // otherwise the last entry is that of the highest. The list is never empty, so back() is valid
    // in both cases.
    ordering =
        read_sub_layer_ordering(reader, sps_max_sub_layers_minus1, sps_sub_layer_ordering_info_present_flag)
            .back();
    if (!ParseBlockSizes(reader) || !SkipCodingTools(reader)) return false;

    if (read_flag(reader, vui_parameters_present_flag)) return ParseVui(reader, strict);
    frame_field_info_present_flag = profile_tier_level.general_progressive_source_flag &&
                                    profile_tier_level.general_interlaced_source_flag;
    return true;
}

bool THEVCHdrSPS::ParsePictureFormat(BitstreamReader& reader, bool strict) {
    // The limits are depths less 8, so 6 allows 14-bit samples and 8 allows 16-bit ones.
    const uint32_t max_bit_depth_minus8 = strict ? 6 : 8;
    chroma_format_idc = reader.ReadUE();
    if (chroma_format_idc > SPL_H264::kChromaFormat444) return false;
    if (chroma_format_idc == SPL_H264::kChromaFormat444) separate_colour_plane_flag = reader.ReadFlag();
    pic_width_in_luma_samples = reader.ReadUE();
    pic_height_in_luma_samples = reader.ReadUE();
    // PicSizeInCtbsY subtracts 1 from each dimension, which would wrap around at zero.
    if (pic_width_in_luma_samples == 0 || pic_height_in_luma_samples == 0) return false;
    if (read_flag(reader, conformance_window_flag)) conf_win_offset = SPL_H264::read_crop_offsets(reader);
    bit_depth_luma_minus8 = reader.ReadUE();
    bit_depth_chroma_minus8 = reader.ReadUE();
    return std::max(bit_depth_luma_minus8, bit_depth_chroma_minus8) <= max_bit_depth_minus8;
}

bool THEVCHdrSPS::ParseBlockSizes(BitstreamReader& reader) {
    constexpr uint64_t kMinCtbLog2Size = 4;
    constexpr uint64_t kMaxCtbLog2Size = 6;
    log2_min_luma_coding_block_size_minus3 = reader.ReadUE();
    log2_diff_max_min_luma_coding_block_size = reader.ReadUE();
    log2_min_luma_transform_block_size_minus2 = reader.ReadUE();
    log2_diff_max_min_luma_transform_block_size = reader.ReadUE();
    skip_codes(reader, 2);  // max_transform_hierarchy_depth_inter and _intra
    // Codes of 0 and 3 give 3 + 0 + 3 = 6, a 64x64 CTB. The sum is made in 64 bits, so two huge
    // codes cannot wrap into the range. The upper bound also keeps the shift in PicSizeInCtbsY
    // valid.
    return CtbLog2SizeY() >= kMinCtbLog2Size && CtbLog2SizeY() <= kMaxCtbLog2Size;
}

// Stores nothing, but must consume exactly the coded bits or the VUI would be read from the wrong
// place. It needs log2_max_pic_order_cnt_lsb_minus4 to be read already.
bool THEVCHdrSPS::SkipCodingTools(BitstreamReader& reader) const {
    constexpr uint32_t kMaxLongTermPictures = 32;
    const bool scaling_list_enabled_flag = reader.ReadFlag();
    // The second flag is coded only when the first is set; when it is clear, no lists follow.
    if (scaling_list_enabled_flag && reader.ReadFlag()) skip_scaling_list_data(reader);
    reader.SkipBits(2);  // amp_enabled_flag, sample_adaptive_offset_enabled_flag
    if (const bool pcm_enabled_flag = reader.ReadFlag(); pcm_enabled_flag) {
        reader.SkipBits(8);     // The bit depths.
        skip_codes(reader, 2);  // The block sizes.
        reader.SkipBits(1);     // pcm_loop_filter_disabled_flag
    }
    if (!skip_short_term_ref_pic_sets(reader)) return false;
    if (const bool long_term_ref_pics_present_flag = reader.ReadFlag(); long_term_ref_pics_present_flag) {
        const uint32_t pictures = reader.ReadUE();
        if (pictures > kMaxLongTermPictures) return false;
        const uint32_t lsb_bits = log2_max_pic_order_cnt_lsb_minus4 + 4;
        // Each entry is an order count and one flag. With 8-bit counts, 3 pictures take 3 * 9 = 27
        // bits. The limits on both factors keep the product at 32 * 17 = 544 or less.
        reader.SkipBits(pictures * (lsb_bits + 1));
    }
    reader.SkipBits(2);  // sps_temporal_mvp_enabled_flag, strong_intra_smoothing_enabled_flag
    return true;
}

bool THEVCHdrSPS::ParseVui(BitstreamReader& reader, bool strict) {
    constexpr uint32_t kMaxChromaLocation = 5;
    constexpr uint32_t kMaxLog2MvLengthHorizontal = 16;
    constexpr uint32_t kMaxLog2MvLengthVertical = 15;
    read_vui_signal(reader, *this);
    const uint32_t chroma_location =
        std::max(chroma_sample_loc_type_top_field, chroma_sample_loc_type_bottom_field);
    if (strict && chroma_location > kMaxChromaLocation) return false;
    neutral_chroma_indication_flag = reader.ReadFlag();
    field_seq_flag = reader.ReadFlag();
    frame_field_info_present_flag = reader.ReadFlag();
    if (read_flag(reader, default_display_window_flag))
        def_disp_win_offset = SPL_H264::read_crop_offsets(reader);
    if (read_flag(reader, vui_timing_info_present_flag) && !ParseVuiTiming(reader, strict)) return false;
    if (!read_flag(reader, bitstream_restriction_flag)) return true;

    tiles_fixed_structure_flag = reader.ReadFlag();
    motion_vectors_over_pic_boundaries_flag = reader.ReadFlag();
    restricted_ref_pic_lists_flag = reader.ReadFlag();
    min_spatial_segmentation_idc = reader.ReadUE();
    max_bytes_per_pic_denom = reader.ReadUE();
    max_bits_per_min_cu_denom = reader.ReadUE();
    log2_max_mv_length_horizontal = reader.ReadUE();
    log2_max_mv_length_vertical = reader.ReadUE();
    return !strict || (log2_max_mv_length_horizontal <= kMaxLog2MvLengthHorizontal &&
                       log2_max_mv_length_vertical <= kMaxLog2MvLengthVertical);
}

bool THEVCHdrSPS::ParseVuiTiming(BitstreamReader& reader, bool strict) {
    vui_num_units_in_tick = reader.ReadBits(32);
    vui_time_scale = reader.ReadBits(32);
    // A lenient parse keeps the zero, and GetPictureRate then gives 0.
    if (strict && (vui_num_units_in_tick == 0 || vui_time_scale == 0)) return false;
    if (read_flag(reader, vui_poc_proportional_to_timing_flag))
        vui_num_ticks_poc_diff_one_minus1 = reader.ReadUE();
    // A clear flag is a success with no HRD. Here the HRD starts with its common part, hence the
    // true.
    return !read_flag(reader, vui_hrd_parameters_present_flag) ||
           read_hrd_parameters(reader, true, sps_max_sub_layers_minus1, hrd);
}

// The window offsets count chroma samples, hence the two factors: with 4:2:0, a bottom offset of 4
// removes 4 * 2 = 8 luma rows, which turns 1088 into 1080.
SPL_H264::VisibleRect THEVCHdrSPS::GetVisibleRect() const {
    return crop(pic_width_in_luma_samples, pic_height_in_luma_samples, conf_win_offset,
                SPL_H264::sub_width_c(chroma_format_idc), SPL_H264::sub_height_c(chroma_format_idc));
}

uint64_t THEVCHdrSPS::PicSizeInCtbsY() const {
    // Rounds up so that a partly covered CTB at the edge counts: 1080 rows of 64x64 CTBs give
    // (1079 >> 6) + 1 = 17. Blocks are at least 16 samples wide, so the product of two counts fits
    // in 64 bits.
    const auto blocks = [this](uint64_t samples) { return ((samples - 1) >> CtbLog2SizeY()) + 1; };
    return blocks(pic_width_in_luma_samples) * blocks(pic_height_in_luma_samples);
}

}  // namespace trovix::SPL_HEVC
