/* A stand-in for amr_adec whose every coded byte pair is one 16-bit sample, which fails for good on a
 * packet of the stand-in demuxer's failing bytes, and which takes nothing of a packet of its idle bytes while
 * it calls its empty output ready. */
#include <stdlib.h>
#include <string.h>
#include <trovix/module/audio_decoder.h>

#include "faulty_streams.h"
#include "test_module.h"

TEST_MODULE_GETTER(AMRin_Audio_GetAPIExt)

typedef struct faulty_audio {
    /* It must stay the first member: take and answer cast the bufstream pointer back to
       faulty_audio, and destroy frees the whole allocation through it. */
    bufstream stream;
    audio_output_block* output;
    /* Bytes that the last accepted packet put into the output block. It is reported by every
       status request until another packet or another output block replaces it. */
    uint32_t produced;
    int failed;
    int idle;
} faulty_audio;

static uint32_t take(bufstream* self, uint8_t* buffer, uint32_t count) {
    faulty_audio* decoder = (faulty_audio*)self;
    uint32_t bytes = count;
    if (!buffer || count == 0 || decoder->failed) return 0;
    /* Only the first byte of a packet is looked at. The flag is never cleared, so every later
       status with an output block says ready with size 0, unless the decoder has failed. */
    if (buffer[0] == FAULTY_IDLE_BYTE) {
        decoder->idle = 1;
        return 0;
    }
    /* The failing packet still counts as taken whole. The failure shows only at the next status
       request, and from then on take accepts nothing. */
    if (buffer[0] == FAULTY_FAILING_BYTE) {
        decoder->failed = 1;
        return count;
    }
    if (!decoder->output || !decoder->output->buffer) return 0;
    /* The block's size is its capacity here, but a status request overwrites it with the number of
       bytes produced. */
    if (bytes > decoder->output->size) bytes = decoder->output->size;
    memcpy(decoder->output->buffer, buffer, bytes);
    decoder->produced = bytes;
    return count;
}

static uint32_t answer(bufstream* self, uint32_t value, uint32_t code, void* data, uint32_t size) {
    faulty_audio* decoder = (faulty_audio*)self;
    (void)value;
    if (code == DECODER_SET_OUTPUT) {
        /* A block too small to be an audio_output_block counts as none, and the command still
           answers 0. */
        decoder->output = size >= sizeof(audio_output_block) ? (audio_output_block*)data : NULL;
        decoder->produced = 0;
        return 0;
    }
    if (code != DECODER_STATUS) return 0;
    /* Failure is tested before the output block, so it is reported even when no block is set. */
    if (decoder->failed) return AUDIO_DECODER_FAILED;
    if (!decoder->output) return 0;
    if (decoder->idle) {
        decoder->output->size = 0;
        return DECODER_OUTPUT_READY;
    }
    decoder->output->size = decoder->produced;
    return decoder->produced ? DECODER_OUTPUT_READY : 0;
}

static void release(bufstream* self, uint32_t argument) {
    (void)self;
    (void)argument;
}

static void destroy(bufstream* self) { free(self); }

TROVIX_EXPORT bufstream* open_AMRin_Audio_stream(const callback_record* callbacks, uintptr_t a,
                                                 const void* b) {
    faulty_audio* decoder = (faulty_audio*)calloc(1, sizeof *decoder);
    (void)callbacks;
    (void)a;
    (void)b;
    if (!decoder) return NULL;
    decoder->stream.copy = take;
    decoder->stream.auxinfo = answer;
    decoder->stream.release = release;
    decoder->stream.destroy = destroy;
    return &decoder->stream;
}
