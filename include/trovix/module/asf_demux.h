/*
 * The contract of asf_demux, the demuxer of ASF and WMV files. It delivers whole media objects and is
 * positioned by time, in units of 100 ns; its packets carry 27 MHz ticks. Entries answer 0 for success unless
 * stated otherwise.
 */
#ifndef TROVIX_MODULE_ASF_DEMUX_H
#define TROVIX_MODULE_ASF_DEMUX_H

#include <trovix/module/demuxer.h>

#pragma pack(push, 1)

typedef struct asf_demux_settings {
    uint32_t use_file_callbacks; /**< `file_io` when it is set, else the five callbacks. */
    uint32_t reserved_1;
    mpegin_open_fn open;
    mpegin_open_w_fn open_w;
    mpegin_seek_fn seek;
    mpegin_read_fn read;
    mpegin_close_fn close;
    void* handle;
    int64_t file_length; /**< With the five callbacks. */
    const tvx_file_io_t* file_io;
    uint8_t reserved_2[32];
} asf_demux_settings;

/** The wave format of an audio stream. It is a WMA stream's extra data, and configures its decoder. */
typedef struct asf_audio_format {
    uint16_t format_tag;
    uint16_t channels;
    uint32_t sample_rate;
    uint32_t bytes_per_second;
    uint16_t block_align;
    uint16_t bits_per_sample;
    uint16_t codec_data_size;
    uint8_t codec_data[990];
} asf_audio_format;

typedef struct asf_stream_record {
    uint8_t reserved_1[8];
    uint32_t stream_number;
    asf_audio_format audio;
    uint8_t reserved_2[3056];
    uint8_t descriptor[1024]; /**< The codec's own data, as the stream's properties hold it. */
    int32_t descriptor_size;
    stream_format format;
    int64_t duration; /**< Milliseconds. */
    uint8_t reserved_3[8];
} asf_stream_record;

typedef struct asf_title_record {
    uint32_t stream_count;
    uint8_t reserved_1[12];
    const asf_stream_record* const* streams;
    uint8_t reserved_2[56];
    double duration; /**< Seconds. */
} asf_title_record;

/** The records that it points to live as long as the file is open. */
typedef struct asf_file_info {
    int32_t title_count;
    uint8_t reserved_1[4];
    const asf_title_record* const* titles;
    uint64_t file_size;
    uint8_t reserved_2[56];
    uint32_t frame_count; /**< Of the video; 0 when it is not known. */
    uint8_t reserved_3[4];
} asf_file_info;

typedef struct asf_parser_settings {
    uint8_t whole_objects;
    uint8_t reserved[71];
} asf_parser_settings;

typedef struct asf_stream_settings {
    bufstream* output;
    uint8_t reserved_1[4];
    uint32_t title_index;
    uint32_t stream_number;
    uint32_t elementary_output; /**< Start codes and sequence headers are put in. */
    uint8_t reserved_2[64];
} asf_stream_settings;

#pragma pack(pop)

TROVIX_ASSERT_SIZE(asf_demux_settings, 104);
TROVIX_ASSERT_OFFSET(asf_demux_settings, file_length, 56);
TROVIX_ASSERT_OFFSET(asf_demux_settings, file_io, 64);
TROVIX_ASSERT_SIZE(asf_audio_format, 1008);
TROVIX_ASSERT_SIZE(asf_stream_record, 5184);
TROVIX_ASSERT_OFFSET(asf_stream_record, audio, 12);
TROVIX_ASSERT_OFFSET(asf_stream_record, descriptor, 4076);
TROVIX_ASSERT_OFFSET(asf_stream_record, format, 5104);
TROVIX_ASSERT_OFFSET(asf_stream_record, duration, 5168);
TROVIX_ASSERT_SIZE(asf_title_record, 88);
TROVIX_ASSERT_OFFSET(asf_title_record, streams, 16);
TROVIX_ASSERT_SIZE(asf_file_info, 88);
TROVIX_ASSERT_OFFSET(asf_file_info, frame_count, 80);
TROVIX_ASSERT_SIZE(asf_parser_settings, 72);
TROVIX_ASSERT_SIZE(asf_stream_settings, 88);
TROVIX_ASSERT_OFFSET(asf_stream_settings, stream_number, 16);

/** The importer family does without `asfDemuxGetFrameCount`. */
typedef struct asf_dmux_struct {
    /** Null for a failure. */
    void* (*asfDemuxNewEx)(const callback_record* callbacks, const asf_demux_settings* settings);
    void (*asfDemuxFree)(void* demuxer);
    int32_t (*asfDemuxOpen)(void* demuxer, uint32_t options, const char* name);
    int32_t (*asfDemuxOpenW)(void* demuxer, uint32_t options, const trovix_char16* name);
    void (*asfDemuxClose)(void* demuxer);
    int32_t (*asfDemuxGetFileInfo)(void* demuxer, asf_file_info* info);
    /** The parser's id, 0 for a failure. */
    uint32_t (*asfDemuxNewParser)(void* demuxer, const asf_parser_settings* settings);
    void (*asfDemuxFreeParser)(void* demuxer, uint32_t parser);
    int32_t (*asfDemuxAddStream)(void* demuxer, uint32_t parser, const asf_stream_settings* stream);
    /**
     * To the object that is presented at `*time`, a key frame or not, whose own time is written back; a
     * `demux_seek_result`.
     */
    int32_t (*asfDemuxSeek)(void* demuxer, uint32_t parser, int64_t* time);
    /** Hands the next packet to the output's `copy`; a `demux_seek_result`. */
    int32_t (*asfDemuxPush)(void* demuxer, uint32_t parser);
    /** Drops the packet that the parser holds. */
    int32_t (*asfDemuxFlush)(void* demuxer, uint32_t parser);
    /** Closes the parser's file and keeps its position. */
    int32_t (*asfDemuxSleepParser)(void* demuxer, uint32_t parser);
    int32_t (*asfDemuxWakeParser)(void* demuxer, uint32_t parser);
    /** Fills `frame_count`. */
    int32_t (*asfDemuxGetFrameCount)(void* demuxer, asf_file_info* info);
} asf_dmux_struct;

TROVIX_ASSERT_SIZE(asf_dmux_struct, 15 * sizeof(void*));

#endif
