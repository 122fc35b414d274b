/*
 * The contract of mp4_demux, the demuxer of MP4 and MOV files. It delivers whole samples and is positioned
 * by sample number or by time. Entries answer 0 for success unless stated otherwise. Different parsers of one
 * demuxer may be used from different threads as long as the calls do not overlap.
 */
#ifndef TROVIX_MODULE_MP4_DEMUX_H
#define TROVIX_MODULE_MP4_DEMUX_H

#include <trovix/module/demuxer.h>

enum {
    MP4_OPEN_REFUSED = 24,          /**< Answer of the open entries: the file has no usable movie box. */
    MP4_PARAMETER_EDIT_LISTS = 513, /**< A uint32_t: 1 applies edit lists, 0 ignores them. Set before open. */
    MP4_MINIMUM_BUFFER_COUNT = 5
};

enum mp4_file_kind { MP4_FILE_KIND_ISO = 7 };

#pragma pack(push, 1)

typedef struct mp4dmux_settings {
    uint32_t use_split_callbacks;
    mpegsplit_read_fn split_read;
    mpegsplit_seek_fn split_seek;
    void* split_handle;
    uint32_t use_file_callbacks; /**< `file_io` when it is set, else the five callbacks. */
    mpegin_open_fn open;
    mpegin_seek_fn seek;
    mpegin_read_fn read;
    mpegin_close_fn close;
    mpegin_open_w_fn open_w;
    const tvx_file_io_t* file_io;
    void* handle;
    int64_t file_length; /**< With the split callbacks or the five callbacks. */
    uint8_t reserved_1;
    uint32_t reserved_2;
    uint32_t buffer_count; /**< A hint, at least MP4_MINIMUM_BUFFER_COUNT. */
    uint32_t reserved_3;
    uint8_t reserved_4[47];
} mp4dmux_settings;

typedef struct mp4_file_info {
    int32_t stream_count;
    double duration; /**< Seconds. */
    uint32_t file_kind;
    uint64_t file_size;
    uint8_t reserved[76];
} mp4_file_info;

typedef struct mp4_stream_format {
    uint32_t track_id;
    stream_format format;
    int32_t descriptor_size;
    const uint8_t* descriptor; /**< The configuration as the sample description holds it. */
    uint64_t sample_count;     /**< Video: the frames that are shown. Otherwise: container samples. */
    uint8_t reserved_1[4];
    double duration; /**< Seconds. */
    uint8_t reserved_2[12];
    uint32_t width;
    uint32_t height;
    int64_t start_time;
    uint8_t reserved_3[40];
} mp4_stream_format;

typedef struct mp4_parser_settings {
    uint32_t options;
    uint8_t annex_b_output;        /**< AVC and HEVC with start codes instead of lengths. */
    uint8_t insert_parameter_sets; /**< Before every key frame. */
    uint8_t adts_output;           /**< AAC with an ADTS header before every frame. */
    uint8_t display_order_numbers; /**< Sample numbers count in display order. */
    uint8_t reserved[65];
} mp4_parser_settings;

typedef struct mp4_stream_settings {
    uint32_t stream_index;
    bufstream* output;
    uint8_t reserved[64];
} mp4_stream_settings;

/**
 * Delivery resumes at the key frame from which the target can be decoded. Display indexes count shown frames
 * only; reading indexes count every sample.
 */
typedef struct mp4_seek_record {
    uint32_t parser;
    uint32_t stream_index;
    int64_t sample; /**< The target, unless `seconds` is above 0. */
    int32_t key_display_index;
    int32_t key_reading_index;
    int64_t key_time;
    int32_t target_display_index;
    int32_t target_reading_index;
    int64_t target_time;
    uint8_t flags; /**< The module's own; 0. */
    uint8_t next_key_frame;
    uint8_t previous_key_frame;
    double seconds;
    uint8_t reserved[53];
} mp4_seek_record;

typedef struct mp4_sample_map_entry {
    int64_t time;
    uint64_t duration; /**< 27 MHz ticks. */
    uint8_t reserved[22];
} mp4_sample_map_entry;

#pragma pack(pop)

TROVIX_ASSERT_SIZE(mp4dmux_settings, 156);
TROVIX_ASSERT_OFFSET(mp4dmux_settings, use_file_callbacks, 28);
TROVIX_ASSERT_OFFSET(mp4dmux_settings, file_io, 72);
TROVIX_ASSERT_OFFSET(mp4dmux_settings, file_length, 88);
TROVIX_ASSERT_OFFSET(mp4dmux_settings, buffer_count, 101);
TROVIX_ASSERT_SIZE(mp4_file_info, 100);
TROVIX_ASSERT_OFFSET(mp4_file_info, file_size, 16);
TROVIX_ASSERT_SIZE(mp4_stream_format, 168);
TROVIX_ASSERT_OFFSET(mp4_stream_format, descriptor_size, 68);
TROVIX_ASSERT_OFFSET(mp4_stream_format, sample_count, 80);
TROVIX_ASSERT_OFFSET(mp4_stream_format, duration, 92);
TROVIX_ASSERT_OFFSET(mp4_stream_format, width, 112);
TROVIX_ASSERT_OFFSET(mp4_stream_format, start_time, 120);
TROVIX_ASSERT_SIZE(mp4_parser_settings, 73);
TROVIX_ASSERT_SIZE(mp4_stream_settings, 76);
TROVIX_ASSERT_SIZE(mp4_seek_record, 112);
TROVIX_ASSERT_OFFSET(mp4_seek_record, key_time, 24);
TROVIX_ASSERT_OFFSET(mp4_seek_record, target_time, 40);
TROVIX_ASSERT_OFFSET(mp4_seek_record, seconds, 51);
TROVIX_ASSERT_SIZE(mp4_sample_map_entry, 38);
TROVIX_ASSERT_OFFSET(mp4_sample_map_entry, duration, 8);

/** The extension API_EXT_SET_PARAMETER; answers 1 for a failure. */
typedef int32_t (*mp4_set_parameter_fn)(void* demuxer, uint32_t id, const void* value);

/** The container family needs the first MP4_DEMUX_CONTAINER_ENTRIES only. */
typedef struct mp4_dmux_struct {
    /** Null for a failure. */
    void* (*mp4DemuxNew)(const callback_record* callbacks, const void* hooks,
                         const mp4dmux_settings* settings);
    void (*mp4DemuxFree)(void* demuxer);
    int32_t (*mp4DemuxOpen)(void* demuxer, uint32_t options, const char* name);
    int32_t (*mp4DemuxOpenW)(void* demuxer, uint32_t options, const trovix_char16* name);
    void (*mp4DemuxClose)(void* demuxer);
    int32_t (*mp4DemuxGetFileInfo)(void* demuxer, mp4_file_info* info);
    int32_t (*mp4DemuxGetStreamFormat)(void* demuxer, mp4_stream_format* format, uint32_t stream_index);
    /** The parser's id, 0 for a failure. */
    uint32_t (*mp4DemuxNewParser)(void* demuxer, const mp4_parser_settings* settings);
    void (*mp4DemuxFreeParser)(void* demuxer, uint32_t parser);
    int32_t (*mp4DemuxAddStream)(void* demuxer, uint32_t parser, const mp4_stream_settings* stream);
    int32_t (*mp4DemuxRemoveStream)(void* demuxer, uint32_t parser, const mp4_stream_settings* stream);
    /** A `demux_seek_result`. */
    int32_t (*mp4DemuxSeek)(void* demuxer, mp4_seek_record* seek);
    /** Hands the next packet to the output's `copy`; a `demux_seek_result`. */
    int32_t (*mp4DemuxPush)(void* demuxer, uint32_t parser);
    int32_t (*mp4DemuxWakeParser)(void* demuxer, uint32_t parser);
    /** Closes the parser's file and keeps its position. */
    int32_t (*mp4DemuxSleepParser)(void* demuxer, uint32_t parser);
    api_ext_getter_fn mp4DemuxGetAPIExt;
    int32_t (*mp4DemuxUpdateFilesize)(void* demuxer, uint32_t parser, int64_t size);
    int32_t (*mp4DemuxSetFirstSplitRead)(void* demuxer, uint32_t parser, void* io_handle);
    /** Answers as a seek would, without moving the parser. */
    int32_t (*mp4DemuxGetSampleInfo)(void* demuxer, mp4_seek_record* sample);
    /** Without `entries`, answers their count; with them, fills at most `*count`. */
    int32_t (*mp4DemuxGetSampleMap)(void* demuxer, uint32_t parser, uint32_t stream_index, uint64_t* count,
                                    mp4_sample_map_entry* entries);
} mp4_dmux_struct;

enum { MP4_DEMUX_CONTAINER_ENTRIES = 18 };

TROVIX_ASSERT_SIZE(mp4_dmux_struct, 20 * sizeof(void*));

#endif
