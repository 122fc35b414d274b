/*
 * The contract of mxf_demux. It delivers whole essence elements and is positioned by byte (importer family)
 * or by time (container family). Entries answer 0 for success unless stated otherwise.
 */
#ifndef TROVIX_MODULE_MXF_DEMUX_H
#define TROVIX_MODULE_MXF_DEMUX_H

#include <trovix/module/demuxer.h>

enum {
    MXF_FILE_KIND_INDEXED = 5, /**< `file_kind`: every track comes with an index table. */
    MXF_FIRST_VIDEO_ID = 0xE0,
    MXF_FIRST_AUDIO_ID = 0xC0,
    MXF_ORIGIN_IN_EDIT_UNITS = 2, /**< `origin_mode`; with any other, an audio origin counts samples. */
    MXF_POSITION_BY_TIME = 0x902, /**< `mxf_positions.mode` */
    MXF_STREAM_FORMAT_BYTES = 153 /**< What a module may write of an `mxf_stream_format`. */
};

/** Edit units a second by `edit_rate_code`: 0 for code 0, -1 for the codes 10 to 15, which have no rate. */
static const double mxf_edit_rates[] = {
    0, 24000 / 1001.0, 24, 25, 30000 / 1001.0, 30, 50, 60000 / 1001.0, 60, 48, -1, -1, -1, -1, -1, -1};

enum mxf_index_flags {
    MXF_INDEX_RANDOM_ACCESS = 0x80,
    MXF_INDEX_SEQUENCE_HEADER = 0x40,
    MXF_INDEX_P_PICTURE = 0x22,
    MXF_INDEX_B_PICTURE = 0x33
};

#pragma pack(push, 1)

typedef struct mxf_demux_settings {
    uint32_t reserved_1;
    uint32_t use_split_callbacks;
    mpegsplit_read_fn split_read;
    mpegsplit_seek_fn split_seek;
    void* split_handle;
    uint32_t use_file_callbacks; /**< `file_io` when it is set, else the five callbacks. */
    mpegin_open_fn open;
    mpegin_open_w_fn open_w;
    mpegin_seek_fn seek;
    mpegin_read_fn read;
    mpegin_close_fn close;
    void* handle;
    int64_t file_length; /**< With the split callbacks or the five callbacks. */
    uint8_t use_index_table;
    /** 1: the caller reads `sample_count` of the stream formats, and the packets of the whole file. 0: the
     * streams are only described, as a probe needs them: essence that no index table places is not walked to
     * its end, the counts and durations of the file information and the stream formats are 0, the formats
     * have no index entries, the bit rate of such video is that of its first packets, and a parser may reach
     * no more than the first packets of a stream. */
    uint8_t count_samples;
    const tvx_file_io_t* file_io;
    uint8_t reserved_2[58];
} mxf_demux_settings;

typedef struct mxf_file_info {
    int32_t stream_count;
    uint32_t edit_unit_count;
    uint64_t duration; /**< Edit units from the origin on. */
    uint32_t file_kind;
    uint64_t file_size;
    uint8_t reserved_1[21];
    uint8_t origin_mode;
    uint8_t reserved_2[50];
} mxf_file_info;

/** An entry of an index table (SMPTE 377M), one per essence element. */
typedef struct mxf_index_entry {
    int8_t
        temporal_offset; /**< The picture that is shown at this place is stored so many places further on. */
    int8_t key_frame_offset;
    uint8_t flags;            /**< `mxf_index_flags` */
    uint8_t stream_offset[8]; /**< Big-endian; a position for `mxfDemuxSeek`. */
} mxf_index_entry;

typedef struct mxf_stream_format {
    uint32_t stream_id;
    stream_format format;
    uint8_t separate_fields; /**< JPEG 2000: 1 when `sample_count` counts fields. */
    uint8_t reserved_1[4];
    uint64_t duration; /**< Edit units from the origin on. */
    uint32_t index_entry_count;
    uint32_t index_entry_size;
    const mxf_index_entry* index_entries; /**< They live as long as the file is open. */
    int32_t descriptor_size;
    const uint8_t* descriptor;
    uint8_t reserved_2;
    uint8_t edit_rate_code; /**< frame_rate_code of ISO/IEC 13818-2, and 9 for 48; 0 for any other rate. */
    int64_t origin;         /**< What precedes the first presented sample; see `origin_mode`. */
    uint64_t sample_count;  /**< Frames or audio samples from the origin on. */
    uint8_t reserved_3[33];
} mxf_stream_format;

typedef struct mxf_stream_info {
    uint32_t stream_id;
    uint32_t stream_type;
    uint8_t reserved[64];
} mxf_stream_info;

typedef struct mxf_parser_settings {
    uint32_t options;
    uint8_t reserved[65];
} mxf_parser_settings;

typedef struct mxf_stream_settings {
    uint32_t stream_index;
    bufstream* output;
    uint8_t reserved[64];
} mxf_stream_settings;

typedef struct mxf_positions {
    int64_t target_time; /**< Asked for, and answered with the time of the sample found. */
    uint8_t reserved_1[8];
    uint32_t mode;
    int64_t resume_time; /**< Answer: the time of the packet with which delivery resumes. */
    uint8_t reserved_2[16];
    uint8_t next_key_frame;
    uint8_t previous_key_frame;
    uint8_t reserved_3[64];
} mxf_positions;

#pragma pack(pop)

TROVIX_ASSERT_SIZE(mxf_demux_settings, 160);
TROVIX_ASSERT_OFFSET(mxf_demux_settings, use_file_callbacks, 32);
TROVIX_ASSERT_OFFSET(mxf_demux_settings, file_length, 84);
TROVIX_ASSERT_OFFSET(mxf_demux_settings, file_io, 94);
TROVIX_ASSERT_OFFSET(mxf_file_info, file_size, 20);
TROVIX_ASSERT_OFFSET(mxf_file_info, origin_mode, 49);
TROVIX_ASSERT_SIZE(mxf_index_entry, 11);
TROVIX_ASSERT_SIZE(mxf_stream_format, 160);
TROVIX_ASSERT_OFFSET(mxf_stream_format, duration, 73);
TROVIX_ASSERT_OFFSET(mxf_stream_format, index_entries, 89);
TROVIX_ASSERT_OFFSET(mxf_stream_format, descriptor_size, 97);
TROVIX_ASSERT_OFFSET(mxf_stream_format, edit_rate_code, 110);
TROVIX_ASSERT_OFFSET(mxf_stream_format, sample_count, 119);
TROVIX_ASSERT_SIZE(mxf_parser_settings, 69);
TROVIX_ASSERT_SIZE(mxf_stream_settings, 76);
TROVIX_ASSERT_SIZE(mxf_positions, 110);
TROVIX_ASSERT_OFFSET(mxf_positions, resume_time, 20);
TROVIX_ASSERT_OFFSET(mxf_positions, next_key_frame, 44);

/** Null for a failure. */
typedef void* (*mxf_new_fn)(const callback_record* callbacks, const void* hooks,
                            const mxf_demux_settings* settings);
typedef int32_t (*mxf_open_fn)(void* demuxer, uint32_t options, const char* name);
typedef int32_t (*mxf_open_w_fn)(void* demuxer, uint32_t options, const trovix_char16* name);
typedef int32_t (*mxf_stream_format_fn)(void* demuxer, mxf_stream_format* format, uint32_t stream_index);
/** The parser's id, 0 for a failure. */
typedef uint32_t (*mxf_new_parser_fn)(void* demuxer, const mxf_parser_settings* settings);
typedef int32_t (*mxf_stream_fn)(void* demuxer, uint32_t parser, const mxf_stream_settings* stream);
typedef int32_t (*mxf_parser_fn)(void* demuxer, uint32_t parser);
typedef int32_t (*mxf_parser_value_fn)(void* demuxer, uint32_t parser, int64_t value);
typedef int32_t (*mxf_split_handle_fn)(void* demuxer, uint32_t parser, void* io_handle);

/** The entries that the importer family uses. */
typedef struct mpegin_mxf_dmux_struct {
    mxf_new_fn mxfDemuxNew;
    void (*mxfDemuxFree)(void* demuxer);
    mxf_open_fn mxfDemuxOpen;
    mxf_open_w_fn mxfDemuxOpenW;
    void (*mxfDemuxClose)(void* demuxer);
    int32_t (*mxfDemuxGetFileInfo)(void* demuxer, mxf_file_info* info);
    int32_t (*mxfDemuxGetStreamInfo)(void* demuxer, mxf_stream_info* info, uint32_t stream_index);
    mxf_stream_format_fn mxfDemuxGetStreamFormat;
    mxf_new_parser_fn mxfDemuxNewParser;
    void (*mxfDemuxFreeParser)(void* demuxer, uint32_t parser);
    mxf_stream_fn mxfDemuxAddStream;
    mxf_stream_fn mxfDemuxRemoveStream;
    /** To the first packet at or after a byte position; a `demux_seek_result`. */
    mxf_parser_value_fn mxfDemuxSeek;
    /** Hands the next packet to the output's `copy`; a `demux_seek_result`. */
    mxf_parser_fn mxfDemuxPush;
    mxf_parser_fn mxfDemuxWakeParser;
    /** Closes the parser's file and keeps its position. */
    mxf_parser_fn mxfDemuxSleepParser;
    mxf_parser_value_fn mxfDemuxUpdateFilesize;
    mxf_split_handle_fn mxfDemuxSetFirstSplitRead;
} mpegin_mxf_dmux_struct;

/** The entries that the container family uses. */
typedef struct mxf_dmux_struct {
    mxf_new_fn mxfDemuxNew;
    void (*mxfDemuxFree)(void* demuxer);
    mxf_open_fn mxfDemuxOpen;
    mxf_open_w_fn mxfDemuxOpenW;
    void (*mxfDemuxClose)(void* demuxer);
    int32_t (*mxfDemuxGetFileInfo)(void* demuxer, mxf_file_info* info);
    mxf_stream_format_fn mxfDemuxGetStreamFormat;
    mxf_new_parser_fn mxfDemuxNewParser;
    void (*mxfDemuxFreeParser)(void* demuxer, uint32_t parser);
    mxf_stream_fn mxfDemuxAddStream;
    mxf_stream_fn mxfDemuxRemoveStream;
    /** A `demux_seek_result`. */
    int32_t (*mxfDemuxSetPositions)(void* demuxer, uint32_t parser, mxf_positions* positions);
    mxf_parser_fn mxfDemuxPush;
    mxf_parser_fn mxfDemuxWakeParser;
    mxf_parser_fn mxfDemuxSleepParser;
    mxf_parser_value_fn mxfDemuxUpdateFilesize;
    mxf_split_handle_fn mxfDemuxSetFirstSplitRead;
} mxf_dmux_struct;

TROVIX_ASSERT_SIZE(mpegin_mxf_dmux_struct, 18 * sizeof(void*));
TROVIX_ASSERT_SIZE(mxf_dmux_struct, 17 * sizeof(void*));

#endif
