/*
 * What all decoder modules share. A decoder is a bufstream: coded bytes go in through `copy`, everything else
 * through `auxinfo`. It is ended with `release`, then `destroy`.
 */
#ifndef TROVIX_MODULE_DECODER_H
#define TROVIX_MODULE_DECODER_H

#include <trovix/bufstream.h>
#include <trovix/callbacks.h>
#include <trovix/frame_desc.h>
#include <trovix/module/version.h>

enum decoder_information_code {
    DECODER_RESET = 0x10000,
    DECODER_SET_OUTPUT = 0x10001,  /**< Starts a pass and names where its output goes. */
    DECODER_SET_OPTIONS = 0x10002, /**< The option word is the value argument. */
    DECODER_STATUS = 0x10003,      /**< Answers status bits instead of 0. */
    DECODER_FRAME_INFO =
        0x10006,                /**< Hands out a pointer to the record of the last picture or audio frame. */
    DECODER_SET_TIME = 0x10008, /**< The `decoder_time` of the bytes that follow. */
    DECODER_RESTART = 0x1000C,  /**< The first call after a seek. */
    DECODER_GET_SETTINGS = 0x10011,
    DECODER_SET_SETTINGS = 0x10012,
    DECODER_INIT_FRAME_PARSER = 0x10202
};

/** The bit of a status word that all decoders share. */
enum { DECODER_OUTPUT_READY = 0x1 };

/*
 * The importer and the container family put the decode-only mark in different words; a decoder hands the
 * whole record back with the picture that it belongs to.
 */
typedef struct decoder_time {
    int64_t time;
    uint32_t first_value;  /**< Importer: the decode-only mark. Container family: the packet's value. */
    uint32_t second_value; /**< Container family: the decode-only mark. */
} decoder_time;

TROVIX_ASSERT_SIZE(decoder_time, 16);

/**
 * The creation entry of every module that makes a bufstream. `callbacks` may be null; it is copied. `option`
 * and `settings` are 0 unless a module says otherwise. Answers null when no decoder can be made.
 */
typedef bufstream* (*create_decoder_fn)(const callback_record* callbacks, uintptr_t option,
                                        const void* settings);

/** `createDecoderProRes` of a module whose major version is 1. */
typedef bufstream* (*create_decoder_v1_fn)(const callback_record* callbacks, uintptr_t option);

/* The DV and Motion JPEG modules decode a whole frame in one call, into planes that follow one another. */

/** Answers 0 when the picture was written. */
typedef int32_t (*mjpg_decompress_fn)(const uint8_t* frame, uint32_t size, uint8_t* plane, int32_t stride,
                                      uint32_t width, uint32_t height, uint32_t options, uint32_t fourcc,
                                      void* reserved, const callback_record* callbacks);

typedef struct dv_dec_struct {
    void* (*DVNewDec)(void);
    void (*DVDoneDec)(void* decoder);
    /** Answers 1 when the picture was written. */
    int32_t (*DVDecompressBuffer)(void* decoder, const uint8_t* frame, uint32_t size, uint8_t* plane,
                                  int32_t stride, uint32_t width, uint32_t height, uint32_t options,
                                  uint32_t fourcc, uint32_t reserved_1, void* reserved_2);
    /** Fills a frame's information record (72 bytes), an extended one (316 bytes) and a word. */
    int32_t (*DVGetInfoEx)(const uint8_t* frame, uint32_t size, void* info, void* extended, uint32_t* word);
} dv_dec_struct;

/* The AVC and HEVC modules keep one thread pool for all decoders of a session. The entries answer 0 for
 * success. */

typedef int32_t (*threadpool_create_fn)(const callback_record* callbacks, uint32_t threads, uint32_t options,
                                        void** pool);
typedef void (*threadpool_destroy_fn)(void* pool, uint32_t argument);

typedef struct avc_session_settings {
    uint8_t reserved_1[784];
    void* threadpool;
    uint8_t reserved_2[104];
} avc_session_settings;

/** The `settings` of `createDecoderAVC`, or null. */
typedef struct avc_decoder_parameters {
    const avc_session_settings* session;
    uint8_t reserved[64];
} avc_decoder_parameters;

/** The `settings` of `createDecoderHEVC`, or null. */
typedef struct hevc_decoder_parameters {
    uint8_t reserved_1[24];
    void* threadpool;
    uint8_t reserved_2[24];
} hevc_decoder_parameters;

TROVIX_ASSERT_SIZE(avc_session_settings, 896);
TROVIX_ASSERT_OFFSET(avc_session_settings, threadpool, 784);
TROVIX_ASSERT_SIZE(avc_decoder_parameters, 72);
TROVIX_ASSERT_SIZE(hevc_decoder_parameters, 56);
TROVIX_ASSERT_OFFSET(hevc_decoder_parameters, threadpool, 24);

typedef struct avc_dec_struct {
    threadpool_create_fn threadpoolCreate;
    threadpool_destroy_fn threadpoolDestroy;
    int32_t (*sessionDefault)(avc_session_settings* settings, uint32_t options);
    create_decoder_fn createDecoderAVC;
} avc_dec_struct;

typedef struct hevc_dec_struct {
    threadpool_create_fn threadpoolCreate;
    threadpool_destroy_fn threadpoolDestroy;
    create_decoder_fn createDecoderHEVC;
} hevc_dec_struct;

#endif
