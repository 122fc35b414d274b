/*
 * The contract of mp2_demux: MPEG-1 system streams, MPEG-2 program and transport streams, DVDs and elementary
 * streams. `mpegDemux*` serves the importer with the packets of the file; `mp2Demux*` serves the container
 * family with whole access units. Unless said otherwise an entry answers 0, or 1 for a failure.
 *
 * A parser reads one stream through a file handle and a buffer of its own. Different parsers of one instance
 * may be created, used and freed by different threads; one parser is for one thread at a time.
 *
 * Times are PTS x 300. A PTS that has wrapped at 33 bits since the start of the file counts on, wherever the
 * parser came from. The cells of a DVD title are joined into one time line.
 */
#ifndef TROVIX_MODULE_MP2_DEMUX_H
#define TROVIX_MODULE_MP2_DEMUX_H

#include <trovix/module/demuxer.h>

typedef struct mpeg_demuxer mpeg_demuxer;

enum mpeg_file_kind {
    MPEG_FILE_ELEMENTARY = 0,
    MPEG_FILE_SYSTEM = 1,  /**< ISO/IEC 11172-1 */
    MPEG_FILE_PROGRAM = 2, /**< Also DVD material. */
    MPEG_FILE_TRANSPORT = 3,
    MP2_FILE_ELEMENTARY = 4 /**< What mp2DemuxGetFileInfo says in place of MPEG_FILE_ELEMENTARY. */
};

enum mpeg_file_flags { MPEG_FILE_HAS_TIMESTAMPS = 0x1 };

enum mpeg_stream_kind {
    MPEG_KIND_VIDEO = 1,      /**< MPEG-1/2, MPEG-4 Part 2, AVC, VC-1: see the ISO stream type. */
    MPEG_KIND_MPEG_AUDIO = 2, /**< Also AAC: see the ISO stream type. */
    MPEG_KIND_AC3 = 3,
    MPEG_KIND_DVD_LPCM = 4,
    MPEG_KIND_AES3 = 5, /**< SMPTE 302M */
    MPEG_KIND_DTS = 6,
    MPEG_KIND_SDDS = 7,
    MPEG_KIND_SUBPICTURE = 8,
    MPEG_KIND_HDMV_LPCM = 9,
    MPEG_KIND_DVD_PCI = 10,
    MPEG_KIND_DVD_DSI = 11,
    MPEG_KIND_EAC3 = 12,
    MPEG_KIND_SUBTITLE = 13, /**< Teletext, DVB and HDMV subtitles. */
    MPEG_KIND_PRIVATE = 14,
    MPEG_KIND_HEVC = 15
};

/** ISO/IEC 13818-1, table 2-34. The module goes by content, so a file without a map has them too. */
enum iso_stream_type {
    ISO_STREAM_MPEG1_VIDEO = 0x01,
    ISO_STREAM_MPEG2_VIDEO = 0x02,
    ISO_STREAM_MPEG1_AUDIO = 0x03,
    ISO_STREAM_MPEG2_AUDIO = 0x04,
    ISO_STREAM_PRIVATE_PES = 0x06,
    ISO_STREAM_AAC_ADTS = 0x0F,
    ISO_STREAM_MPEG4_VIDEO = 0x10,
    ISO_STREAM_AAC_LATM = 0x11,
    ISO_STREAM_AVC = 0x1B,
    ISO_STREAM_MVC_VIEW = 0x20,
    ISO_STREAM_HEVC = 0x24,
    ISO_STREAM_VC1 = 0xEA
};

/** The navigation packets of a DVD, without their sub-stream id. */
enum { DVD_PCI_BYTES = 979, DVD_DSI_BYTES = 1017 };

/** The block before every syncframe of an elementary AC-3 stream that has them (`frame_prefix_bytes`). */
enum { AC3_FRAME_PREFIX_BYTES = 16 };

/** Gets a navigation packet, never more than DVD_PCI_BYTES or DVD_DSI_BYTES, when the parser passes it. */
typedef void (*mpeg_navigation_fn)(void* context, const uint8_t* bytes, uint32_t count);

#pragma pack(push, 1)

/* Records of both families */

typedef struct mpeg_program_info {
    uint32_t program_number; /**< 1 outside transport streams; a DVD title's number. */
    uint32_t map_pid;
    uint32_t clock_pid;
    int32_t stream_count;
    uint16_t reserved_1;
    int32_t descriptors_size;
    const uint8_t* descriptors; /**< Of the program map, its registration descriptor first. */
    uint8_t reserved_2[82];
} mpeg_program_info;

/** One access unit, in the order of the file. */
typedef struct mpeg_index_entry {
    int64_t packet_position; /**< Of the packet in which it begins. */
    int64_t time;
    uint32_t payload_offset; /**< Where it begins in that packet's payload. */
    uint32_t size;
    uint32_t duration;
    uint32_t flags; /**< PACKET_KEY_FRAME or 0. */
} mpeg_index_entry;

/*
 * The importer's side. What DEMUX_NEXT_PACKET gives:
 *
 * Program and transport streams: the payload of one PES packet, never empty, put together from its transport
 * packets, with PACKET_START, `unit_size` = the payload's size and `time` = its PTS or -1.
 * - `packet_position` is the first byte of the transport packet that holds the PES header; in a program
 * stream that of the pack header if the packet is the first of its pack, else that of the packet. A seek
 * there gives the same chunk first; a seek to any other byte gives the first chunk whose position lies after
 * it.
 * - `byte_position` is that of the first payload byte. In a transport stream, `byte_position` + n is
 * therefore a lower bound for byte n, and always below the position of the next chunk.
 * - A packet of many megabytes, or one whose rest was not yet written, comes as several chunks. The later
 * ones have no flags and no time, and the `packet_position` of the first.
 * - Private headers are not part of the payload or `unit_size`. They are in `header`, with
 *   PACKET_HEADER_DELIVERED:
 *     AC-3, DTS, SDDS in a program stream  4 bytes: sub-stream id, frame count, first unit pointer (16 bits);
 *                                          with PACKET_SUB_STREAM_HEADER
 *     DVD LPCM                             7 bytes: the same, then the three audio bytes; the same flag
 *     AES3 (SMPTE 302M), HDMV LPCM         their 4-byte header
 *     subpicture                           1 byte: the sub-stream id
 * - A subpicture chunk is one whole subpicture unit, joined from its packets; DEMUX_SAMPLE_TIMING says from
 *   when to when it is shown.
 * - With a stop position, a packet that begins beyond it is reported as the end.
 *
 * Elementary streams: blocks of the file from exactly the byte sought (but not before `first_position`), with
 * PACKET_START, no time and `packet_position` = `byte_position`. ID3 and APE tags are left out.
 *
 * DVD titles (opened through an .ifo file): positions count through the title set's .vob files as if they
 * were one, and only the cells of the chosen title and angle are read.
 */

typedef struct mpeg_demux_settings {
    uint32_t dvd_menu;  /**< Non-zero: the menus of the information file, not its titles. */
    uint32_t dvd_title; /**< From 1; one that the file doesn't have stands for 1. */
    uint32_t dvd_language_unit;
    uint32_t dvd_angle;
    uint32_t search_mebibytes; /**< How far the open looks for streams at most; 0 for the default. */
    uint32_t host_setting;     /**< Not read by our module. */
    uint32_t use_split_io;
    mpegsplit_read_fn split_read;
    mpegsplit_seek_fn split_seek;
    void* split_handle;
    uint32_t use_host_io;
    mpegin_open_fn open;
    mpegin_open_w_fn open_w;
    mpegin_seek_fn seek;
    mpegin_read_fn read;
    mpegin_close_fn close;
    void* handle;
    int64_t file_length; /**< With either kind of callbacks. */
    uint8_t reserved[64];
} mpeg_demux_settings;

typedef struct mpeg_file_info {
    int32_t program_count;
    uint32_t file_kind; /**< `mpeg_file_kind` */
    uint32_t dvd_title_count;
    uint32_t dvd_angle_count;
    uint64_t file_size;
    uint8_t reserved_1[28];
    uint32_t transport_packet_size; /**< 188, 192 or 204; 0 for other files. */
    uint32_t flags;                 /**< `mpeg_file_flags` */
    uint64_t first_position;        /**< The first byte of the media data. */
    uint64_t last_position;         /**< One past its last byte. */
    uint8_t reserved_2[64];
} mpeg_file_info;

typedef struct mpeg_stream_info {
    uint32_t iso_stream_type;
    uint32_t kind; /**< `mpeg_stream_kind` */
    /** Outside transport streams the stream id, or for a sub-stream 256 x the stream id + the sub-stream id.
     */
    uint32_t pid;
    uint8_t stream_id;
    uint8_t sub_stream_id;
    /**
     * An elementary AC-3 stream whose every syncframe comes after a block of this many bytes
     * (AC3_FRAME_PREFIX_BYTES), which is none of the audio: the first frame begins there, and each next one
     * that far past the end of the one before. 0 for every other stream.
     */
    uint8_t frame_prefix_bytes;
    uint8_t reserved_1[11];
    uint8_t scrambled;
    uint8_t without_data; /**< The program map lists it, but the open met none of its packets. */
    uint8_t reserved_2[64];
} mpeg_stream_info;

typedef struct mpeg_parser_settings {
    uint32_t options; /**< Not read by our module. */
    mpeg_navigation_fn copy_pci;
    mpeg_navigation_fn copy_dsi;
    void* navigation_context;
    uint8_t option_byte; /**< Not read by our module. */
    uint8_t reserved[63];
} mpeg_parser_settings;

typedef struct mpeg_stream_settings {
    uint32_t stream_id;
    uint32_t pid; /**< As `mpeg_stream_info` gives it; it alone names the stream. */
    bufstream* packets;
    uint8_t reserved[64];
} mpeg_stream_settings;

/*
 * The container family's side. DEMUX_NEXT_PACKET gives one whole access unit in the order of the file, with
 * PACKET_START and PACKET_END, PACKET_KEY_FRAME where decoding can begin, and always a presentation time
 * (worked out where the file has none; an elementary stream starts at 0). DEMUX_SAMPLE_TIMING gives its
 * duration. Times never jump back: what follows such a jump in the file is moved to follow on.
 * - Video: one frame (both fields of a pair), with the headers before it, as it stands in the stream.
 * - Compressed audio: one frame with its header, and the dependent frames or extensions that belong to it.
 * - DVD LPCM, HDMV LPCM, AES3: one PES payload as it is coded. Its first `header_size` bytes are the audio
 * header (3 for DVD LPCM, else 4), which `header` repeats. The next `extra` bytes complete a group of samples
 * that the packet before began (DVD LPCM only): after a seek they are to be dropped, and the resume time is
 * that of the sample behind them.
 * - Subpictures: one unit. Other streams: one PES payload.
 * Each title of a DVD information file is a program.
 */

typedef struct mp2_demux_hooks {
    int (*prompt_index_mode)(void* app); /**< Not called by our module, which always indexes. */
    int (*yield)(void* app);             /**< Called now and then while indexing; may be null. */
    uint8_t reserved[136];
} mp2_demux_hooks;

/** The `host_*` fields are the host's open settings; our module does not read them. */
typedef struct mp2_demux_settings {
    uint32_t host_word;
    uint8_t reserved_1[4];
    uint32_t use_host_io;
    uint8_t reserved_2[57];
    uint8_t quick_open; /**< No durations or counts: the file is indexed only as far as reading needs. */
    uint8_t host_flag_8;
    uint8_t reserved_3;
    uint8_t host_byte_1;
    uint8_t host_flag_4;
    uint8_t host_byte_2;
    uint32_t host_flag_10;
    uint8_t reserved_4[12];
    const tvx_file_io_t* io; /**< Copied. */
    uint64_t host_value;
    uint8_t host_flag_80;
    uint8_t reserved_5[55];
} mp2_demux_settings;

typedef struct mp2_file_info {
    int32_t program_count;
    uint32_t file_kind; /**< `mpeg_file_kind` */
    uint64_t file_size;
    uint8_t reserved[64];
} mp2_file_info;

typedef struct mp2_stream_format {
    uint8_t iso_stream_type;
    uint32_t pid;
    uint8_t stream_id;
    uint8_t sub_stream_id;
    int32_t descriptors_size;
    const uint8_t* descriptors; /**< Of the stream's entry in the program map. */
    uint8_t scrambled;
    uint8_t without_data;
    /** With details. The extra data is the start of the first key unit: its parameter sets, or its header. */
    stream_format format;
    int64_t start_time; /**< Of the first frame that can be shown, or of the first sample. */
    uint64_t duration;  /**< From there to the end of the last one. */
    uint8_t count_by_reading;
    uint32_t view_count;
    uint8_t reserved[59];
} mp2_stream_format;

typedef struct mp2_parser_settings {
    uint32_t options; /**< Not read by our module. */
    uint8_t reserved_1[25];
    uint8_t pull_packets; /**< 1 */
    uint8_t reserved_2[64];
} mp2_parser_settings;

typedef struct mp2_stream_settings {
    uint32_t program_index;
    uint32_t stream_index;
    bufstream* packets;
    uint8_t whole_units; /**< 1 */
    uint8_t host_flag_4; /**< This and `host_flag_8` are not read by our module. */
    uint8_t reserved_1;
    uint8_t host_flag_8;
    uint8_t reserved_2[60];
} mp2_stream_settings;

/**
 * Video resumes at the key frame from which the frame shown at the target can be decoded. Audio resumes some
 * frames early, for the decoder to settle: (target - resume time) / ticks per sample, truncated, is exactly
 * the number of decoded samples before the target. A subtitle stream resumes at the last unit that is not
 * after the target. A target at or before the start resumes at the stream's first unit; one beyond the end
 * succeeds too.
 */
typedef struct mp2_seek_request {
    uint32_t parser;
    uint32_t program_index;
    uint32_t stream_index;
    int64_t target; /**< In; out: not before the start, and with a key-frame byte that key frame's time. */
    int64_t resume_time;        /**< Out */
    uint8_t next_key_frame;     /**< The first one at or after the target; fails when there is none. */
    uint8_t previous_key_frame; /**< The last one at or before the target. */
    uint8_t host_byte_1;        /**< This and the next are not read by our module. */
    uint8_t host_byte_2;
    uint8_t reserved[63];
} mp2_seek_request;

#pragma pack(pop)

TROVIX_ASSERT_SIZE(mpeg_program_info, 112);
TROVIX_ASSERT_OFFSET(mpeg_program_info, stream_count, 12);
TROVIX_ASSERT_OFFSET(mpeg_program_info, descriptors, 22);
TROVIX_ASSERT_SIZE(mpeg_index_entry, 32);
TROVIX_ASSERT_SIZE(mpeg_demux_settings, 176);
TROVIX_ASSERT_OFFSET(mpeg_demux_settings, split_read, 28);
TROVIX_ASSERT_OFFSET(mpeg_demux_settings, use_host_io, 52);
TROVIX_ASSERT_OFFSET(mpeg_demux_settings, file_length, 104);
TROVIX_ASSERT_OFFSET(mpeg_file_info, file_size, 16);
TROVIX_ASSERT_OFFSET(mpeg_file_info, transport_packet_size, 52);
TROVIX_ASSERT_OFFSET(mpeg_file_info, last_position, 68);
TROVIX_ASSERT_OFFSET(mpeg_stream_info, stream_id, 12);
TROVIX_ASSERT_OFFSET(mpeg_stream_info, frame_prefix_bytes, 14);
TROVIX_ASSERT_OFFSET(mpeg_stream_info, scrambled, 26);
TROVIX_ASSERT_SIZE(mpeg_parser_settings, 92);
TROVIX_ASSERT_OFFSET(mpeg_parser_settings, option_byte, 28);
TROVIX_ASSERT_SIZE(mpeg_stream_settings, 80);
TROVIX_ASSERT_SIZE(mp2_demux_hooks, 152);
TROVIX_ASSERT_SIZE(mp2_demux_settings, 163);
TROVIX_ASSERT_OFFSET(mp2_demux_settings, quick_open, 69);
TROVIX_ASSERT_OFFSET(mp2_demux_settings, host_flag_10, 75);
TROVIX_ASSERT_OFFSET(mp2_demux_settings, io, 91);
TROVIX_ASSERT_OFFSET(mp2_demux_settings, host_flag_80, 107);
TROVIX_ASSERT_SIZE(mp2_stream_format, 165);
TROVIX_ASSERT_OFFSET(mp2_stream_format, format, 21);
TROVIX_ASSERT_OFFSET(mp2_stream_format, start_time, 85);
TROVIX_ASSERT_OFFSET(mp2_stream_format, view_count, 102);
TROVIX_ASSERT_SIZE(mp2_parser_settings, 94);
TROVIX_ASSERT_OFFSET(mp2_parser_settings, pull_packets, 29);
TROVIX_ASSERT_OFFSET(mp2_stream_settings, host_flag_8, 19);
TROVIX_ASSERT_SIZE(mp2_seek_request, 95);
TROVIX_ASSERT_OFFSET(mp2_seek_request, target, 12);
TROVIX_ASSERT_OFFSET(mp2_seek_request, next_key_frame, 28);

/** The four index entries are optional. */
typedef struct mpeg_dmux_struct {
    /** Null for a failure. `hooks` may be null. */
    mpeg_demuxer* (*mpegDemuxNew)(const callback_record* callbacks, const mp2_demux_hooks* hooks,
                                  const mpeg_demux_settings* settings);
    void (*mpegDemuxFree)(mpeg_demuxer* demuxer);
    /** The name is null with the splitter's callbacks. Fails for a file in which no stream is found. */
    int32_t (*mpegDemuxOpen)(mpeg_demuxer* demuxer, uint64_t reserved, const char* name);
    int32_t (*mpegDemuxOpenW)(mpeg_demuxer* demuxer, uint64_t reserved, const trovix_char16* name);
    /** Frees the parsers that are left. */
    int32_t (*mpegDemuxClose)(mpeg_demuxer* demuxer);
    int32_t (*mpegDemuxGetFileInfo)(mpeg_demuxer* demuxer, mpeg_file_info* info);
    int32_t (*mpegDemuxGetProgramInfo)(mpeg_demuxer* demuxer, mpeg_program_info* info, int32_t program);
    int32_t (*mpegDemuxGetStreamInfo)(mpeg_demuxer* demuxer, mpeg_stream_info* info, int32_t program,
                                      int32_t stream);
    /** The parser's id, 0 for a failure. */
    uint32_t (*mpegDemuxNewParser)(mpeg_demuxer* demuxer, const mpeg_parser_settings* settings);
    int32_t (*mpegDemuxFreeParser)(mpeg_demuxer* demuxer, uint32_t parser);
    /** A parser has one stream at a time, and begins it at the start of the file. */
    int32_t (*mpegDemuxAddStream)(mpeg_demuxer* demuxer, uint32_t parser,
                                  const mpeg_stream_settings* settings);
    int32_t (*mpegDemuxRemoveStream)(mpeg_demuxer* demuxer, uint32_t parser,
                                     const mpeg_stream_settings* settings);
    /** A `demux_seek_result`; DEMUX_SEEK_PAST_END when the file has no byte at that position. */
    int32_t (*mpegDemuxSeek)(mpeg_demuxer* demuxer, uint32_t parser, int64_t position);
    /** Writes the next payload to the `copy` operation of the stream's bufstream; 2 at the end. */
    int32_t (*mpegDemuxPush)(mpeg_demuxer* demuxer, uint32_t parser);
    int32_t (*mpegDemuxWakeParser)(mpeg_demuxer* demuxer, uint32_t parser);
    /** Closes the parser's file. Its position and its last packet are kept. */
    int32_t (*mpegDemuxSleepParser)(mpeg_demuxer* demuxer, uint32_t parser);
    /**
     * Renews the size in the file information: from the file system, else from `length`. Parsers read
     * whatever the file holds, with or without this call.
     */
    int32_t (*mpegDemuxUpdateFilesize)(mpeg_demuxer* demuxer, uint32_t parser, int64_t length);
    /** The handle that the splitter's callbacks get from now on. */
    int32_t (*mpegDemuxSetFirstSplitRead)(mpeg_demuxer* demuxer, uint32_t parser, void* handle);
    /** Indexes the access units of every stream, up to the end of the file. */
    int32_t (*mpegDemuxCreateIndex)(mpeg_demuxer* demuxer);
    /** Video: the frames that can be shown; else the units. 0 while the index is not complete. */
    uint32_t (*mpegDemuxGetIndexCount)(mpeg_demuxer* demuxer, int32_t program, int32_t stream);
    int32_t (*mpegDemuxGetIndexEntry)(mpeg_demuxer* demuxer, int32_t program, int32_t stream, uint32_t number,
                                      mpeg_index_entry* entry);
    int32_t (*mpegDemuxFreeIndex)(mpeg_demuxer* demuxer);
} mpeg_dmux_struct;

/** As their namesakes above. The five index entries are optional. */
typedef struct mp2_dmux_struct {
    mpeg_demuxer* (*mp2DemuxNew)(const callback_record* callbacks, const mp2_demux_hooks* hooks,
                                 const mp2_demux_settings* settings);
    void (*mp2DemuxFree)(mpeg_demuxer* demuxer);
    /** Indexes the whole file unless `quick_open` is set. */
    int32_t (*mp2DemuxOpen)(mpeg_demuxer* demuxer, uint64_t reserved, const char* name);
    int32_t (*mp2DemuxOpenW)(mpeg_demuxer* demuxer, uint64_t reserved, const trovix_char16* name);
    int32_t (*mp2DemuxClose)(mpeg_demuxer* demuxer);
    int32_t (*mp2DemuxGetFileInfo)(mpeg_demuxer* demuxer, mp2_file_info* info);
    int32_t (*mp2DemuxGetProgramInfo)(mpeg_demuxer* demuxer, mpeg_program_info* info, int32_t program);
    int32_t (*mp2DemuxGetStreamFormat)(mpeg_demuxer* demuxer, mp2_stream_format* format, int32_t program,
                                       int32_t stream);
    uint32_t (*mp2DemuxNewParser)(mpeg_demuxer* demuxer, const mp2_parser_settings* settings);
    int32_t (*mp2DemuxFreeParser)(mpeg_demuxer* demuxer, uint32_t parser);
    int32_t (*mp2DemuxAddStream)(mpeg_demuxer* demuxer, uint32_t parser, const mp2_stream_settings* settings);
    int32_t (*mp2DemuxRemoveStream)(mpeg_demuxer* demuxer, uint32_t parser,
                                    const mp2_stream_settings* settings);
    int32_t (*mp2DemuxSeekTime)(mpeg_demuxer* demuxer, mp2_seek_request* request);
    int32_t (*mp2DemuxPush)(mpeg_demuxer* demuxer, uint32_t parser);
    int32_t (*mp2DemuxWakeParser)(mpeg_demuxer* demuxer, uint32_t parser);
    int32_t (*mp2DemuxSleepParser)(mpeg_demuxer* demuxer, uint32_t parser);
    int32_t (*mp2DemuxUpdateFilesize)(mpeg_demuxer* demuxer, uint32_t parser, int64_t length);
    int32_t (*mp2DemuxCreateIndex)(mpeg_demuxer* demuxer);
    uint32_t (*mp2DemuxGetIndexCount)(mpeg_demuxer* demuxer, int32_t program, int32_t stream);
    int32_t (*mp2DemuxGetIndexEntry)(mpeg_demuxer* demuxer, int32_t program, int32_t stream, uint32_t number,
                                     mpeg_index_entry* entry);
    int32_t (*mp2DemuxFreeIndex)(mpeg_demuxer* demuxer);
    /**
     * Completes the index and writes it to the `copy` operation of `output`: "MIDX", then for each stream its
     * uint32_t pid, its uint32_t number of entries and that many `mpeg_index_entry`.
     */
    int32_t (*mp2DemuxSaveIndex)(mpeg_demuxer* demuxer, bufstream* output);
} mp2_dmux_struct;

#endif
