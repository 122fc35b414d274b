/*
 * The codes, status bits and records of the video decoder modules, beyond those of decoder.h.
 *
 * After DECODER_RESET or DECODER_RESTART a decoder gives exactly one picture for each coded frame or field
 * pair that it is fed. One that it cannot decode comes out in its place without VIDEO_STATUS_PICTURE_VALID.
 * Input may be cut anywhere, and parameter sets outlive both codes. A decoder that holds finished pictures
 * may take fewer bytes than it is offered, or none: ask for the status and offer the rest again.
 *
 * Each status query hands out the next picture, if there is one. After an end of input (a null copy, which
 * answers non-zero while pictures are still to come) it waits for that picture, so every such query brings
 * one until none is left.
 *
 * The sequence-level headers follow VIDEO_PARSE_SEQUENCE. What ends them and starts the pictures differs by
 * codec, and a non-zero answer means that the headers do not let the pictures be decoded: DECODER_SET_OUTPUT
 * without a record for HEVC (the start of the first pass), DECODER_INIT_FRAME_PARSER with a
 * `mpeg4_frame_parser_record` for MPEG-4 Part 2, nothing for ProRes, whose frames carry their own headers,
 * and DECODER_INIT_FRAME_PARSER alone for the other codecs.
 */
#ifndef TROVIX_MODULE_VIDEO_DECODER_H
#define TROVIX_MODULE_VIDEO_DECODER_H

#include <trovix/module/decoder.h>

/*
 * "Hands out" means that the data argument is the address of a pointer, which the decoder sets to a record of
 * its own that is valid until the next status query. DECODER_FRAME_INFO hands out a `video_picture_record`.
 */
enum video_decoder_information_code {
    VIDEO_GET_SEQUENCE = 0x10004,     /**< Hands out a `video_sequence_record`. */
    VIDEO_GET_GOP = 0x10005,          /**< Hands out a `video_gop_record`. */
    VIDEO_COPY_PICTURE = 0x10007,     /**< Writes the picture that came out into a `frame_desc`. */
    VIDEO_GET_PICTURE_TIME = 0x10009, /**< Hands out the `decoder_time` that was sent with the picture. */
    VIDEO_GET_VC1_PICTURE = 0x1000D,  /**< Fills a `vc1_picture_info`. */
    VIDEO_PASS_SUBSTITUTE = 0x1000E,  /**< The `frame_desc` that is shown for a picture that is not valid. */
    VIDEO_GET_PICTURE = 0x1000F,      /**< Hands out a `video_picture_record`. */
    VIDEO_STATUS = 0x10010,           /**< As DECODER_STATUS. */
    VIDEO_GET_AVC_FIELD_PAIR = 0x10013, /**< Fills an `avc_field_pair_record`. */
    VIDEO_GET_FORMAT = 0x10014, /**< Hands out a `video_format_record`; VC-1 fills a `vc1_format_record`. */
    /** Fills a uint64_t: the pictures that came out of decoding since the decoder was made. */
    VIDEO_GET_DECODED_COUNT = 0x10015,
    VIDEO_SET_THREADING = 0x10086,         /**< HEVC: the value is VIDEO_THREADING_FRAMES. */
    VIDEO_SET_AVC_SETTING = 0x10089,       /**< The value is the host's AVC setting. */
    VIDEO_GET_AVC_SPS = 0x10091,           /**< Hands out an `avc_sps_record`. */
    VIDEO_GET_AVC_PPS = 0x10092,           /**< Hands out an `avc_pps_record`. */
    VIDEO_SELECT_AVC_MESSAGES = 0x10096,   /**< An `avc_message_selection`. */
    VIDEO_GET_AVC_MESSAGES = 0x10098,      /**< Fills an `avc_message_list`. */
    VIDEO_GET_DISPLAY_EXTENSION = 0x10102, /**< Hands out an `mpeg_display_extension_record`. */
    VIDEO_GET_USER_DATA = 0x101B2,  /**< Fills a `video_user_data`, or as much of one as there is room for. */
    VIDEO_PARSE_SEQUENCE = 0x101B3, /**< Sequence-level headers come next. */
    VIDEO_GET_SEQUENCE_EXTENSION = 0x101B4, /**< Hands out an `mpeg_sequence_extension_record`. */
    VIDEO_SET_THREAD_COUNT = 0x101B5,       /**< The value is the number of processors to use. */
    VIDEO_SET_SINGLE_THREAD = 0x101B7,      /**< For the decoder of a secondary instance. */
    VIDEO_VC1_START_SEQUENCE =
        0x11000, /**< This and the next follow DECODER_INIT_FRAME_PARSER with the value 1. */
    VIDEO_VC1_START_PICTURES = 0x11004,
    VIDEO_SET_CODEC_BYTES = 0x11085, /**< The container's sequence bytes, up to VIDEO_MAX_CODEC_BYTES. */
    VIDEO_SET_CODED_SIZE = 0x11087,  /**< A uint32_t: height << 16 | width. */
    VIDEO_SET_VIEW_COUNT = 0x110A0,  /**< MVC: the value is the views of every access unit, from 1. */

    /* Hints that only save time. A module may leave them unserved. */

    /** The next `value` bytes complete a coded frame, so that it can be decoded without waiting for the next
       one. VC-1 of the simple and main profiles, whose frames have no start codes, is cut only where it says:
       there it is no mere hint, and comes before the bytes of every frame. */
    VIDEO_HINT_FRAME_END = 0x12000,
    /**
     * The caller will not copy the next `value` pictures that it feeds (counted as they are coded, a frame or
     * a field pair each, from the next byte on), and each of them that nothing refers to is shown before the
     * picture that it wants next. The decoder may leave those undecoded; they come out as valid pictures that
     * cannot be copied. A restart ends the hint.
     */
    VIDEO_HINT_PASS_OVER = 0x12001
};

enum {
    VIDEO_THREADING_FRAMES = 4,
    VIDEO_MAX_CODEC_BYTES = 8,
    J2K_DEFAULT_SETTINGS = 0x400000 /**< The value of DECODER_SET_SETTINGS for JPEG 2000. */
};

/** The option word of DECODER_SET_OPTIONS. */
enum video_decoder_options {
    /**
     * Pictures come out in display order. Without it the MPEG-1/2 decoder gives them in coded order, and
     * writes each valid one into the `frame_desc` of DECODER_SET_OUTPUT as it comes out.
     */
    VIDEO_OPTION_DISPLAY_ORDER = 0x10,
    VIDEO_OPTION_KVB = 0x20, /**< The file is of the kvb kind. */
    VIDEO_OPTION_AVC = 0x40  /**< The host's AVC option. */
};

/** The block of the DECODER_INIT_FRAME_PARSER that starts the pictures of MPEG-4 Part 2; all 0. */
typedef struct mpeg4_frame_parser_record {
    uint32_t reserved;
} mpeg4_frame_parser_record;

TROVIX_ASSERT_SIZE(mpeg4_frame_parser_record, 4);

/** Status bits, beside DECODER_OUTPUT_READY: a picture came out. */
enum video_decoder_status {
    VIDEO_STATUS_NEW_SEQUENCE = 0x100,
    VIDEO_STATUS_NEW_GOP = 0x400,
    VIDEO_STATUS_NEW_PICTURE = 0x800,
    VIDEO_STATUS_STOP = 0x2000,            /**< More ends of input bring nothing. */
    VIDEO_STATUS_COMPLETE = 0x100000,      /**< The picture is complete; without one, the flush has ended. */
    VIDEO_STATUS_TIME_READY = 0x200000,    /**< VIDEO_GET_PICTURE_TIME answers for this picture. */
    VIDEO_STATUS_PICTURE_VALID = 0x400000, /**< The picture is ready for output. */
    VIDEO_STATUS_ERRORS = 0x1000000,       /**< The picture is damaged or could not be decoded. */
    VIDEO_STATUS_DRAINED = 0x10000000      /**< The flush has ended. */
};

/** The values of a sequence header of ISO/IEC 13818-2; other codecs give the size and leave the rest 0. */
typedef struct video_sequence_record {
    uint32_t horizontal_size;
    uint32_t vertical_size;
    uint32_t aspect_ratio_information;
    uint32_t frame_rate_code;
    uint32_t bit_rate_value;
    uint32_t vbv_buffer_size;
    uint32_t constrained_parameters_flag;
} video_sequence_record;

typedef struct video_gop_record {
    uint32_t drop_frame_flag;
    uint32_t hours;
    uint32_t minutes;
    uint32_t seconds;
    uint32_t pictures;
    uint32_t closed_gop;
    uint32_t broken_link;
} video_gop_record;

enum video_picture_type {
    VIDEO_PICTURE_I = 1,
    VIDEO_PICTURE_P = 2,
    VIDEO_PICTURE_B = 3,
    VIDEO_PICTURE_OTHER = 4
};
enum hevc_picture_type { HEVC_PICTURE_B = 0, HEVC_PICTURE_P = 1, HEVC_PICTURE_I = 2 };
enum video_picture_structure { VIDEO_TOP_FIELD = 1, VIDEO_BOTTOM_FIELD = 2, VIDEO_FRAME_PICTURE = 3 };

/** Named after ISO/IEC 13818-2. Other codecs fill the types, the structure and the three display flags. */
typedef struct video_picture_record {
    uint32_t temporal_reference;
    /** A `video_picture_type`. HEVC: an `hevc_picture_type`. MPEG-4 Part 2 and VC-1: counted from 0. */
    uint32_t picture_coding_type;
    uint32_t picture_type; /**< A `video_picture_type`. VC-1: counted from 0. */
    uint32_t vbv_delay;
    uint32_t full_pel_forward_vector;
    uint32_t forward_f_code;
    uint32_t full_pel_backward_vector;
    uint32_t backward_f_code;
    uint32_t f_code[2][2];
    uint32_t intra_dc_precision;
    uint32_t picture_structure;
    uint32_t top_field_first;
    uint32_t frame_pred_frame_dct;
    uint32_t concealment_motion_vectors;
    uint32_t q_scale_type;
    uint32_t intra_vlc_format;
    uint32_t alternate_scan;
    uint32_t repeat_first_field;
    uint32_t chroma_420_type;
    uint32_t progressive_frame;
    uint32_t composite_display_flag;
    uint32_t v_axis;
    uint32_t
        field_sequence; /**< AVC: the field-pair indicator, 1 for a picture that is shown as two fields. */
    uint32_t sub_carrier;
    uint32_t burst_amplitude;
    uint32_t sub_carrier_phase;
    uint32_t number_of_frame_centre_offsets;
    uint32_t frame_centre_horizontal_offset[3];
    uint32_t frame_centre_vertical_offset[3];
    uint32_t load_intra_quantiser_matrix;
    uint32_t load_non_intra_quantiser_matrix;
    uint32_t load_chroma_intra_quantiser_matrix;
    uint32_t load_chroma_non_intra_quantiser_matrix;
} video_picture_record;

TROVIX_ASSERT_SIZE(video_sequence_record, 28);
TROVIX_ASSERT_SIZE(video_gop_record, 28);
TROVIX_ASSERT_SIZE(video_picture_record, 160);
TROVIX_ASSERT_OFFSET(video_picture_record, top_field_first, 56);
TROVIX_ASSERT_OFFSET(video_picture_record, repeat_first_field, 80);
TROVIX_ASSERT_OFFSET(video_picture_record, progressive_frame, 88);
TROVIX_ASSERT_OFFSET(video_picture_record, field_sequence, 100);

/** What the sequence-level headers of any codec say about the pictures. A field that is not known is 0. */
typedef struct video_format_record {
    uint32_t width;
    uint32_t height;
    uint32_t sample_aspect_x;
    uint32_t sample_aspect_y;
    uint32_t profile;
    uint32_t level;
    uint32_t chroma_format; /**< 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4. */
    uint32_t bit_depth;
    uint32_t colour_primaries;
    uint32_t transfer_characteristics;
    uint32_t matrix_coefficients;
    uint32_t full_range;
} video_format_record;

typedef struct vc1_format_record {
    video_format_record format;
    uint8_t reserved[40];
} vc1_format_record;

typedef struct avc_sps_record {
    video_format_record format;
    uint8_t reserved[5536];
} avc_sps_record;

typedef struct avc_pps_record {
    uint8_t reserved[2248];
} avc_pps_record;

typedef struct avc_field_pair_record {
    uint8_t reserved[16];
    uint32_t second_field_type; /**< A `video_picture_type`. */
} avc_field_pair_record;

typedef struct mpeg_sequence_extension_record {
    uint32_t profile_and_level_indication;
    uint32_t progressive_sequence;
    uint32_t chroma_format;
    uint32_t horizontal_size_extension;
    uint32_t vertical_size_extension;
    uint32_t bit_rate_extension;
    uint32_t vbv_buffer_size_extension;
    uint32_t low_delay;
    uint32_t frame_rate_extension_n;
    uint32_t frame_rate_extension_d;
} mpeg_sequence_extension_record;

typedef struct mpeg_display_extension_record {
    uint32_t video_format;
    uint32_t colour_description;
    uint32_t colour_primaries;
    uint32_t transfer_characteristics;
    uint32_t matrix_coefficients;
    uint32_t display_horizontal_size;
    uint32_t display_vertical_size;
} mpeg_display_extension_record;

TROVIX_ASSERT_SIZE(video_format_record, 48);
TROVIX_ASSERT_SIZE(vc1_format_record, 88);
TROVIX_ASSERT_SIZE(avc_sps_record, 5584);
TROVIX_ASSERT_SIZE(avc_pps_record, 2248);
TROVIX_ASSERT_SIZE(avc_field_pair_record, 20);
TROVIX_ASSERT_SIZE(mpeg_sequence_extension_record, 40);
TROVIX_ASSERT_SIZE(mpeg_display_extension_record, 28);

#pragma pack(push, 4)
/** The user data of the picture that came out. MPEG-4 Part 2 sessions ask for the first 12 bytes. */
typedef struct video_user_data {
    uint32_t size; /**< 0 for none. */
    const uint8_t* bytes;
    uint32_t reserved;
} video_user_data;
#pragma pack(pop)

typedef struct avc_message_selection {
    uint32_t first_type;
    uint32_t last_type;
    uint64_t reserved;
} avc_message_selection;

enum { AVC_MESSAGE_ACCESS_UNIT = 0x210001 /**< The record is an `avc_access_unit_record`. */ };

typedef struct avc_access_unit_record {
    uint8_t reserved[16];
    uint32_t is_idr;
} avc_access_unit_record;

typedef struct avc_message {
    uint32_t type;
    const void* record;
    uint8_t reserved[40];
} avc_message;

typedef struct avc_message_list {
    const avc_message* messages;
    uint32_t count;
} avc_message_list;

typedef struct vc1_picture_info {
    uint32_t frame_coding_type; /**< 0 I, 1 P, other B. */
    uint8_t reserved[36];
} vc1_picture_info;

/** The data of DECODER_SET_OPTIONS for JPEG 2000. */
typedef struct j2k_decoder_options {
    uint32_t reserved_1;
    uint32_t whole_picture; /**< 1 */
    uint8_t reserved_2[32780];
} j2k_decoder_options;

TROVIX_ASSERT_SIZE(video_user_data, 16);
TROVIX_ASSERT_SIZE(avc_message_selection, 16);
TROVIX_ASSERT_OFFSET(avc_access_unit_record, is_idr, 16);
TROVIX_ASSERT_SIZE(avc_message, 56);
TROVIX_ASSERT_OFFSET(avc_message, record, 8);
TROVIX_ASSERT_SIZE(avc_message_list, 16);
TROVIX_ASSERT_SIZE(vc1_picture_info, 40);
TROVIX_ASSERT_SIZE(j2k_decoder_options, 32788);

enum dv_scan_type { DV_SCAN_PROGRESSIVE = 1, DV_SCAN_BOTTOM_FIELD_FIRST = 2, DV_SCAN_TOP_FIELD_FIRST = 3 };

/** The `info` of `DVGetInfoEx`. */
typedef struct dv_frame_info {
    uint32_t width;
    uint32_t height;
    uint32_t frame_size;
    uint32_t frame_rate_numerator;
    uint32_t frame_rate_denominator;
    uint8_t reserved_1[36];
    uint32_t scan_type; /**< A `dv_scan_type`. */
    uint8_t reserved_2[12];
} dv_frame_info;

/** The `extended` of `DVGetInfoEx`. */
typedef struct dv_extended_info {
    uint8_t reserved[316];
} dv_extended_info;

TROVIX_ASSERT_SIZE(dv_frame_info, 72);
TROVIX_ASSERT_OFFSET(dv_frame_info, scan_type, 56);
TROVIX_ASSERT_SIZE(dv_extended_info, 316);

/** The results of the frame entries that mean that the picture was written. */
enum { MJPG_DECOMPRESSED = 0, DV_DECOMPRESSED = 1 };

#endif
