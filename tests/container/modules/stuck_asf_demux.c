/* A stand-in for asf_demux whose file is at odds with itself: its video stream's objects are none of them key
 * frames and every seek answers the same one, its video stream states a descriptor far larger than the field
 * that holds it, and its audio stream has no rate. */
#include <stdlib.h>
#include <string.h>
#include <trovix/module/asf_demux.h>

#include "test_module.h"

TEST_MODULE_GETTER(asfDemuxGetAPIExt)

enum { STUCK_TIME = 10800000, STUCK_PARSERS = 8 };

/* Holds no position for any parser, since what is delivered depends on neither the stream nor
   earlier requests. The records and lists point at other members, so the struct has to stay where
   it was allocated. */
typedef struct stuck_demuxer {
    asf_stream_record streams[2];
    const asf_stream_record* stream_list[2];
    asf_title_record title;
    const asf_title_record* title_list[1];
    video_details video;
    /* Left as calloc made it, so the AC-3 stream states zero for its rate and all its other
       details. */
    audio_details audio;
    /* Indexed by parser number. Slot 0 is spare, because 0 is the answer when no more parsers can
       be made. */
    bufstream* outputs[STUCK_PARSERS + 1];
    uint32_t next_parser;
    uint8_t payload[16];
} stuck_demuxer;

TROVIX_EXPORT void* asfDemuxNewEx(const callback_record* callbacks, const asf_demux_settings* settings) {
    stuck_demuxer* demuxer;
    (void)callbacks;
    (void)settings;
    demuxer = (stuck_demuxer*)calloc(1, sizeof *demuxer);
    if (!demuxer) return NULL;
    demuxer->video.frame_period = 400000; /* 25 frames a second */
    demuxer->video.width = 320;
    demuxer->video.height = 240;
    demuxer->streams[0].stream_number = 1;
    /* States 16777216 bytes while no descriptor is ever filled in. A reader that trusts this size
       would run far past the end of the record. */
    demuxer->streams[0].descriptor_size = 1 << 24;
    demuxer->streams[0].format.stream_type = STREAM_AVC;
    demuxer->streams[0].format.details = &demuxer->video;
    /* In milliseconds this is two seconds, or 50 frames at the stated rate, but deliver does not
       keep to it and never reports an end. */
    demuxer->streams[0].duration = 2000;
    demuxer->streams[1].stream_number = 2;
    demuxer->streams[1].format.stream_type = STREAM_AC3;
    demuxer->streams[1].format.details = &demuxer->audio;
    demuxer->streams[1].duration = 2000;
    demuxer->stream_list[0] = &demuxer->streams[0];
    demuxer->stream_list[1] = &demuxer->streams[1];
    demuxer->title.stream_count = 2;
    demuxer->title.streams = demuxer->stream_list;
    demuxer->title_list[0] = &demuxer->title;
    return demuxer;
}

TROVIX_EXPORT void asfDemuxFree(void* handle) { free(handle); }

TROVIX_EXPORT int32_t asfDemuxOpen(void* handle, uint32_t options, const char* name) {
    (void)handle;
    (void)options;
    (void)name;
    return 0;
}

TROVIX_EXPORT int32_t asfDemuxOpenW(void* handle, uint32_t options, const trovix_char16* name) {
    (void)handle;
    (void)options;
    (void)name;
    return 0;
}

TROVIX_EXPORT void asfDemuxClose(void* handle) { (void)handle; }

TROVIX_EXPORT int32_t asfDemuxGetFileInfo(void* handle, asf_file_info* info) {
    stuck_demuxer* demuxer = (stuck_demuxer*)handle;
    memset(info, 0, sizeof *info);
    info->title_count = 1;
    info->titles = demuxer->title_list;
    return 0;
}

TROVIX_EXPORT uint32_t asfDemuxNewParser(void* handle, const asf_parser_settings* settings) {
    stuck_demuxer* demuxer = (stuck_demuxer*)handle;
    (void)settings;
    /* Freed numbers are not used again, so the ninth request and all later ones get 0. */
    if (demuxer->next_parser >= STUCK_PARSERS) return 0;
    return ++demuxer->next_parser;
}

TROVIX_EXPORT void asfDemuxFreeParser(void* handle, uint32_t parser) {
    stuck_demuxer* demuxer = (stuck_demuxer*)handle;
    if (parser <= STUCK_PARSERS) demuxer->outputs[parser] = NULL;
}

/* Every object: the same bytes at the same time, never a key frame. */
static uint32_t deliver(bufstream* self, uint32_t value, uint32_t code, void* data, uint32_t size) {
    /* The user field is the demuxer itself and not a parser record, so all outputs of both streams
       get identical packets. */
    stuck_demuxer* demuxer = (stuck_demuxer*)self->user;
    demux_packet* packet = (demux_packet*)data;
    (void)value;
    /* Only the full packet request is served; any other code, or another size of record, is turned
       away before data is touched. */
    if (code != DEMUX_NEXT_PACKET || size != sizeof(demux_packet)) return BUFSTREAM_NOT_SERVED;
    memset(packet, 0, sizeof *packet);
    packet->data = demuxer->payload;
    packet->size = (int32_t)sizeof demuxer->payload;
    /* PACKET_KEY_FRAME is left out on purpose of the test case: a reader that skips ahead to a key
       frame finds none and meets no end of stream either, so it needs a limit of its own. */
    packet->flags = PACKET_START | PACKET_END;
    /* 10800000 ticks of 27 MHz are 400 ms. asfDemuxSeek answers the same moment in 100 ns units:
       10800000 * 10 / 27 = 4000000. */
    packet->time = STUCK_TIME;
    return 0;
}

/* The stream number is not looked at: whichever stream is asked for, the output gets the same
   deliver. */
TROVIX_EXPORT int32_t asfDemuxAddStream(void* handle, uint32_t parser, const asf_stream_settings* stream) {
    stuck_demuxer* demuxer = (stuck_demuxer*)handle;
    if (parser == 0 || parser > STUCK_PARSERS || !stream->output) return 1;
    demuxer->outputs[parser] = stream->output;
    stream->output->user = demuxer;
    stream->output->auxinfo = deliver;
    return 0;
}

/* Succeeds for any parser number and any time, and changes no state. The time asked for is
   overwritten without being read, so seeking earlier never gets a reader to an earlier object. */
TROVIX_EXPORT int32_t asfDemuxSeek(void* handle, uint32_t parser, int64_t* time) {
    (void)handle;
    (void)parser;
    *time = STUCK_TIME * 10 / 27;
    return 0;
}

TROVIX_EXPORT int32_t asfDemuxPush(void* handle, uint32_t parser) {
    (void)handle;
    (void)parser;
    return 0;
}

TROVIX_EXPORT int32_t asfDemuxFlush(void* handle, uint32_t parser) {
    (void)handle;
    (void)parser;
    return 0;
}

TROVIX_EXPORT int32_t asfDemuxSleepParser(void* handle, uint32_t parser) {
    (void)handle;
    (void)parser;
    return 0;
}

TROVIX_EXPORT int32_t asfDemuxWakeParser(void* handle, uint32_t parser) {
    (void)handle;
    (void)parser;
    return 0;
}

/* Sets the count alone and leaves the other fields of the record as the caller had them. */
TROVIX_EXPORT int32_t asfDemuxGetFrameCount(void* handle, asf_file_info* info) {
    (void)handle;
    info->frame_count = 0;
    return 0;
}
