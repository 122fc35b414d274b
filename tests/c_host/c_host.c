/*
 * A host written in C, which uses the library through its public headers only: it makes, configures and
 * frees instances with callbacks of its own and checks what comes back through them.
 */
#include <trovix/module/asf_demux.h>
#include <trovix/module/audio_decoder.h>
#include <trovix/module/dmf_demux.h>
#include <trovix/module/mp2_demux.h>
#include <trovix/module/mp4_demux.h>
#include <trovix/module/mxf_demux.h>
#include <trovix/module/video_decoder.h>
#include <trovix/mpegin.h>
#include <trovix/mpegsplit.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tests/c_host/checks.h"

/* Exercises instance creation, configuration and release by counting what the library asks of its
   host. A test resets a host_state, builds a callback record whose app pointer leads back to it,
   and hands the record to mpegInCreate. From then on the library's allocations, releases and error
   texts land in that state, which must therefore outlive the instance. After mpegInFree the two
   counts are compared, so a block that is never returned shows up as a difference. Tests that need
   no such counts pass NULL callbacks or use a bare record. */
typedef struct host_state {
    long allocations;
    long releases;
    long fail_after; /* Refuses every allocation once so many were made; negative never. */
    int errors;
    char last_error[512];
} host_state;

/* A refused request is not counted, so with fail_after at 0 the count stays 0 and every later
   request is refused too; with 2, two succeed and the third gets NULL. */
static void* host_malloc(void* app, uint64_t size) {
    host_state* state = (host_state*)app;
    if (state->fail_after >= 0 && state->allocations >= state->fail_after) return NULL;
    ++state->allocations;
    return malloc((size_t)size);
}

/* Counts calls, not blocks: a release of NULL would also count and upset the balance with the
   allocations. */
static void host_free(void* app, void* block) {
    ++((host_state*)app)->releases;
    free(block);
}

/* Text beyond 511 characters is cut in the state, but the returned length is that of the whole
   text, as vsnprintf gives it. */
static int host_error(void* app, const char* format, ...) {
    host_state* state = (host_state*)app;
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(state->last_error, sizeof state->last_error, format, arguments);
    va_end(arguments);
    ++state->errors;
    return length;
}

/* Callbacks not set here stay NULL, which lets a test see that mpegInCreate fills them in. */
static callback_record callbacks_of(host_state* state) {
    callback_record record;
    memset(&record, 0, sizeof record);
    record.app = state;
    record.malloc = host_malloc;
    record.free = host_free;
    record.err_printf = host_error;
    return record;
}

/* The order matters: clearing leaves fail_after at 0, which would refuse the very first
   allocation, so it is set to -1 afterwards. */
static void reset(host_state* state) {
    memset(state, 0, sizeof *state);
    state->fail_after = -1;
}

/* Expects exactly one failure text since the last call, and that it begins as given. */
static int one_error(host_state* state, const char* beginning) {
    /* Only the length of the expected beginning is compared, so a message may go on with details
       that the test does not fix. */
    const int ok = state->errors == 1 && strncmp(state->last_error, beginning, strlen(beginning)) == 0;
    if (!ok) fprintf(stderr, "  %d errors, last \"%s\"\n", state->errors, state->last_error);
    state->errors = 0;
    state->last_error[0] = '\0';
    return ok;
}

static void test_create_sets_defaults_and_returns_every_block(void) {
    host_state state;
    reset(&state);
    const callback_record callbacks = callbacks_of(&state);
    mpegInInfo* info = mpegInCreate(&callbacks, NULL);
    CHECK(info != NULL);
    /* CHECK only counts a failure and goes on, so the test has to leave by itself before it reads
       through a null pointer. */
    if (!info) return;
    CHECK(info->signature == MPEGIN_SIGNATURE);
    CHECK(info->output_fourcc == FOURCC_BGRA);
    CHECK(info->output_flags == 7 && info->output_flags2 == 7);
    CHECK(info->scan_mode == 1 && info->quiet_search == 1);
    CHECK(info->video_stream == 1 && info->audio_stream == 1 && info->subpic_stream == 0);
    CHECK(info->dvd_title == 1 && info->dvd_angle == 1 && info->dvd_language_unit == 1 &&
          info->dvd_reserved == 8);
    CHECK(info->callbacks.app == &state && info->callbacks.malloc == host_malloc);
    /* The host left both of these NULL; the library put its own in their place. */
    CHECK(info->callbacks.wrn_printf != NULL && info->callbacks.prg_printf != NULL);
    CHECK(info->context != NULL);
    CHECK(mpegInGetVideoDecoderInstance(info) == NULL && mpegInGetAudioDecoderInstance(info) == NULL);
    CHECK(mpegInGetDemuxerInstance(info) == NULL);
    /* With nothing opened, the three queries answer 1, and the error count below shows that they
       do so without a message. */
    CHECK(mpegInVideoAuxinfo(info, 0, 0x10003, NULL, 0) == 1);
    CHECK(mpegInAudioAuxinfo(info, 0, 0x10012, NULL, 0) == 1);
    CHECK(mpegInSubpicAuxinfo(info, 0, 0x10003, NULL, 0) == 1);
    CHECK(state.errors == 0);
    mpegInFree(info);
    /* Requiring at least one allocation keeps 0 == 0 from passing, which would mean that the
       host's callbacks were never used. */
    CHECK(state.allocations >= 1 && state.allocations == state.releases);
}

static void test_default_callbacks(void) {
    mpegInInfo* info = mpegInCreate(NULL, NULL);
    CHECK(info != NULL);
    if (!info) return;
    CHECK(info->callbacks.malloc != NULL && info->callbacks.free != NULL &&
          info->callbacks.err_printf != NULL);
    /* The default prints drop the text and answer its length. */
    CHECK(info->callbacks.err_printf(NULL, "%s-%d", "abc", 12) == 6);
    CHECK(mpegInSetComponentPath(info, 1, 0, "/tmp") == 1);
    mpegInFree(info);
}

static void test_refused_blocks(void) {
    host_state state;
    reset(&state);
    const callback_record callbacks = callbacks_of(&state);

    /* The zeroed block lacks MPEGIN_SIGNATURE, so it is refused and left as it was; it still
       belongs to the host, which frees it. */
    mpegInBlock* unsigned_block = (mpegInBlock*)calloc(1, sizeof(mpegInBlock));
    unsigned_block->info.scan_mode = 5;
    CHECK(mpegInCreate(&callbacks, &unsigned_block->info) == NULL);
    CHECK(unsigned_block->info.scan_mode == 5 && unsigned_block->info.context == NULL);
    free(unsigned_block);

    /* The first request already fails. Creation then gives NULL without an error text, and there
       is nothing to release. */
    state.fail_after = 0;
    CHECK(mpegInCreate(&callbacks, NULL) == NULL);
    CHECK(state.allocations == 0 && state.releases == 0 && state.errors == 0);

    mpegInFree(NULL);
    mpegInInfo record;
    mpegInInfoInit(&record);
    mpegInFree(&record); /* No context: the record is the host's. */
    CHECK(mpegInSetComponentPath(&record, 0, 0, "/tmp") == 1);
    CHECK(mpegInVideoAuxinfo(NULL, 0, 0, NULL, 0) == 1);
    CHECK(mpegInGetDemuxerInstance(NULL) == NULL);
}

static void test_host_block_keeps_its_settings(void) {
    host_state state;
    reset(&state);
    const callback_record callbacks = callbacks_of(&state);
    mpegInBlock* block = (mpegInBlock*)calloc(1, sizeof(mpegInBlock));
    /* The signature must be in place before mpegInCreate, which otherwise refuses the block. */
    block->info.signature = MPEGIN_SIGNATURE;
    block->info.scan_mode = 0;
    block->info.output_fourcc = FOURCC_I420;
    block->info.video_stream = 3;
    mpegInInfo* info = mpegInCreate(&callbacks, &block->info);
    CHECK(info == &block->info);
    CHECK(info->scan_mode == 0 && info->output_fourcc == FOURCC_I420 && info->video_stream == 3);
    /* Fields the host left at zero stay zero: output_flags is 0 here, not the 7 of an instance the
       library allocates. */
    CHECK(info->output_flags == 0 && info->dvd_title == 0);
    CHECK(info->callbacks.app == &state && info->context != NULL);
    /* Releases what the library attached to the block but not the block itself, which is read once
       more before the host frees it. */
    mpegInFree(info);
    CHECK(state.allocations == state.releases);
    CHECK(block->info.signature == MPEGIN_SIGNATURE); /* Still the host's, and still readable. */
    free(block);
}

static void test_info_init(void) {
    mpegInInfo record;
    /* The fill pattern makes stale fields visible: a zero or NULL found below must have been
       written by mpegInInfoInit. */
    memset(&record, 0xAB, sizeof record);
    mpegInInfoInit(&record);
    /* subpic_stream starts at 1 here, while mpegInCreate without a block gives 0; output_fourcc
       differs as well, 0 against FOURCC_BGRA. */
    CHECK(record.output_flags == 7 && record.scan_mode == 1 && record.subpic_stream == 1);
    CHECK(record.output_fourcc == 0 && record.signature == 0 && record.context == NULL);
    CHECK(record.file_name == NULL && record.callbacks.malloc == NULL && record.dvd_reserved == 8);
}

static void test_component_paths(void) {
    host_state state;
    reset(&state);
    const callback_record callbacks = callbacks_of(&state);
    mpegInInfo* info = mpegInCreate(&callbacks, NULL);
    if (!info) {
        CHECK(info != NULL);
        return;
    }
    /* Spelled out as 16-bit units because the width of wchar_t varies by platform; the two units
       before the terminator lie outside ASCII. */
    static const trovix_char16 wide[] = {'/', 't', 'm', 'p', '/', 0x00E9, 0x6F22, 0};
    CHECK(mpegInSetComponentPath(info, 0, STREAM_MPEG2_VIDEO, "/opt/modules") == 0);
    CHECK(mpegInSetComponentPathW(info, 0, STREAM_AAC, wide) == 0);
    /* With a container type given, the stream type 999 is no obstacle. */
    CHECK(mpegInSetComponentPath(info, CONTAINER_MPEG2_TRANSPORT, 999, "/opt/demux/") == 0);
    CHECK(mpegInSetComponentPath(info, 0, 0, NULL) == 0);
    CHECK(mpegInSetComponentPath(info, 0, STREAM_AVC, "") == 0);
    CHECK(state.errors == 0);

    CHECK(mpegInSetComponentPath(info, 1, 0, "/opt") == 1);
    CHECK(one_error(&state, "Unsupported container type"));
    CHECK(mpegInSetComponentPath(info, 11, 0, "/opt") == 1);
    CHECK(one_error(&state, "Unsupported container type"));
    CHECK(mpegInSetComponentPath(info, 0, STREAM_VC3, "/opt") == 1);
    CHECK(one_error(&state, "Unsupported stream type"));

    char long_path[2100];
    memset(long_path, 'a', sizeof long_path);
    /* The terminator at index 2048 makes a path of 2048 characters, one over the limit. It has no
       trailing slash either, so the text expected below shows that the length is checked first. */
    long_path[2048] = '\0';
    CHECK(mpegInSetComponentPath(info, 0, 0, long_path) == 1);
    CHECK(one_error(&state, "Unable to handle codec path with length (2048) > 2047."));
    /* One character less passes the length check and fails on the slash instead, although the
       short path "/opt/modules" was accepted without one. */
    long_path[2047] = '\0';
    CHECK(mpegInSetComponentPath(info, 0, 0, long_path) == 1);
    CHECK(one_error(&state, "Codec path must contain a trailing slash"));
    mpegInFree(info);
    CHECK(state.allocations == state.releases);
}

static void test_version_query(void) {
    CHECK(mpegInGetAPIExt(2) == NULL);
    const api_query_fn query = (api_query_fn)mpegInGetAPIExt(API_EXT_QUERY);
    CHECK(query != NULL);
    if (!query) return;
    char text[API_ANSWER_BYTES];
    /* The version fills exactly 11 characters and the 'x' after them survives, so the answer
       carries no terminator and must not be read as a C string. */
    memset(text, 'x', sizeof text);
    CHECK(query(API_QUERY_VERSION, text) == 0);
    CHECK(memcmp(text, "11.5.0.3450", 11) == 0 && text[11] == 'x');
    /* Zeroed first so that strcmp finds an end even if the answer brings none. */
    memset(text, 0, sizeof text);
    CHECK(query(API_QUERY_PLATFORM, text) == 0 && strcmp(text, "DURIZADOZU_Z64") == 0);
    uint32_t available = 0;
    CHECK(query(API_QUERY_AVAILABLE, &available) == 0 && available == 1);
    CHECK(query(2, text) == 1 && query(API_QUERY_VERSION, NULL) == 1);
    /* Still empty after the refused queries and the errors of earlier tests, which went to the
       err_printf callback. */
    CHECK(mpegInGetLastErrString() != NULL && mpegInGetLastErrString()[0] == '\0');
}

/* No file is opened: the open and split calls answer 0, the frame calls 1 and the sample calls -1. */
static void test_fixed_answers(void) {
    mpegInInfo* info = mpegInCreate(NULL, NULL);
    CHECK(mpegInOpenExisting(info) == 0 && mpegSplit(info) == 0);
    CHECK(mpegInGetNextFrameExisting(info) == 1 && mpegInSeekFrameExisting(info) == 1);
    CHECK(mpegSplitOpenStream(info) == 1 && mpegSplitSeekFrame(info) == 1 && mpegSplitSeekSample(info) == 1);
    CHECK(mpegInGetNextSampleExisting(info) == -1 && mpegInSeekSampleExisting(info) == -1);
    mpegInUpdateFiles(info);
    mpegInCloseExisting(info);
    mpegInFree(info);
}

/* A test that returns early does not stop the later ones; a single failed check makes the exit
   status 1. */
int main(void) {
    test_create_sets_defaults_and_returns_every_block();
    test_default_callbacks();
    test_refused_blocks();
    test_host_block_keeps_its_settings();
    test_info_init();
    test_component_paths();
    test_version_query();
    test_fixed_answers();
    return report_checks();
}
