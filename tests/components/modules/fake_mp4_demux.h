/* The state of the stand-in mp4_demux, which the tests read through the demuxer's handle. */
#ifndef FAKE_MP4_DEMUX_H
#define FAKE_MP4_DEMUX_H

#include <trovix/module/mp4_demux.h>

enum {
    FAKE_MP4_STREAMS = 16,
    FAKE_MP4_REFUSED_NEW = 999,        /**< A buffer count for which mp4DemuxNew answers null. */
    FAKE_MP4_REFUSED_EDIT_LISTS = 777, /**< A buffer count for which the parameter setter fails. */
    FAKE_MP4_NOTIFY = 0xFA4E           /**< What a seek sends into the stream's output. */
};

struct fake_mp4_demuxer;

typedef struct fake_mp4_stream {
    struct fake_mp4_demuxer* demuxer;
    bufstream* output;
    bufstream as_given; /**< The output before the module took it over. */
    uint32_t parser;
    uint32_t next_packet;
    uint32_t notified;
} fake_mp4_stream;

/* Nothing here is guarded: the library's lock must keep all calls apart. */
typedef struct fake_mp4_demuxer {
    uint32_t buffer_count;
    uint32_t edit_lists;
    int32_t opened;
    int32_t closed;
    uint64_t file_size;
    uint32_t file_info_calls;
    uint32_t next_parser;
    uint64_t calls; /**< Every entry and every delivery. */
    fake_mp4_stream streams[FAKE_MP4_STREAMS];
} fake_mp4_demuxer;

#endif
