/*
 * A Windows host in C over the public headers and the DLL alone. It copies a transport stream to a name that
 * is not ASCII and opens it by its UTF-16 name in index mode and SR mode. It saves the video and audio index
 * files under such names too ("....vdx", "....adx"), and writes what it reads into the current folder: the
 * coded pictures ("coded.bin") and the LPCM samples that the library converts ("samples.pcm"). Then it opens
 * the file again from its index files and checks that it reads the same pictures and samples, in order and
 * after seeks. The test compares the outputs and the index files with what the Linux build makes of the same
 * file.
 *
 * No picture is decoded, so that the demuxer module is the only module it needs.
 *
 * usage: unicode_ts_host SOURCE
 */
#include <trovix/mpegin.h>

#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tests/c_host/checks.h"

/* "café straße 映像": Latin-1, a sharp s and two CJK characters. */
#define MEDIA_BASE L"caf\u00e9 stra\u00dfe \u6620\u50cf"
static const wchar_t kMediaName[] = MEDIA_BASE L".m2ts";
static const wchar_t kVideoIndexName[] = MEDIA_BASE L".vdx";
static const wchar_t kAudioIndexName[] = MEDIA_BASE L".adx";

static int print_error(void* app, const char* format, ...) {
    (void)app;
    va_list arguments;
    va_start(arguments, format);
    fputs("unicode_ts_host: error: ", stderr);
    const int length = vfprintf(stderr, format, arguments);
    fputc('\n', stderr);
    va_end(arguments);
    return length;
}

/* A growing block of bytes. */
typedef struct bytes {
    unsigned char* data;
    size_t size;
    size_t capacity;
} bytes;

static int append(bytes* block, const void* data, size_t size) {
    if (block->size + size > block->capacity) {
        size_t capacity = block->capacity ? block->capacity : 65536;
        while (capacity < block->size + size) capacity *= 2;
        unsigned char* grown = (unsigned char*)realloc(block->data, capacity);
        if (!grown) return 0;
        block->data = grown;
        block->capacity = capacity;
    }
    memcpy(block->data + block->size, data, size);
    block->size += size;
    return 1;
}

static int write_file(const char* name, const bytes* block) {
    FILE* file = fopen(name, "wb");
    if (!file) return 0;
    const int written = fwrite(block->data, 1, block->size, file) == block->size;
    return fclose(file) == 0 && written;
}

static const trovix_char16* utf16(const wchar_t* text) { return (const trovix_char16*)text; }

static mpegInInfo* create_instance(void) {
    callback_record callbacks;
    memset(&callbacks, 0, sizeof callbacks);
    callbacks.err_printf = print_error;
    mpegInInfo* info = mpegInCreate(&callbacks, NULL);
    if (!info) return NULL;
    /* No FourCC, and among the picture flags only RGB, which alone names no FourCC: the video is read but
     * not decoded. */
    info->output_fourcc = 0;
    info->output_flags = MPEGIN_OUTPUT_RGB | MPEGIN_OUTPUT_AUDIO;
    info->use_all_frames = 1;
    info->scan_mode = 0;
    return info;
}

/* Every coded picture, in decode order, one after the other. */
static int read_coded_frames(mpegInInfo* info, bytes* out) {
    for (;;) {
        const uint32_t step = mpegInGetNextCodedFrame(info);
        if (step == 2) return 1;
        if (step != 0 || !append(out, info->coded_frame, info->coded_frame_size)) return 0;
    }
}

/* Every sample from the first, in requests of 4096. */
static int read_samples(mpegInInfo* info, bytes* out) {
    const int32_t request = 4096;
    unsigned char* buffer = (unsigned char*)malloc((size_t)request * info->bytes_per_sample_frame);
    int ok = buffer != NULL;
    while (ok && info->current_sample < info->total_samples) {
        const int32_t got = mpegInGetNextSample(info, buffer, request);
        ok = got > 0 && append(out, buffer, (size_t)got * info->bytes_per_sample_frame);
    }
    free(buffer);
    return ok;
}

/* What one open reads. */
typedef struct reading {
    bytes coded;
    bytes samples;
} reading;

static void check_stream(const mpegInInfo* info) {
    CHECK(info->video_present == 1 && info->frame_count == 50);
    CHECK(info->audio_present == 1 && info->audio_type == AUDIO_HDMV_LPCM);
    CHECK(info->channels == 6 && info->bits_per_sample == 24 && info->sample_rate == 48000);
}

static void read_all(mpegInInfo* info, reading* out) {
    check_stream(info);
    CHECK(read_coded_frames(info, &out->coded));
    CHECK(read_samples(info, &out->samples));
    CHECK(out->samples.size == (size_t)info->total_samples * info->bytes_per_sample_frame);
}

static int same_bytes(const bytes* a, const bytes* b) {
    return a->size == b->size && (a->size == 0 || memcmp(a->data, b->data, a->size) == 0);
}

/* A seek to `sample` for `count` gives the samples that reading in order gave there. */
static int seek_gives(mpegInInfo* info, const bytes* in_order, int64_t sample, int32_t count) {
    const size_t frame_bytes = info->bytes_per_sample_frame;
    const size_t offset = (size_t)sample * frame_bytes;
    const size_t size = (size_t)count * frame_bytes;
    if (offset + size > in_order->size) return 0;
    unsigned char* buffer = (unsigned char*)malloc(size);
    const int same = buffer != NULL && mpegInSeekSample64(info, buffer, sample, count) == count &&
                     memcmp(buffer, in_order->data + offset, size) == 0;
    free(buffer);
    return same;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: unicode_ts_host SOURCE\n", stderr);
        return 2;
    }
    wchar_t source[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, argv[1], -1, source, MAX_PATH) ||
        !CopyFileW(source, kMediaName, FALSE)) {
        fprintf(stderr, "unicode_ts_host: cannot copy %s\n", argv[1]);
        return 1;
    }
    DeleteFileW(kVideoIndexName);
    DeleteFileW(kAudioIndexName);

    mpegInInfo* info = create_instance();
    CHECK(info != NULL);
    if (!info) return 1;
    reading indexed = {{0}, {0}};
    const int opened = mpegInOpenW(info, utf16(kMediaName)) == 0;
    CHECK(opened);
    if (opened) {
        CHECK(mpegInSaveIdxW(info, utf16(kAudioIndexName), utf16(kVideoIndexName)) == 0);
        read_all(info, &indexed);
        mpegInClose(info);
    }
    CHECK(write_file("coded.bin", &indexed.coded));
    CHECK(write_file("samples.pcm", &indexed.samples));

    /* Again from the index files, which name the streams: the audio index is read from its file. */
    reading saved = {{0}, {0}};
    info->file_name = NULL;
    info->file_name_w = utf16(kMediaName);
    const int reopened = mpegInOpenMPEGIdxW(info, utf16(kAudioIndexName), utf16(kVideoIndexName), 0) == 0;
    CHECK(reopened);
    if (reopened) {
        read_all(info, &saved);
        CHECK(same_bytes(&saved.coded, &indexed.coded));
        CHECK(same_bytes(&saved.samples, &indexed.samples));
        const int64_t total = info->total_samples;
        CHECK(seek_gives(info, &indexed.samples, total / 2 + 7, 3000));
        CHECK(seek_gives(info, &indexed.samples, 1, 5000));
        CHECK(seek_gives(info, &indexed.samples, total - 100, 100));
        mpegInClose(info);
    }
    mpegInFree(info);

    free(indexed.coded.data);
    free(indexed.samples.data);
    free(saved.coded.data);
    free(saved.samples.data);
    return report_checks();
}
