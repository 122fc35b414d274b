/* A stand-in for mp4_demux: streams deliver numbered packets, and a seek sends a note into the stream's
 * output from inside the call, as a demuxer that delivers while it works would. A name that contains
 * "refused" is refused with MP4_OPEN_REFUSED; one that contains "empty" has no size yet. */
#include "fake_mp4_demux.h"

#include <stdlib.h>
#include <string.h>

#include "test_module.h"

TEST_MODULE_QUERY

static int32_t set_parameter(void* handle, uint32_t id, const void* value) {
    /* The count rises before the checks, so a refused call is counted like one that succeeds. */
    fake_mp4_demuxer* demuxer = (fake_mp4_demuxer*)handle;
    ++demuxer->calls;
    /* The refusal hangs on the buffer count kept by mp4DemuxNew. With 777 the setter answers 1 and
       edit_lists keeps the zero that calloc gave it. */
    if (id != MP4_PARAMETER_EDIT_LISTS || demuxer->buffer_count == FAKE_MP4_REFUSED_EDIT_LISTS) return 1;
    demuxer->edit_lists = *(const uint32_t*)value;
    return 0;
}

TROVIX_EXPORT trovix_function mp4DemuxGetAPIExt(int32_t selector) {
    /* Both answers are cast to the generic function type, so a caller has to cast them back to the
       real signature before the call. There is no handle here, hence nothing is counted. */
    if (selector == API_EXT_QUERY) return (trovix_function)answer_version_query;
    return selector == API_EXT_SET_PARAMETER ? (trovix_function)set_parameter : NULL;
}

TROVIX_EXPORT void* mp4DemuxNew(const callback_record* callbacks, const void* hooks,
                                const mp4dmux_settings* settings) {
    fake_mp4_demuxer* demuxer;
    (void)hooks;
    /* Null callbacks end the call before settings is read. The buffer count 999 takes the same way
       out, with nothing allocated yet. */
    if (!callbacks || settings->buffer_count == FAKE_MP4_REFUSED_NEW) return NULL;
    /* The zeroed block matters: a stream slot is free while its output is null, and the counters
       and parser numbers start from 0. */
    demuxer = (fake_mp4_demuxer*)calloc(1, sizeof *demuxer);
    if (demuxer) demuxer->buffer_count = settings->buffer_count;
    return demuxer;
}

/* The stream slots lie inside this block, and an output that is still attached points into it
   through user. Streams therefore have to be removed before the demuxer is freed. */
TROVIX_EXPORT void mp4DemuxFree(void* handle) { free(handle); }

/* Both open entries end here. The search covers the whole path, so a folder called "empty" would
   count as well. A refused name leaves opened at 0. Otherwise the size comes from the length of
   the name: a path of 12 characters gives 1012. */
static int32_t open_named(fake_mp4_demuxer* demuxer, const char* name) {
    ++demuxer->calls;
    if (strstr(name, "refused")) return MP4_OPEN_REFUSED;
    demuxer->opened = 1;
    demuxer->file_size = strstr(name, "empty") ? 0 : 1000 + strlen(name);
    return 0;
}

TROVIX_EXPORT int32_t mp4DemuxOpen(void* handle, uint32_t options, const char* name) {
    (void)options;
    return open_named((fake_mp4_demuxer*)handle, name);
}

TROVIX_EXPORT int32_t mp4DemuxOpenW(void* handle, uint32_t options, const trovix_char16* name) {
    char narrow[256] = {0};
    size_t i;
    (void)options;
    /* Copies at most 255 characters, so the last zero of the initializer still ends the string.
       Units from 0x80 up become '?', which keeps the length in UTF-16 units and leaves the ASCII
       words that open_named looks for intact. */
    for (i = 0; name[i] && i + 1 < sizeof narrow; ++i) narrow[i] = name[i] < 0x80 ? (char)name[i] : '?';
    return open_named((fake_mp4_demuxer*)handle, narrow);
}

/* Only leaves a mark; the memory stays readable until mp4DemuxFree. */
TROVIX_EXPORT void mp4DemuxClose(void* handle) { ((fake_mp4_demuxer*)handle)->closed = 1; }

TROVIX_EXPORT int32_t mp4DemuxGetFileInfo(void* handle, mp4_file_info* info) {
    fake_mp4_demuxer* demuxer = (fake_mp4_demuxer*)handle;
    ++demuxer->calls;
    /* Counted apart from calls, so that a test can tell an answer kept by the caller from one
       fetched anew. */
    ++demuxer->file_info_calls;
    info->stream_count = 1;
    info->file_size = demuxer->file_size;
    return 0;
}

TROVIX_EXPORT uint32_t mp4DemuxNewParser(void* handle, const mp4_parser_settings* settings) {
    fake_mp4_demuxer* demuxer = (fake_mp4_demuxer*)handle;
    (void)settings;
    ++demuxer->calls;
    /* The first parser is number 1, which leaves 0 free to mean failure. */
    return ++demuxer->next_parser;
}

static fake_mp4_stream* stream_of_parser(fake_mp4_demuxer* demuxer, uint32_t parser) {
    int i;
    for (i = 0; i < FAKE_MP4_STREAMS; ++i) {
        /* The output is tested too, because a removed stream keeps its old parser number in the
           slot. */
        if (demuxer->streams[i].parser == parser && demuxer->streams[i].output) return &demuxer->streams[i];
    }
    return NULL;
}

static uint32_t deliver(bufstream* self, uint32_t value, uint32_t code, void* data, uint32_t size) {
    /* user was set to the slot by mp4DemuxAddStream; whoever puts another operation in front of
       this one must pass on an output whose user still holds it. */
    fake_mp4_stream* stream = (fake_mp4_stream*)self->user;
    (void)value;
    ++stream->demuxer->calls;
    /* The note sent by a seek is only counted and takes no packet number. */
    if (code == FAKE_MP4_NOTIFY) {
        ++stream->notified;
        return 0;
    }
    /* The size has to match exactly, since the next step clears that many bytes of the caller's
       buffer. */
    if (code != DEMUX_NEXT_PACKET || size != sizeof(demux_packet)) return BUFSTREAM_NOT_SERVED;
    memset(data, 0, sizeof(demux_packet));
    ((demux_packet*)data)->packet_position = stream->next_packet++;
    return 0;
}

TROVIX_EXPORT int32_t mp4DemuxAddStream(void* handle, uint32_t parser, const mp4_stream_settings* settings) {
    fake_mp4_demuxer* demuxer = (fake_mp4_demuxer*)handle;
    fake_mp4_stream* stream = NULL;
    int i;
    ++demuxer->calls;
    /* Stops at the first free slot. With 16 streams attached none is found, and the call answers
       1. */
    for (i = 0; !stream && i < FAKE_MP4_STREAMS; ++i) {
        if (!demuxer->streams[i].output) stream = &demuxer->streams[i];
    }
    if (!stream || !settings->output) return 1;
    /* A slot may have served an earlier stream, whose packet number and note count must not carry
       over. */
    memset(stream, 0, sizeof *stream);
    stream->demuxer = demuxer;
    stream->output = settings->output;
    /* This copy has to be taken before user and auxinfo are replaced below, as
       mp4DemuxRemoveStream writes it back over the whole output. */
    stream->as_given = *settings->output;
    stream->parser = parser;
    settings->output->user = stream;
    settings->output->auxinfo = deliver;
    return 0;
}

/* Gives the output back as it came, which it can only while the output holds the module's own operation. */
TROVIX_EXPORT int32_t mp4DemuxRemoveStream(void* handle, uint32_t parser,
                                           const mp4_stream_settings* settings) {
    fake_mp4_stream* stream = stream_of_parser((fake_mp4_demuxer*)handle, parser);
    ++((fake_mp4_demuxer*)handle)->calls;
    if (!stream || stream->output != settings->output || settings->output->auxinfo != deliver) return 1;
    *settings->output = stream->as_given;
    /* Marks the slot as free for the next stream. */
    stream->output = NULL;
    return 0;
}

TROVIX_EXPORT int32_t mp4DemuxSeek(void* handle, mp4_seek_record* seek) {
    fake_mp4_stream* stream = stream_of_parser((fake_mp4_demuxer*)handle, seek->parser);
    ++((fake_mp4_demuxer*)handle)->calls;
    if (!stream) return DEMUX_SEEK_FAILED;
    /* Set before the note goes out, so the position is in place by the time anything runs in the
       output. */
    stream->next_packet = (uint32_t)seek->sample;
    /* Calls through the output instead of calling deliver directly, so an operation laid over it
       sees the note as well. A seek on an attached stream thus adds two to calls: the entry and
       the delivery. */
    return stream->output->auxinfo(stream->output, 0, FAKE_MP4_NOTIFY, NULL, 0) == 0 ? DEMUX_SEEK_OK
                                                                                     : DEMUX_SEEK_FAILED;
}

/* The entries that the tests only need to be there. */
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define COUNTED_ENTRY(name, ...)                            \
    TROVIX_EXPORT int32_t name(void* handle, __VA_ARGS__) { \
        ++((fake_mp4_demuxer*)handle)->calls;               \
        return 0;                                           \
    }

/* These entries count the call and answer 0 but write nothing to their out parameters, so callers
   find there what they put in. mp4DemuxUpdateFilesize leaves file_size alone too. */
COUNTED_ENTRY(mp4DemuxGetStreamFormat, mp4_stream_format* format, uint32_t index)
COUNTED_ENTRY(mp4DemuxPush, uint32_t parser)
COUNTED_ENTRY(mp4DemuxWakeParser, uint32_t parser)
COUNTED_ENTRY(mp4DemuxSleepParser, uint32_t parser)
COUNTED_ENTRY(mp4DemuxUpdateFilesize, uint32_t parser, int64_t size)
COUNTED_ENTRY(mp4DemuxSetFirstSplitRead, uint32_t parser, void* io_handle)
COUNTED_ENTRY(mp4DemuxGetSampleInfo, mp4_seek_record* sample)
COUNTED_ENTRY(mp4DemuxGetSampleMap, uint32_t parser, uint32_t index, uint64_t* count,
              mp4_sample_map_entry* entries)

TROVIX_EXPORT void mp4DemuxFreeParser(void* handle, uint32_t parser) {
    fake_mp4_demuxer* demuxer = (fake_mp4_demuxer*)handle;
    fake_mp4_stream* stream = stream_of_parser(demuxer, parser);
    ++demuxer->calls;
    /* Frees the slot without restoring the output; after mp4DemuxRemoveStream there is no slot
       left to find, and only the call is counted. */
    if (stream) stream->output = NULL;
}
