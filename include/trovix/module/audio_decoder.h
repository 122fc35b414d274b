/*
 * The contract of the audio decoder modules. Each is made by a `create_decoder_fn`.
 *
 * Set-up, in this order: DECODER_SET_OPTIONS, AUDIO_DECODER_BEGIN_CONFIGURATION, `copy` of the stream's first
 * header or its configuration (an AudioSpecificConfig, or a whole LOAS frame that has a StreamMuxConfig),
 * AUDIO_DECODER_SET_STREAM, DECODER_INIT_FRAME_PARSER. Only the last is needed by every module; the WMA
 * module also needs a DECODER_RESET with an `audio_wma_format`.
 *
 * Decoding: DECODER_SET_OUTPUT, `copy` of one or more whole frames, DECODER_STATUS. The status step writes as
 * many whole sample frames as fit; while some are left over, `copy` takes nothing. Samples are interleaved in
 * WAVE channel order, and are 16-bit little-endian unless the settings say otherwise. A frame that cannot be
 * decoded gives silence of its length.
 *
 * DECODER_RESET, DECODER_RESTART, WMA_DECODER_RESET and DECODER_INIT_FRAME_PARSER each forget all input and
 * keep the configuration and the settings: the same frames then give the same samples again.
 */
#ifndef TROVIX_MODULE_AUDIO_DECODER_H
#define TROVIX_MODULE_AUDIO_DECODER_H

#include <trovix/module/asf_demux.h>
#include <trovix/module/decoder.h>

enum audio_decoder_information_code {
    /** What is copied in from now to DECODER_INIT_FRAME_PARSER describes the stream and gives no samples. */
    AUDIO_DECODER_BEGIN_CONFIGURATION = 0x10FFF,
    /**
     * The `audio_stream_layout` that the host has been told. The output keeps to it, whatever later frames
     * hold; without it the first frame decides, and AMR is narrow-band.
     */
    AUDIO_DECODER_SET_STREAM = 0x10FFE,
    /** Six records of AC-3 metadata, which our modules don't serve. */
    DD_DECODER_FIRST_METADATA = 0x20002,
    DD_DECODER_LAST_METADATA = 0x20007,
    WMA_DECODER_RESET = 0x30001,
    /** Answers AAC_DECODES_SBR when the decoder applies spectral band replication. */
    AAC_DECODER_CAPABILITY = 0x30000001
};

enum { AAC_DECODES_SBR = 101 };

/** The status bit beside DECODER_OUTPUT_READY. */
enum { AUDIO_DECODER_FAILED = 0x2 };

#pragma pack(push, 1)

/** The record of DECODER_SET_OUTPUT. It must stay in place: each status step leaves the bytes written in
 * `size`. */
typedef struct audio_output_block {
    uint8_t* buffer;
    uint32_t size;
} audio_output_block;

typedef struct audio_stream_layout {
    uint32_t channels;
    uint32_t sample_rate;
} audio_stream_layout;

enum aac_sbr_mode { AAC_SBR_NONE = 0, AAC_SBR = 1, AAC_SBR_PS = 2 };

/** What DECODER_FRAME_INFO points at: the last frame, as it was coded. */
typedef struct audio_frame_info {
    uint32_t sample_rate;
    uint32_t bit_rate;
    uint32_t channels;
    uint32_t samples;
    uint32_t sbr_mode; /**< `aac_sbr_mode` */
    uint8_t reserved[64];
} audio_frame_info;

/** The record of DECODER_RESET for the WMA module. */
typedef struct audio_wma_format {
    asf_audio_format format;
    uint8_t reserved[3056];
} audio_wma_format;

#define AAC_SETTING_UNCHANGED UINT32_C(0xFFFFFFFF)
enum { AAC_TRANSPORT_LATM = 4 };

enum aac_sample_format {
    AAC_OUTPUT_S8 = 0,
    AAC_OUTPUT_U8 = 1,
    AAC_OUTPUT_S16LE = 2,
    AAC_OUTPUT_S16BE = 3,
    AAC_OUTPUT_S24LE = 4,
    AAC_OUTPUT_S24BE = 5,
    AAC_OUTPUT_FLOAT = 6,
    AAC_OUTPUT_DOUBLE = 7
};

/** The optional record of DECODER_INIT_FRAME_PARSER for AAC. Fill it with 0xFF bytes, then set what is
 * wanted. */
typedef struct aac_decoder_settings {
    uint32_t transport;
    uint8_t reserved_1[60];
    /** 1, 2, 6 or 8. 0 goes back to the stream's, and makes the library deliver no samples until another is
     * set. */
    uint32_t channels;
    uint32_t sample_format; /**< `aac_sample_format` */
    uint32_t decode_sbr;    /**< Our module always does this and the next. */
    uint32_t wave_channel_order;
    uint8_t reserved_2[48];
} aac_decoder_settings;

enum dd_output_mode {
    DD_OUTPUT_DEFAULT = 0,
    DD_OUTPUT_S16 = 1,
    DD_OUTPUT_FLOAT = 2,
    DD_OUTPUT_DOUBLE = 3,
    DD_OUTPUT_S24 = 4,
    DD_OUTPUT_S32 = 5
};

/* The records of DECODER_GET_SETTINGS and DECODER_SET_SETTINGS for AC-3; their sizes tell them apart. */

/** dd_adec */
typedef struct dd_decoder_settings {
    uint8_t output_mode; /**< `dd_output_mode` */
    uint8_t keep_stream_channels;
    uint8_t reserved_1[2];
    uint8_t channels;
    uint8_t reserved_2[440];
} dd_decoder_settings;

/** A ddp_adec without `createDecoderDDP`. */
typedef struct ddp_older_decoder_settings {
    dd_decoder_settings common;
    uint8_t reserved[579];
} ddp_older_decoder_settings;

/** A ddp_adec with `createDecoderDDP`, such as ours. */
typedef struct ddp_decoder_settings {
    uint8_t output_mode; /**< `dd_output_mode` */
    uint8_t reserved_1[8];
    uint8_t channels; /**< 0 for the stream's. */
    uint8_t reserved_2[663];
} ddp_decoder_settings;

#pragma pack(pop)

TROVIX_ASSERT_SIZE(audio_output_block, 12);
TROVIX_ASSERT_SIZE(audio_stream_layout, 8);
TROVIX_ASSERT_SIZE(audio_frame_info, 84);
TROVIX_ASSERT_OFFSET(audio_frame_info, channels, 8);
TROVIX_ASSERT_SIZE(audio_wma_format, 4064);
TROVIX_ASSERT_SIZE(aac_decoder_settings, 128);
TROVIX_ASSERT_OFFSET(aac_decoder_settings, channels, 64);
TROVIX_ASSERT_OFFSET(aac_decoder_settings, wave_channel_order, 76);
TROVIX_ASSERT_SIZE(dd_decoder_settings, 445);
TROVIX_ASSERT_OFFSET(dd_decoder_settings, channels, 4);
TROVIX_ASSERT_SIZE(ddp_older_decoder_settings, 1024);
TROVIX_ASSERT_SIZE(ddp_decoder_settings, 673);
TROVIX_ASSERT_OFFSET(ddp_decoder_settings, channels, 9);

#endif
