/* The codes for containers and streams, and the format records that the library shares with hosts and
 * modules. */
#ifndef TROVIX_STREAM_TYPES_H
#define TROVIX_STREAM_TYPES_H

#include <trovix/base.h>

enum container_type {
    CONTAINER_NONE = 0, /**< Not known; for a component path: a decoder's or the common directory. */
    CONTAINER_MPEG_ELEMENTARY = 2,
    CONTAINER_MPEG1_SYSTEM = 3,
    CONTAINER_MPEG2_PROGRAM = 4, /**< Also DVD material. */
    CONTAINER_MPEG2_TRANSPORT = 5,
    CONTAINER_MXF = 6,
    CONTAINER_MP4 = 7, /**< Also MOV. */
    CONTAINER_AVI = 8,
    CONTAINER_MATROSKA = 9,
    CONTAINER_ASF = 10
};

enum stream_type {
    STREAM_UNKNOWN = 0,

    STREAM_VIDEO_FIRST = 1,
    STREAM_MPEG1_VIDEO = 2,
    STREAM_MPEG2_VIDEO = 3,
    STREAM_MPEG4_VIDEO = 4,
    STREAM_H263 = 5,
    STREAM_AVC = 10,
    STREAM_MVC_VIEW = 11,
    STREAM_MVC = 12, /**< AVC together with its further views. */
    STREAM_HEVC = 13,
    STREAM_PRORES = 14,
    STREAM_VC1 = 15,
    STREAM_DV = 20,
    STREAM_J2K = 25,
    STREAM_MJPEG = 26,
    STREAM_VC3 = 30,
    STREAM_UNCOMPRESSED_RGB = 35,
    STREAM_UNCOMPRESSED_YUV = 36,
    STREAM_VIDEO_LAST = 128,

    STREAM_AUDIO_FIRST = 130,
    STREAM_MPEG1_AUDIO = 131,
    STREAM_MPEG2_AUDIO = 132,
    STREAM_MPEG1_AUDIO_VARIANT = 133,
    STREAM_MPEG2_AUDIO_VARIANT = 134,
    STREAM_AAC = 140,
    STREAM_AAC_RAW = 141,
    STREAM_AAC_LATM = 142,
    STREAM_AAC_ADTS = 143,
    STREAM_AC3 = 150,
    STREAM_EAC3 = 151,
    STREAM_AC3_VARIANT = 152,
    STREAM_EAC3_VARIANT = 153,
    STREAM_AMR = 160,
    STREAM_WMA = 165,
    STREAM_WMA_PRO = 166,
    STREAM_WMA_LOSSLESS = 167,
    STREAM_SDDS = 170, /**< Listed, never read. */
    STREAM_DTS = 172,
    STREAM_PCM_FIRST = 200,
    STREAM_PCM = 201,
    STREAM_DVD_LPCM = 202,
    STREAM_HDMV_LPCM = 203,
    STREAM_AES3_302M = 210,
    STREAM_AES3_382M = 212,
    STREAM_AES3_331M = 213,
    STREAM_TWOS_PCM = 230,
    STREAM_QUICKTIME_PCM = 231,
    STREAM_IMA_ADPCM = 232,
    STREAM_MS_ADPCM = 233,
    STREAM_AIFF_PCM = 240,
    STREAM_ALAW = 241,
    STREAM_MULAW = 242,
    STREAM_AUDIO_LAST = 259,

    STREAM_TELETEXT = 269,
    STREAM_PRIVATE = 270,
    STREAM_DVD_SUBPICTURE = 280,
    STREAM_TEXT_UTF8 = 281,
    STREAM_TEXT_SSA = 282,
    STREAM_TEXT_ASS = 283,
    STREAM_TEXT_USF = 284,
    STREAM_BITMAP_SUBTITLE = 285,
    STREAM_DVB_SUBTITLE = 286,
    STREAM_HDMV_SUBTITLE = 287,
    STREAM_TIMED_TEXT = 291,
    STREAM_CEA608_CAPTIONS = 300,
    STREAM_CEA708_CAPTIONS = 301
};

enum video_scan_flags {
    SCAN_INTERLACED = 0x1,
    SCAN_PROGRESSIVE = 0x2,
    SCAN_OWN_DISPLAY_DURATION = 0x4, /**< `display_duration` differs from the coded frame period (DV). */
    SCAN_TOP_FIELD_FIRST = 0x10,
    SCAN_BOTTOM_FIELD_FIRST = 0x20
};

/** A field that is not known is 0. */
typedef struct video_details {
    uint16_t
        profile; /**< DV: 1 consumer, 2 and 3 professional at 25 and 50 Mbit/s, 4 720 lines, 5 1080 lines. */
    uint16_t level;
    uint32_t bit_rate; /**< Bits per second; bytes per second from MPEG-4, DV, VC-3 and VC-1 HRD headers. */
    int64_t frame_period; /**< In units of 100 ns. */
    uint32_t width;
    uint32_t height;
    uint32_t aspect_x;
    uint32_t aspect_y;
    uint8_t variable_rate;
    uint8_t reserved_1[3];
    uint32_t scan_flags;      /**< `video_scan_flags` */
    int64_t display_duration; /**< In units of 100 ns. */
    uint8_t container_flag;   /**< This and the next are the demuxer's own. */
    uint8_t reserved_2[3];
    uint32_t container_value;
    uint8_t reserved_3[48];
} video_details;

TROVIX_ASSERT_SIZE(video_details, 104);
TROVIX_ASSERT_OFFSET(video_details, frame_period, 8);
TROVIX_ASSERT_OFFSET(video_details, scan_flags, 36);
TROVIX_ASSERT_OFFSET(video_details, container_value, 52);

/** PCM_CHANNEL_CHUNKS: IMA ADPCM in QuickTime's layout, 34-byte chunks of 64 samples, one for each channel
 * in turn, in place of blocks whose header holds every channel. */
enum pcm_format_flags { PCM_FLOAT = 0x1, PCM_BIG_ENDIAN = 0x2, PCM_UNSIGNED = 0x4, PCM_CHANNEL_CHUNKS = 0x8 };

/** A field that is not known is 0. */
typedef struct audio_details {
    uint16_t format_code; /**< MPEG audio: the layer. */
    uint16_t channels;
    uint32_t sample_rate;
    uint32_t bytes_per_second;
    uint32_t bits_per_sample;
    uint8_t reserved_1[12];
    uint32_t pcm_flags;   /**< `pcm_format_flags` */
    uint16_t block_align; /**< PCM family: bytes of one block, 0 for one block a packet. */
    uint8_t reserved_2[18];
} audio_details;

TROVIX_ASSERT_SIZE(audio_details, 52);
TROVIX_ASSERT_OFFSET(audio_details, pcm_flags, 28);
TROVIX_ASSERT_OFFSET(audio_details, block_align, 32);

typedef struct subtitle_details {
    uint8_t is_625_lines; /**< DVD subpictures: the title's video has 25 or 50 frames a second. */
    uint8_t has_palette;
    uint16_t width;
    uint16_t height;
    uint8_t reserved[10];
    uint8_t palette[64]; /**< 16 entries of 0, Y, Cr, Cb. */
} subtitle_details;

TROVIX_ASSERT_SIZE(subtitle_details, 80);

typedef struct private_details {
    uint8_t reserved[64];
} private_details;

#pragma pack(push, 1)
/** The format of one stream. Its pointers live as long as the file is open. */
typedef struct stream_format {
    uint32_t reserved_1;
    uint32_t stream_type;
    void* details; /**< `video_details`, `audio_details`, `subtitle_details` or `private_details`; may be
                      null. */
    uint8_t reserved_2[32];
    uint16_t extra_data_size;
    uint8_t reserved_3[6];
    uint8_t* extra_data; /**< The decoder's configuration: parameter sets, or the first header. */
} stream_format;
#pragma pack(pop)

TROVIX_ASSERT_SIZE(stream_format, 64);
TROVIX_ASSERT_OFFSET(stream_format, details, 8);
TROVIX_ASSERT_OFFSET(stream_format, extra_data_size, 48);
TROVIX_ASSERT_OFFSET(stream_format, extra_data, 56);

#endif
