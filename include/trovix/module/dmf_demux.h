/*
 * The contract of dmf_demux, the demuxer of AVI and Matroska files. It opens files by name only, delivers
 * whole samples and is positioned by time. Its records count time in units of 100 ns, its packets in 27 MHz
 * ticks. Entries answer 0 for success unless stated otherwise.
 */
#ifndef TROVIX_MODULE_DMF_DEMUX_H
#define TROVIX_MODULE_DMF_DEMUX_H

#include <trovix/module/demuxer.h>

enum dmf_file_kind { DMF_FILE_KIND_AVI = 1, DMF_FILE_KIND_MATROSKA = 3 };

#pragma pack(push, 1)

typedef struct dmf_demux_settings {
    uint8_t reserved[64];
} dmf_demux_settings;

typedef struct dmf_file_info {
    int16_t title_count;
    uint64_t file_size;
    uint8_t file_kind; /**< `dmf_file_kind` */
    uint8_t reserved[64];
} dmf_file_info;

/** The sum of the three counts is the number of the title's streams. */
typedef struct dmf_title_info {
    int16_t video_count;
    int16_t audio_count;
    int16_t other_count;
    uint8_t reserved[66];
} dmf_title_info;

typedef struct dmf_stream_info {
    uint8_t reserved_1[6];
    int16_t stream_id;
    uint8_t reserved_2[12];
    int64_t duration;
    stream_format format; /**< In its `video_details` the aspect pair is the display size. */
    uint8_t reserved_3[68];
} dmf_stream_info;

typedef struct dmf_parser_settings {
    uint32_t options;
    uint16_t title_index;
    uint8_t reserved[64];
} dmf_parser_settings;

typedef struct dmf_stream_settings {
    bufstream* output;
    uint16_t stream_index;
    uint8_t elementary_output; /**< Start codes, parameter sets and ADTS headers are put in. */
    uint8_t reserved[64];
} dmf_stream_settings;

typedef struct dmf_seek_record {
    uint32_t parser;
    uint32_t stream_index;
    int64_t target_time; /**< Asked for; for video, answered with the time of the frame found. */
    uint8_t next_key_frame;
    uint8_t previous_key_frame;
    int64_t found_time; /**< Answer: the time of the key frame with which delivery resumes. */
    uint8_t reserved[64];
} dmf_seek_record;

#pragma pack(pop)

TROVIX_ASSERT_SIZE(dmf_demux_settings, 64);
TROVIX_ASSERT_OFFSET(dmf_file_info, file_kind, 10);
TROVIX_ASSERT_SIZE(dmf_title_info, 72);
TROVIX_ASSERT_SIZE(dmf_stream_info, 160);
TROVIX_ASSERT_OFFSET(dmf_stream_info, duration, 20);
TROVIX_ASSERT_OFFSET(dmf_stream_info, format, 28);
TROVIX_ASSERT_SIZE(dmf_parser_settings, 70);
TROVIX_ASSERT_SIZE(dmf_stream_settings, 75);
TROVIX_ASSERT_OFFSET(dmf_seek_record, found_time, 18);

typedef struct dmf_dmux_struct {
    /** `handle` is passed first to the lookup and to every callback that it gives. Null for a failure. */
    void* (*dmfDemuxNew)(trovix_find_callback_fn find_callback, void* handle,
                         const dmf_demux_settings* settings);
    void (*dmfDemuxFree)(void* demuxer);
    int32_t (*dmfDemuxOpen)(void* demuxer, uint32_t options, const char* name);
    int32_t (*dmfDemuxOpenW)(void* demuxer, uint32_t options, const trovix_char16* name);
    void (*dmfDemuxClose)(void* demuxer);
    int32_t (*dmfDemuxGetFileInfo)(void* demuxer, dmf_file_info* info);
    int32_t (*dmfDemuxGetTitleInfo)(void* demuxer, dmf_title_info* info, uint16_t title_index);
    int32_t (*dmfDemuxGetStreamInfo)(void* demuxer, dmf_stream_info* info, uint16_t title_index,
                                     uint16_t stream_index);
    /** The parser's id, 0 for a failure. */
    uint32_t (*dmfDemuxNewParser)(void* demuxer, const dmf_parser_settings* settings);
    void (*dmfDemuxFreeParser)(void* demuxer, uint32_t parser);
    int32_t (*dmfDemuxAddStream)(void* demuxer, uint32_t parser, const dmf_stream_settings* stream);
    /** A `demux_seek_result`. */
    int32_t (*dmfDemuxSeek)(void* demuxer, dmf_seek_record* seek);
    /** Hands the next packet to the output's `copy`; a `demux_seek_result`. */
    int32_t (*dmfDemuxPush)(void* demuxer, uint32_t parser);
    /** Closes the parser's file and keeps its position. */
    int32_t (*dmfDemuxSleepParser)(void* demuxer, uint32_t parser);
    int32_t (*dmfDemuxWakeParser)(void* demuxer, uint32_t parser);
} dmf_dmux_struct;

TROVIX_ASSERT_SIZE(dmf_dmux_struct, 15 * sizeof(void*));

#endif
