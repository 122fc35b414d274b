/* The record of an importer instance: the host's settings, and what the library found and delivered. */
#ifndef TROVIX_IMPORTER_INFO_H
#define TROVIX_IMPORTER_INFO_H

#include <trovix/bufstream.h>
#include <trovix/callbacks.h>
#include <trovix/frame_desc.h>
#include <trovix/host_io.h>
#include <trovix/stream_types.h>
#include <trovix/video_sequence_info.h>

#define MPEGIN_SIGNATURE UINT32_C(2081128)

enum mpegin_output_flags {
    /* Without `output_fourcc`: VIDEO alone gives YV12, with RGB BGRA, with RGB and RGB24 BGR3. */
    MPEGIN_OUTPUT_VIDEO = 0x1,
    MPEGIN_OUTPUT_RGB = 0x2,
    MPEGIN_OUTPUT_AUDIO = 0x4,
    MPEGIN_OUTPUT_RGB24 = 0x8
};

/** What an open does when scan mode finds too little. */
enum mpegin_index_mode_policy { MPEGIN_INDEX_WHEN_NEEDED = 0, MPEGIN_INDEX_NEVER = 1, MPEGIN_INDEX_ASK = 2 };

/** `stream_kind`; the MXF and MP4 demuxers have further values. */
enum mpegin_stream_kind {
    MPEGIN_KIND_ELEMENTARY = 0,
    MPEGIN_KIND_MPEG1_SYSTEM = 1,
    MPEGIN_KIND_MPEG2_PROGRAM = 2,
    MPEGIN_KIND_TRANSPORT = 3,
    MPEGIN_KIND_LAST_MPEG = 4,
    MPEGIN_KIND_MXF_LONG_GOP = 5,
    MPEGIN_KIND_MXF_D10 = 6,
    MPEGIN_KIND_MP4 = 7, /**< MP4 and MOV. */
    MPEGIN_KIND_DMF = 8, /**< AVI and Matroska. */
    MPEGIN_KIND_ASF = 20
};

enum mpegin_picture_type { PICTURE_I = 1, PICTURE_P = 2, PICTURE_B = 3 };
enum mpegin_picture_structure { PICTURE_TOP_FIELD = 1, PICTURE_BOTTOM_FIELD = 2, PICTURE_FRAME = 3 };

enum mpegin_audio_type {
    AUDIO_NONE = 0,
    AUDIO_MPEG_LAYER1 = 1,
    AUDIO_MPEG_LAYER2 = 2,
    AUDIO_MPEG_LAYER3 = 3,
    AUDIO_LPCM = 4, /**< DVD LPCM, and the PCM of MXF, AVI, Matroska and ASF. */
    AUDIO_AC3 = 5,  /**< Also E-AC-3. */
    AUDIO_AAC_MPEG2 = 6,
    AUDIO_AAC_MPEG4 = 7,
    AUDIO_DTS = 8,
    AUDIO_AES3_302M = 10,
    AUDIO_AES3_331M = 11,
    AUDIO_AES3_382M = 12,
    AUDIO_HDMV_LPCM = 13,
    AUDIO_TWOS_PCM = 14,
    AUDIO_AMR = 15,
    AUDIO_WMA = 17,
    AUDIO_QUICKTIME_PCM = 18,
    AUDIO_ALAW = 19,
    AUDIO_AIFF_PCM = 20,
    AUDIO_MULAW = 22,
    AUDIO_MS_ADPCM = 23,
    AUDIO_IMA_ADPCM = 24
};

/** One stream of the open file. */
typedef struct mpegInStreamSummary {
    uint16_t pid;
    uint8_t stream_id;
    uint8_t sub_stream_id;
    uint16_t entry_tag; /**< In a transport stream the program number. */
    uint32_t stream_type;
    uint32_t user; /**< The host's own. */
} mpegInStreamSummary;

/** Bit n is set when the kind's n-th stream id was seen; `pids` has that id's PID or track. */
typedef struct mpegInStreamIds {
    uint32_t mask;
    uint32_t pids[32];
} mpegInStreamIds;

enum external_frame_flags {
    EXT_FRAME_TYPE_MASK = 0x30,
    EXT_FRAME_I = 0x00,
    EXT_FRAME_P = 0x20,
    EXT_FRAME_B = 0x30
};

/** A coded frame that the host supplies. Frames are numbered in stored order. */
typedef struct externalFrameInfo {
    int8_t temporal_offset;  /**< The frame's display number less its own. */
    int8_t key_frame_offset; /**< The number of its key frame less its own. */
    uint8_t flags;           /**< `external_frame_flags` */
    uint8_t reserved[257];
} externalFrameInfo;

typedef struct externalStreamInfo {
    int64_t frame_count;
    uint32_t stream_type; /**< STREAM_MPEG2_VIDEO or STREAM_AVC. */
    uint8_t reserved[244];
} externalStreamInfo;

TROVIX_ASSERT_SIZE(mpegInStreamSummary, 16);
TROVIX_ASSERT_SIZE(externalFrameInfo, 260);
TROVIX_ASSERT_SIZE(externalStreamInfo, 256);

typedef struct mpegInContext mpegInContext;

/** Fields marked "Setting" are the host's, read at the next open unless said otherwise; the rest are results.
 */
typedef struct mpegInInfo {
    const char* file_name; /**< Setting: the file, for the opens that take no name. */
    /** Setting: called after each progress report; it stops the scan by setting *abort_flag. */
    void (*status_callback)(const char* text, uint32_t* abort_flag);
    uint32_t output_flags;  /**< Setting: `mpegin_output_flags`. */
    uint32_t output_flags2; /**< Not read. */
    uint32_t scan_mode;     /**< Setting: 1 finds frames by their time stamps, 0 indexes the file at open. */
    uint32_t quiet_search;  /**< Setting: no "Searching for ..." texts. */
    int32_t extra_gop_scan; /**< Setting: further I pictures to look at for the GOP structure. */
    uint32_t file_open;
    uint32_t stream_kind;  /**< `mpegin_stream_kind` */
    uint32_t stream_class; /**< The delivery format whose constraints the file keeps. */

    /* The video stream */
    uint32_t video_present;
    uint32_t frame_count;
    uint32_t width;
    uint32_t height;
    uint32_t mpeg2_video;
    double video_bit_rate; /**< Bits per second. */
    double frame_rate;
    double delivered_frame_rate; /**< Without the repeated fields of pulldown. */

    /* The delivered picture when it is in the library's buffers; valid until the next frame call */
    uint8_t* packed_plane; /**< RGB formats: bottom-up unless `flip` is set. */
    int32_t packed_stride;
    uint8_t* planes[3]; /**< YUV formats: top-down unless `flip` is set. */
    int32_t luma_stride;
    int32_t luma_rows;
    int32_t chroma_stride;
    int32_t chroma_rows;
    const uint8_t* coded_frame; /**< SR mode: the coded picture. */
    uint32_t coded_frame_size;

    /* The audio stream */
    uint32_t audio_present;
    uint32_t audio_ready;   /**< `total_samples` as far as 32 bits hold it; 0 when the audio search failed. */
    int32_t bytes_returned; /**< By the last sample request. */
    uint32_t sample_rate;
    uint32_t stereo;
    uint32_t bits_per_sample;
    uint32_t float_samples;
    uint32_t audio_layer;
    uint32_t channel_mode;
    uint32_t audio_bit_rate; /**< kbit/s */
    uint32_t bytes_per_sample_frame;

    uint32_t
        sr_decode; /**< A reader over another instance decodes pictures (1) or hands out coded ones (0). */
    uint32_t flip; /**< Setting: inverts the row order in the library's buffers. */
    uint32_t sequence_found;
    uint32_t gop_header_seen;
    uint32_t first_repeat_first_field;
    frame_desc* external_frame_desc; /**< Setting, read at every frame call: where pictures go. */
    uint32_t use_external_frame;     /**< Setting: needed for every codec but MPEG-1/2 and Motion JPEG. */
    int64_t total_samples;
    uint32_t first_top_field_first;
    uint32_t scan_window; /**< Setting: bytes of one step of the backward searches; 0 for 3 MiB. */
    uint32_t open_ended;  /**< Setting: the file has no known end; only frame and sample 0 can be sought. */
    int32_t index_mode_policy; /**< Setting: `mpegin_index_mode_policy`. */
    uint32_t index_mode_required;
    uint32_t use_all_frames;       /**< Setting: SR mode, which reads whole groups of pictures ahead. */
    uint32_t picture_substituted;  /**< The picture is black or a repeat, not the decoded frame. */
    uint32_t leading_silence_flag; /**< Silence was delivered before the audio's start. */
    uint32_t gap_silence_flag;     /**< Silence was delivered for a gap in the time stamps. */
    uint8_t es_index_mode;         /**< Setting: elementary streams always open in index mode. */
    uint32_t probe_constant_size;  /**< Setting: an elementary stream may have pictures of one size. */
    uint32_t i_frames_are_keys;    /**< Setting, AVC: I pictures are key pictures; above 1 also a run-in. */
    uint32_t pulldown_pattern;
    uint8_t frame_rate_choice; /**< Setting: 1 the container's rate, 2 the headers', else the likelier. */
    double container_frame_rate;
    double header_frame_rate;
    uint32_t skip_decode_only; /**< Setting: step past decode-only pictures at the end of HEVC video. */
    uint32_t keep_audio_start; /**< Setting: keep audio that starts before the video. */

    /* Sequence and picture headers, under the names of ISO/IEC 13818-2 */
    uint32_t profile_idc;
    uint32_t level_idc;
    int32_t anchor_distance;
    int32_t gop_length;
    uint32_t irregular_gop;
    uint32_t aspect_ratio_information;
    uint32_t video_frame_rate_code;
    uint32_t bit_rate_value;
    uint32_t vbv_buffer_size;
    uint32_t constrained_parameters_flag;
    uint32_t profile_and_level_indication;
    uint32_t progressive_sequence;
    uint32_t chroma_format;
    uint32_t low_delay;
    uint32_t frame_rate_extension_n;
    uint32_t frame_rate_extension_d;
    uint32_t video_format;
    uint32_t colour_description;
    uint32_t colour_primaries;
    uint32_t transfer_characteristics;
    uint32_t matrix_coefficients;
    uint32_t display_horizontal_size;
    uint32_t display_vertical_size;
    int32_t temporal_reference;
    uint32_t picture_type; /**< `mpegin_picture_type` */
    uint32_t picture_coding_type;
    uint32_t vbv_delay;
    uint32_t full_pel_forward_vector;
    uint32_t forward_f_code;
    uint32_t full_pel_backward_vector;
    uint32_t backward_f_code;
    uint32_t f_code[4];
    uint32_t intra_dc_precision;
    uint32_t picture_structure; /**< `mpegin_picture_structure` */
    uint32_t top_field_first;
    uint32_t frame_pred_frame_dct;
    uint32_t concealment_motion_vectors;
    uint32_t intra_vlc_format;
    uint32_t repeat_first_field;
    uint32_t chroma_420_type;
    uint32_t progressive_frame;
    uint32_t composite_display_flag;
    uint32_t v_axis;
    uint32_t field_sequence;
    uint32_t sub_carrier;
    uint32_t burst_amplitude;
    uint32_t sub_carrier_phase;
    uint32_t number_of_frame_centre_offsets;
    int32_t frame_centre_horizontal_offset[3];
    int32_t frame_centre_vertical_offset[3];
    uint32_t copyright_flag;
    uint32_t copyright_identifier;
    uint32_t original_or_copy;
    uint32_t copyright_number_1;
    uint32_t copyright_number_2;
    uint32_t copyright_number_3;
    uint32_t tc_drop_frame;
    uint32_t tc_hours;
    uint32_t tc_minutes;
    uint32_t tc_seconds;
    uint32_t tc_pictures;
    uint32_t tc_closed_gop;
    uint32_t tc_broken_link;
    uint32_t load_intra_quantiser_matrix;
    uint32_t load_non_intra_quantiser_matrix;
    uint32_t load_chroma_intra_quantiser_matrix;
    uint32_t load_chroma_non_intra_quantiser_matrix;
    uint32_t intra_quantiser_matrix[64]; /**< The four matrices are in raster order. */
    uint32_t non_intra_quantiser_matrix[64];
    uint32_t chroma_intra_quantiser_matrix[64];
    uint32_t chroma_non_intra_quantiser_matrix[64];
    uint32_t q_scale_type;
    uint32_t alternate_scan;
    uint32_t sequence_display_found;
    uint32_t picture_display_found;
    uint8_t sar_present;
    uint8_t aspect_ratio_idc;
    uint16_t sar_width;
    uint16_t sar_height;
    uint8_t full_range;
    uint32_t container_aspect_x; /**< The picture's shape as the container states it. */
    uint32_t container_aspect_y;
    uint32_t container_display_width;
    uint32_t container_display_height;
    uint32_t video_config_word; /**< This and the next go into the video index file's header. */
    uint8_t video_config_bytes[150];

    /* The first audio header */
    uint32_t channels;
    uint8_t aac_profile;
    uint8_t adts_home;
    uint8_t adts_copyright_start;
    uint8_t adts_raw_blocks;
    uint32_t aac_frame_bytes;
    uint32_t max_audio_frame_bytes;
    int32_t samples_per_frame;
    uint32_t adts_buffer_fullness;
    uint32_t mpeg_id;
    uint32_t mpeg_layer;
    uint32_t protection_absent;
    uint32_t mpeg_bitrate_index;
    uint8_t sampling_index;
    uint32_t padding;
    uint32_t mpeg_private;
    uint32_t mpeg_mode_extension;
    uint32_t mpeg_copyright;
    uint32_t mpeg_original;
    uint32_t mpeg_emphasis;
    uint32_t variable_frame_size;
    int32_t next_temporal_reference;

    uint32_t demux_options;     /**< Setting: handed to each parser of the demuxer. */
    uint32_t mp4_options;       /**< Setting: likewise for the MP4 demuxer. */
    uint32_t mp4_demux_count;   /**< Setting: handed to the MP4 demuxer, at least 5. */
    uint8_t mp4_edit_lists_off; /**< Setting */
    uint8_t mxf_include_origin; /**< Setting: deliver what precedes an MXF track's origin too. */
    uint32_t quiet_components;  /**< Setting: no message when the MXF, AVI or ASF demuxer cannot be loaded. */
    uint32_t split_open;        /**< The splitter family opened the file. */
    uint32_t no_time_seek;      /**< Setting, splitter: only byte positions will be asked for. */
    int64_t video_start_time;
    int64_t video_end_time;
    int64_t published_target_time; /**< The time, or GOP time code, of the frame last sought. */
    int64_t published_key_time;    /**< The GOP time code of its key picture. */
    int64_t audio_start_time;
    int64_t audio_end_time;

    /* The streams of the file. A selection is a setting, counts from 1 within its kind, and is 0 for none. */
    uint32_t video_stream_count;
    uint32_t audio_stream_count; /**< MPEG audio and AAC. */
    uint32_t ac3_stream_count;
    uint32_t dts_stream_count;
    uint32_t sdds_stream_count;
    uint32_t lpcm_stream_count;
    uint32_t pcm_stream_count;
    /** While no other audio selection is set and the file has no MPEG audio, it moves to the first kind
     * found. */
    int32_t audio_stream;
    int32_t video_stream;
    uint32_t output_fourcc;   /**< Setting: a FOURCC_ code. */
    uint32_t force_reseek;    /**< Setting: a seek to the current frame is done again. */
    int32_t host_frame_count; /**< Setting, with `user_io` and `host_file_length`: the frames of the file. */
    int64_t file_length;      /**< With callback input a setting, which the host raises as the file grows. */

    uint32_t audio_header_size;
    uint8_t audio_header_bytes[84]; /**< The first frame's header, or a PCM format record. */
    uint32_t pcm_header_code;
    uint8_t pcm_header_bytes[8];
    uint32_t audio_type; /**< `mpegin_audio_type` */
    uint32_t lpcm_emphasis;
    uint32_t lpcm_mute;
    uint32_t lpcm_quantization;
    uint32_t lpcm_frequency;
    uint32_t lpcm_channels_code;
    uint32_t lpcm_dynamic_range;
    uint32_t ac3_crc1;
    uint32_t ac3_fscod;
    uint32_t ac3_frmsizecod;
    uint32_t ac3_bsid;
    uint32_t ac3_bsmod;
    uint32_t ac3_acmod;
    uint32_t ac3_lfeon;
    uint32_t ac3_addbsil;
    uint8_t ac3_addbsi[64];
    uint8_t eac3_strmtyp;
    uint8_t eac3_substreamid;
    uint16_t eac3_frmsiz;
    uint8_t eac3_fscod2;
    uint8_t eac3_numblkscod;
    uint8_t ac3_with_extension;
    uint32_t ac3_frame_prefix;
    uint32_t ddp_decoder_loaded; /**< Tells which settings block `mpegInAudioAuxinfo` takes. */
    int32_t seek_step_limit;     /**< The most frames that a seek covers by decoding on. */

    uint32_t subpic_present;
    uint32_t subpic_count;
    int32_t subpic_stream; /**< Selection; may be changed between frames. */
    int64_t subpic_start_time;
    uint32_t subpic_render;           /**< Setting: draw subpictures into the delivered pictures. */
    uint32_t subpic_mode;             /**< Setting: 3 is passed on to the subpicture decoder. */
    uint32_t subpic_palette_override; /**< Setting: send `subpic_palette`; cleared when it has been sent. */
    uint8_t subpic_palette[64];

    uint32_t decoder_options;    /**< Setting: option bits for the decoders. */
    uint32_t keep_coded_order;   /**< Setting: withholds the display-order option bit from the decoder. */
    uint32_t avc_decoder_option; /**< Setting: sets option bit 6 of the AVC decoder. */
    uint8_t avc_decoder_setting; /**< Setting: handed to the AVC decoder when it is not 0. */
    uint32_t reopen_tag;         /**< Setting: a change makes the next open of the same file scan it again. */
    uint32_t demux_setting_a;    /**< Setting for the MPEG demuxer. */
    int32_t demux_setting_b; /**< Likewise; also the MiB searched for the first header, 12 when below 1. */
    uint32_t dvd_title_count;
    uint32_t dvd_angle_count;
    int32_t dvd_language_unit; /**< This and the next four are settings. */
    int32_t dvd_angle;
    int32_t dvd_reserved;
    int32_t dvd_title;
    int32_t dvd_menu;

    /* Settings: the host's own I/O, which also needs `file_length` */
    mpegsplit_read_fn split_read;
    mpegsplit_seek_fn split_seek;
    mpegin_open_fn io_open;
    mpegin_open_w_fn io_open_w;
    mpegin_seek_fn io_seek;
    mpegin_read_fn io_read;
    mpegin_close_fn io_close;
    uint32_t user_io;
    void* user_handle;

    uint32_t ts_packet_extra;         /**< The transport packet's size less 188. */
    const trovix_char16* file_name_w; /**< Setting: used when `file_name` is null. */

    /* Settings: callbacks that get `user_handle` first and answer 0 for success */
    /** Called with 1 when the video decoder has been made and with 0 at each of its restarts. */
    int32_t (*decoder_hook)(void* handle, bufstream* decoder, int32_t created);
    int32_t (*extFrameGetStreamInfo)(void* handle, externalStreamInfo* stream);
    /** Answers the coded frame, valid until the next call, or null. */
    const uint8_t* (*extFrameRead)(void* handle, int64_t frame, int32_t* size);
    int32_t (*extFrameGetFrameInfo)(void* handle, int64_t frame, externalFrameInfo* info);
    void (*extFrameClose)(void* handle);
    uint32_t external_frames; /**< Setting: the video comes from the four callbacks above, not from a file. */
    bufstream* record_sink;   /**< Setting, second readers: gets the `demux_packet` of each packet read. */
    uint32_t copy_option;     /**< Setting: handed to the decoder with every picture copy. */
    uint32_t avc_field_rate;  /**< Setting: the AVC timing information counts frames, not fields. */
    uint8_t cbr_flag;
    uint8_t audio_passthrough; /**< Setting: the sample functions deliver coded frames. */
    uint8_t pcm_big_endian;

    int32_t lpcm_audio_stream; /**< Selections. */
    int32_t ac3_audio_stream;
    int32_t pcm_audio_stream;
    mpegInStreamSummary video_streams[16];
    mpegInStreamSummary audio_streams[32];
    mpegInStreamSummary ac3_streams[8];
    mpegInStreamSummary pcm_streams[32];
    mpegInStreamSummary dts_streams[16];
    mpegInStreamSummary sdds_streams[8];
    mpegInStreamSummary lpcm_streams[8];
    mpegInStreamSummary subpic_streams[32];
    mpegInStreamSummary amr_streams[8];
    int32_t amr_audio_stream; /**< Selection. */
    uint32_t amr_stream_count;
    mpegInStreamSummary wma_streams[8];
    int32_t wma_audio_stream; /**< Selection. */
    uint32_t wma_stream_count;
    int32_t dts_audio_stream; /**< Selection. */
    mpegInStreamIds video_ids;
    mpegInStreamIds audio_ids;
    mpegInStreamIds ac3_ids;
    mpegInStreamIds pcm_ids;
    mpegInStreamIds dts_ids;
    mpegInStreamIds sdds_ids;
    mpegInStreamIds lpcm_ids;
    mpegInStreamIds subpic_ids;
    mpegInStreamIds amr_ids;
    mpegInStreamIds wma_ids;

    /* The video codec; none is set for MPEG-1/2 */
    uint32_t avc_present;
    uint32_t mpeg4_present;
    uint32_t mj2_present;
    uint32_t dv_present;
    uint32_t hevc_present;
    uint32_t prores_present;
    uint32_t mjpeg_present;
    uint32_t vc1_present;
    mpegInAvcInfo avc_info;
    mpegInHevcInfo hevc_info;

    /* A raw AVC reader's picture, and after a seek the parameter sets of its group */
    uint32_t sr_decode_order;
    uint32_t sr_idr;
    uint32_t sps_size;
    uint8_t sps_bytes[2048];
    uint32_t pps_size;
    uint8_t pps_bytes[2048];

    int32_t current_frame;  /**< The frame last delivered; -1 none. */
    int64_t current_sample; /**< The next sample; -1 none. */
    uint32_t coded_bytes_returned;
    int64_t picture_time;     /**< Of the delivered picture, as the decoder reports it; -1 none. */
    int64_t first_sample_pts; /**< Of the first sample of the last request; -1 none. */
    uint32_t excluded_stream_seen;
    void* dolby_setting; /**< Setting: handed to the AC-3 decoder's creation. */

    uint32_t signature; /**< MPEGIN_SIGNATURE in a block of `mpegInCreate`. */
    callback_record callbacks;
    /** Setting: asked under MPEGIN_INDEX_ASK; a non-zero answer accepts index mode. */
    uint32_t (*prompt_index_mode)(void* app);
    int64_t host_file_length; /**< Setting: see `host_frame_count`. */
    mpegInContext* context;
} mpegInInfo;

/** What `mpegInCreate` allocates. A host may bring its own: zero it and set `info.signature`. */
typedef struct mpegInBlock {
    mpegInInfo info;
    uint64_t private_storage[8192];
} mpegInBlock;

#endif
