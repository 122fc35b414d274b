/* A stand-in for asf_demux whose streams each end or fail in their own way, for the container family's
 * handling of failures: two decodable video streams whose configurations the stand-in decoders of this folder
 * take in part or take and then stall on, a stream whose packets cannot be read after the fifth, one whose
 * samples carry no end marks, and an audio stream whose fourth packet the stand-in audio decoder fails on. */
#include <stdlib.h>
#include <string.h>
#include <trovix/module/asf_demux.h>

#include "faulty_streams.h"
#include "test_module.h"

TEST_MODULE_GETTER(asfDemuxGetAPIExt)

enum { FAULTY_PARSERS = 8 };

/* 100 ns units. */
enum { FRAME_PERIOD = 400000, AUDIO_PACKET_PERIOD = 125000 /* 100 samples at 8 kHz */ };

typedef struct faulty_demuxer faulty_demuxer;

/* The state of one parser: which stream it reads and how far it is. The output's user field points
   at this record, which is how deliver finds its way back from a bufstream. */
typedef struct faulty_parser {
    faulty_demuxer* demuxer;
    bufstream* output;
    uint32_t stream; /* index into the streams */
    uint32_t cursor; /* the packet delivered next */
} faulty_parser;

/* One zeroed allocation holds everything. The stream records, lists and title point at other
   members of the same struct, so it must not be copied or moved, and what asfDemuxGetFileInfo
   hands out lives only until asfDemuxFree. */
struct faulty_demuxer {
    asf_stream_record streams[FAULTY_STREAM_COUNT];
    const asf_stream_record* stream_list[FAULTY_STREAM_COUNT];
    asf_title_record title;
    const asf_title_record* title_list[1];
    video_details video;
    audio_details audio;
    audio_details odd_pcm;
    uint8_t partial_config[8];
    uint8_t stalling_config[8];
    uint8_t audio_config[2];
    /* Indexed by parser number, from 1 to FAULTY_PARSERS. Number 0 means that no parser was made,
       so slot 0 stays spare. */
    faulty_parser parsers[FAULTY_PARSERS + 1];
    uint32_t next_parser;
    /* Never written, so it keeps the zeroes of calloc. Its first byte is therefore neither the
       failing nor the idle byte. */
    uint8_t payload[FAULTY_PAYLOAD];
    uint8_t failing_payload[FAULTY_PAYLOAD];
    uint8_t idle_payload[FAULTY_PAYLOAD];
    private_details data;
};

/* Fills the record at the index and lists it. Stream numbers are the index plus one, which
   asfDemuxAddStream takes off again. The details and extra data are kept as pointers, so they must
   live as long as the demuxer. */
static void add_stream(faulty_demuxer* demuxer, uint32_t index, uint32_t type, void* details, uint8_t* extra,
                       uint16_t extra_size) {
    asf_stream_record* stream = &demuxer->streams[index];
    stream->stream_number = index + 1;
    stream->format.stream_type = type;
    stream->format.details = details;
    stream->format.extra_data = extra;
    stream->format.extra_data_size = extra_size;
    /* From 100 ns units to milliseconds: 10 packets of 400000 give 400 for video, and 10 of 125000
       give 125 for the others. The choice by details has to agree with period_of, which chooses by
       index. */
    stream->duration =
        FAULTY_PACKETS * (details == &demuxer->video ? FRAME_PERIOD : AUDIO_PACKET_PERIOD) / 10000;
    demuxer->stream_list[index] = stream;
}

TROVIX_EXPORT void* asfDemuxNewEx(const callback_record* callbacks, const asf_demux_settings* settings) {
    faulty_demuxer* demuxer;
    (void)callbacks;
    (void)settings;
    demuxer = (faulty_demuxer*)calloc(1, sizeof *demuxer);
    if (!demuxer) return NULL;
    demuxer->video.frame_period = FRAME_PERIOD;
    demuxer->video.width = 320;
    demuxer->video.height = 240;
    demuxer->audio.channels = 1;
    demuxer->audio.sample_rate = 8000;
    demuxer->audio.bits_per_sample = 16;
    memcpy(demuxer->partial_config, FAULTY_PARTIAL_CONFIG, 8);
    memcpy(demuxer->stalling_config, FAULTY_STALLING_CONFIG, 8);
    add_stream(demuxer, FAULTY_PARTIAL_STREAM, STREAM_AVC, &demuxer->video, demuxer->partial_config, 8);
    add_stream(demuxer, FAULTY_STALLING_STREAM, STREAM_AVC, &demuxer->video, demuxer->stalling_config, 8);
    add_stream(demuxer, FAULTY_UNREADABLE_STREAM, STREAM_AVC, &demuxer->video, NULL, 0);
    add_stream(demuxer, FAULTY_UNMARKED_STREAM, STREAM_AVC, &demuxer->video, NULL, 0);
    add_stream(demuxer, FAULTY_AUDIO_STREAM, STREAM_AMR, &demuxer->audio, demuxer->audio_config, 2);
    /* Copied only after the audio details are filled in, so that the two differ in nothing but the
       sample size. */
    demuxer->odd_pcm = demuxer->audio;
    demuxer->odd_pcm.bits_per_sample = 12;
    add_stream(demuxer, FAULTY_ODD_PCM_STREAM, STREAM_PCM, &demuxer->odd_pcm, NULL, 0);
    add_stream(demuxer, FAULTY_IDLE_AUDIO_STREAM, STREAM_AMR, &demuxer->audio, demuxer->audio_config, 2);
    add_stream(demuxer, FAULTY_PRIVATE_STREAM, STREAM_PRIVATE, &demuxer->data, NULL, 0);
    memset(demuxer->failing_payload, FAULTY_FAILING_BYTE, sizeof demuxer->failing_payload);
    memset(demuxer->idle_payload, FAULTY_IDLE_BYTE, sizeof demuxer->idle_payload);
    demuxer->title.stream_count = FAULTY_STREAM_COUNT;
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
    faulty_demuxer* demuxer = (faulty_demuxer*)handle;
    memset(info, 0, sizeof *info);
    info->title_count = 1;
    info->titles = demuxer->title_list;
    return 0;
}

TROVIX_EXPORT uint32_t asfDemuxNewParser(void* handle, const asf_parser_settings* settings) {
    faulty_demuxer* demuxer = (faulty_demuxer*)handle;
    (void)settings;
    /* Numbers run from 1 to 8 over the life of the demuxer. After that the answer is 0, a number
       that asfDemuxAddStream and asfDemuxSeek refuse. */
    if (demuxer->next_parser >= FAULTY_PARSERS) return 0;
    return ++demuxer->next_parser;
}

TROVIX_EXPORT void asfDemuxFreeParser(void* handle, uint32_t parser) {
    faulty_demuxer* demuxer = (faulty_demuxer*)handle;
    /* Clears the slot but leaves next_parser alone, so a freed number is not handed out again. */
    if (parser <= FAULTY_PARSERS) memset(&demuxer->parsers[parser], 0, sizeof demuxer->parsers[parser]);
}

/* Rests on the order of enum faulty_stream: the video streams come before FAULTY_AUDIO_STREAM, and
   all from there on use the audio period. A video stream added after it would get the wrong times. */
static int64_t period_of(uint32_t stream) {
    return stream >= FAULTY_AUDIO_STREAM ? AUDIO_PACKET_PERIOD : FRAME_PERIOD;
}

/* Installed as auxinfo of an output by asfDemuxAddStream. Each request for a packet is answered
   from the parser's cursor, which moves on by one only when a packet is really delivered. */
static uint32_t deliver(bufstream* self, uint32_t value, uint32_t code, void* data, uint32_t size) {
    faulty_parser* parser = (faulty_parser*)self->user;
    faulty_demuxer* demuxer = parser->demuxer;
    demux_packet* packet = (demux_packet*)data;
    const uint32_t at = parser->cursor;
    (void)value;
    if (code != DEMUX_NEXT_PACKET && code != DEMUX_NEXT_PACKET_SHORT) return BUFSTREAM_NOT_SERVED;
    /* Tested before the size of the request, so that the short form fails as well. The cursor
       stays at 5, so the error repeats until a seek goes back to a readable packet. */
    if (parser->stream == FAULTY_UNREADABLE_STREAM && at >= FAULTY_READABLE_PACKETS) return 5;
    if (code != DEMUX_NEXT_PACKET || size != sizeof(demux_packet)) return BUFSTREAM_NOT_SERVED;
    memset(packet, 0, sizeof *packet);
    /* The end is a successful answer with a flag and no data. The cursor is not moved, so asking
       again gives the end again. */
    if (at >= FAULTY_PACKETS) {
        packet->end_of_stream = 1;
        return 0;
    }
    parser->cursor = at + 1;
    packet->data = demuxer->payload;
    packet->size = 16;
    packet->flags = PACKET_START | PACKET_END | PACKET_KEY_FRAME;
    /* From 100 ns units to 27 MHz ticks: video packet 3 is at 3 * 400000 * 27 / 10 = 3240000,
       which is 120 ms. The cast keeps the product in 64 bits. */
    packet->time = (int64_t)at * period_of(parser->stream) * 27 / 10;
    if (parser->stream == FAULTY_UNMARKED_STREAM) packet->flags = PACKET_START | PACKET_KEY_FRAME;
    /* Audio, PCM and private packets all carry 200 bytes. As 16-bit mono at 8 kHz that is 100
       samples or 12.5 ms, which matches AUDIO_PACKET_PERIOD. */
    if (parser->stream >= FAULTY_AUDIO_STREAM) {
        packet->size = FAULTY_PAYLOAD;
        if (parser->stream == FAULTY_AUDIO_STREAM && at == FAULTY_FAILING_PACKET)
            packet->data = demuxer->failing_payload;
        if (parser->stream == FAULTY_IDLE_AUDIO_STREAM) packet->data = demuxer->idle_payload;
    }
    return 0;
}

/* Binds one stream to the parser and takes over the output's user and auxinfo. A second call for
   the same parser replaces the first stream and starts again at packet 0. */
TROVIX_EXPORT int32_t asfDemuxAddStream(void* handle, uint32_t parser, const asf_stream_settings* stream) {
    faulty_demuxer* demuxer = (faulty_demuxer*)handle;
    if (parser == 0 || parser > FAULTY_PARSERS || !stream->output) return 1;
    if (stream->stream_number == 0 || stream->stream_number > FAULTY_STREAM_COUNT) return 1;
    demuxer->parsers[parser].demuxer = demuxer;
    demuxer->parsers[parser].output = stream->output;
    demuxer->parsers[parser].stream = stream->stream_number - 1;
    demuxer->parsers[parser].cursor = 0;
    /* Points into the demuxer's own array, so the output can be asked for packets only while the
       demuxer exists. */
    stream->output->user = &demuxer->parsers[parser];
    stream->output->auxinfo = deliver;
    return 0;
}

/* Resumes at the first packet at or after the time, and answers its time. */
TROVIX_EXPORT int32_t asfDemuxSeek(void* handle, uint32_t parser, int64_t* time) {
    faulty_demuxer* demuxer = (faulty_demuxer*)handle;
    faulty_parser* one;
    int64_t period;
    int64_t at;
    if (parser == 0 || parser > FAULTY_PARSERS) return 1;
    one = &demuxer->parsers[parser];
    period = period_of(one->stream);
    /* Rounds up to a packet boundary: for video, 500000 gives (500000 + 399999) / 400000 = 2,
       answered as 800000. Times here are in 100 ns units, not in the 27 MHz ticks of the packets. */
    at = *time <= 0 ? 0 : (*time + period - 1) / period;
    /* A time beyond the last packet lands on 10, where deliver reports the end of the stream. */
    if (at > FAULTY_PACKETS) at = FAULTY_PACKETS;
    one->cursor = (uint32_t)at;
    *time = at * period;
    return 0;
}

/* Has nothing to do: packets leave only through deliver, when the reader asks the output for them. */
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

TROVIX_EXPORT int32_t asfDemuxGetFrameCount(void* handle, asf_file_info* info) {
    (void)handle;
    info->frame_count = 0;
    return 0;
}
