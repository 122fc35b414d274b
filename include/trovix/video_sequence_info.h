/* What the parameter sets of an AVC or HEVC stream say, under the names of the standards' syntax elements.
 * Both blocks are written again at every picture that the importer finds, from the parameter sets of that
 * picture's slice. */
#ifndef TROVIX_VIDEO_SEQUENCE_INFO_H
#define TROVIX_VIDEO_SEQUENCE_INFO_H

#include <trovix/base.h>

/** The video signal of an AVC stream's VUI (ITU-T H.264 E.1.1), each value widened. */
typedef struct mpegInAvcSignal {
    uint32_t video_signal_type_present_flag;
    uint32_t video_format;
    uint32_t video_full_range_flag;
    uint32_t colour_description_present_flag;
    uint32_t colour_primaries;
    uint32_t transfer_characteristics;
    uint32_t matrix_coefficients;
} mpegInAvcSignal;

/** The sequence and picture parameter sets of the last AVC picture, and its slice's field flags. */
typedef struct mpegInAvcInfo {
    uint8_t frame_mbs_only_flag;
    uint8_t mb_adaptive_frame_field_flag;
    uint32_t chroma_format_idc;
    uint8_t pic_struct_present_flag;
    uint8_t timing_info_present_flag;
    uint8_t video_signal_type_present_flag;
    uint8_t video_format;
    uint32_t num_units_in_tick;
    uint32_t time_scale;
    uint8_t fixed_frame_rate_flag;
    uint8_t pic_struct; /**< Of the picture's pic_timing message (Table D-1); 0 without one. */
    uint8_t field_pic_flag;
    uint8_t bottom_field_flag;
    uint32_t log2_max_frame_num; /**< log2_max_frame_num_minus4 + 4. */
    uint32_t pic_order_cnt_type;
    uint32_t log2_max_pic_order_cnt_lsb; /**< log2_max_pic_order_cnt_lsb_minus4 + 4. */
    uint32_t max_num_ref_frames;
    uint32_t num_ref_idx_l0_default_active; /**< num_ref_idx_l0_default_active_minus1 + 1. */
    uint32_t num_ref_idx_l1_default_active; /**< num_ref_idx_l1_default_active_minus1 + 1. */
    uint32_t pic_init_qp;                   /**< pic_init_qp_minus26 + 26. */
    uint32_t pic_init_qs;                   /**< pic_init_qs_minus26 + 26. */
    int32_t chroma_qp_index_offset;
    uint32_t gaps_in_frame_num_value_allowed_flag;
    mpegInAvcSignal signal;
    uint32_t reserved; /**< Not written. */
    uint32_t nal_hrd_parameters_present_flag;
    uint32_t vcl_hrd_parameters_present_flag;
} mpegInAvcInfo;

#pragma pack(push, 1)
/** The VUI of an HEVC stream (ITU-T H.265 E.2.1), as far as the importer reads it. */
typedef struct mpegInHevcVui {
    uint8_t aspect_ratio_info_present_flag;
    uint8_t aspect_ratio_idc;
    uint32_t sar_width;
    uint32_t sar_height;
    uint8_t overscan_info_present_flag;
    uint8_t overscan_appropriate_flag;
    uint8_t video_signal_type_present_flag;
    uint8_t video_format;
    uint8_t video_full_range_flag;
    uint8_t colour_description_present_flag;
    uint8_t colour_primaries;
    uint8_t transfer_characteristics;
    uint8_t matrix_coeffs;
    uint8_t reserved1[3];
    uint8_t neutral_chroma_indication_flag;
    uint8_t field_seq_flag;
    uint8_t frame_field_info_present_flag;
    uint8_t default_display_window_flag;
    uint32_t def_disp_win_left_offset;
    uint32_t def_disp_win_right_offset;
    uint32_t def_disp_win_top_offset;
    uint32_t def_disp_win_bottom_offset;
    uint8_t vui_timing_info_present_flag;
    uint32_t vui_num_units_in_tick;
    uint32_t vui_time_scale;
    uint8_t vui_poc_proportional_to_timing_flag;
    uint32_t vui_num_ticks_poc_diff_one_minus1;
    uint8_t vui_hrd_parameters_present_flag;
    uint8_t reserved2[7];
    uint8_t bit_rate_scale;
    uint8_t cpb_size_scale;
    uint8_t reserved3[4];
    uint8_t bitstream_restriction_flag;
    uint8_t tiles_fixed_structure_flag;
    uint8_t motion_vectors_over_pic_boundaries_flag;
    uint8_t restricted_ref_pic_lists_flag;
    uint32_t min_spatial_segmentation_idc;
    uint32_t max_bytes_per_pic_denom;
    uint32_t max_bits_per_min_cu_denom;
    uint32_t log2_max_mv_length_horizontal;
    uint32_t log2_max_mv_length_vertical;
} mpegInHevcVui;

/** The active sequence parameter set of the last HEVC picture, packed; the reserved bytes are not written. */
typedef struct mpegInHevcInfo {
    uint8_t general_progressive_source_flag;
    uint8_t general_interlaced_source_flag;
    uint8_t general_frame_only_constraint_flag;
    uint32_t chroma_format_idc;
    uint8_t frame_field_info_present_flag;
    uint8_t video_signal_type_present_flag;
    uint8_t video_format;
    uint8_t vui_timing_info_present_flag;
    uint32_t num_units_in_tick;
    uint32_t time_scale;
    uint8_t reserved;
    uint8_t pic_struct; /**< Of the last pic_timing message (Table D.2). */
    uint8_t vui_parameters_present_flag;
    mpegInHevcVui vui; /**< Written only with vui_parameters_present_flag. */
} mpegInHevcInfo;
#pragma pack(pop)

#endif
