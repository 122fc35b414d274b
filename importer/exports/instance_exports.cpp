// Create, free and the small exports of the importer family that need no open file.
#include <trovix/mpegin.h>
#include <trovix/mpegsplit.h>

#include <cstring>
#include <new>

#include "audio/audio_state.h"
#include "importer/exports/private_context.h"
#include "importer/open/open_file.h"
#include "video/subpicture/subpicture_stream.h"
#include "video/video_state.h"

using namespace trovix;

namespace {

/// The defaults of a new instance's settings, which a block of the host's keeps as it brought them.
void set_default_settings(mpegInInfo& info, bool with_fourcc) {
    info.output_flags = MPEGIN_OUTPUT_VIDEO | MPEGIN_OUTPUT_RGB | MPEGIN_OUTPUT_AUDIO;
    info.output_flags2 = info.output_flags;
    info.scan_mode = 1;
    info.quiet_search = 1;
    info.audio_stream = 1;
    info.video_stream = 1;
    info.dvd_language_unit = 1;
    info.dvd_angle = 1;
    info.dvd_reserved = 8;
    info.dvd_title = 1;
    // mpegInCreate asks for the FOURCC default in a block it allocates. mpegInInfoInit does not,
    // and leaves the field at the zero of its memset.
    if (with_fourcc) info.output_fourcc = FOURCC_BGRA;
}

// The pointer is borrowed: the video state goes on owning the decoder, and the pointer is of no
// use once that state is dropped. The context must exist. The two getters below follow the same
// rule.
bufstream* video_decoder_of(const mpegInInfo& info) {
    return info.context->video ? info.context->video->decoder.stream.get() : nullptr;
}

bufstream* audio_decoder_of(const mpegInInfo& info) {
    return info.context->audio ? info.context->audio->decoding.audio_decoder.get() : nullptr;
}

bufstream* subpic_decoder_of(const mpegInInfo& info) {
    return info.context->subpicture ? info.context->subpicture->decoder.get() : nullptr;
}

// Answers 1 when there is no decoder, as when the stream has not been set up. Otherwise the
// decoder's own result is passed on unchanged.
uint32_t forward_auxinfo(bufstream* decoder, uint32_t offset, uint32_t id, void* data, uint32_t size) {
    if (!decoder) return 1;
    return decoder->auxinfo(decoder, offset, id, data, size);
}

// The getters follow info.context without a test, so the test is made here before one is called.
template <class Getter>
bufstream* decoder_instance(mpegInInfo* info, Getter getter) {
    if (!info || !info->context) return nullptr;
    return getter(*info);
}

// Answers 0 when the query was served and 1 for a null buffer or an unknown id. No buffer size is
// passed, so the caller must bring room for the answer to the id it asks for.
int32_t answer_api_query(uint32_t id, void* answer) {
    if (!answer) return 1;
    switch (id) {
        case API_QUERY_AVAILABLE: {
            const uint32_t available = 1;
            std::memcpy(answer, &available, sizeof available);
            return 0;
        }
        case API_QUERY_VERSION:
            // The last byte of the text array is left out of the copy. A caller who wants to read
            // the answer as a C string should clear the buffer first.
            std::memcpy(answer, kLibraryVersionText, sizeof kLibraryVersionText - 1);
            return 0;
        case API_QUERY_PLATFORM:
            std::memcpy(answer, kLibraryPlatformText, sizeof kLibraryPlatformText - 1);
            return 0;
        default: return 1;
    }
}

/// Only clearing writes it, so it always reads as an empty text.
char g_last_error[32768];

// The path is kept in the context of this one instance, so a setting made here does not reach
// other instances.
int32_t set_component_path(mpegInInfo* info, uint32_t container_type, uint32_t stream_type,
                           const Path& path) {
    return with_instance(info, kFailed, [&](mpegInInfo& instance) {
        mpegInContext& context = *instance.context;
        return context.components.paths.set(context.host, Family::importer, container_type, stream_type,
                                            path);
    });
}

}  // namespace

// Nothing ever writes a text here, so instances on several threads only read it.
void trovix::clear_last_error() {
    if (g_last_error[0] != '\0') g_last_error[0] = '\0';
}

// With a null block, a zeroed block is allocated and given the default settings. A block of the
// caller's must already carry the signature, and its settings are kept. Both ways end with a new
// context built inside the block.
TROVIX_API mpegInInfo* mpegInCreate(const callback_record* callbacks, mpegInInfo* block) {
    return without_exceptions<mpegInInfo*>(nullptr, [&]() -> mpegInInfo* {
        const Host host(callbacks);
        auto* created = reinterpret_cast<mpegInBlock*>(block);
        bool caller_owned = created != nullptr;
        if (created) {
            // Tested before the context field is used. Without the signature the memory cannot be
            // taken for an instance block.
            if (created->info.signature != MPEGIN_SIGNATURE) return nullptr;
            // A block that still holds its live context: what that instance holds (its file, modules and
            // read-ahead thread) is released first, and whoever owned the block still owns it.
            mpegInContext* live = created->info.context;
            // The stored pointer is followed only if it equals the address of this block's own
            // storage. Other values, null included, do not describe a context living in this
            // block, and it is then set up as a fresh one.
            if (live && static_cast<void*>(live) == static_cast<void*>(created->private_storage)) {
                // Ownership is read first because release_private_context destroys the context
                // that holds it. Without this, reusing a block from an earlier allocation would
                // mark it as the caller's, and mpegInFree would not release it.
                caller_owned = live->caller_owned;
                close_mpeg_file(created->info);
                release_private_context(created->info);
            }
        } else {
            created = static_cast<mpegInBlock*>(host.allocate(sizeof(mpegInBlock)));
            if (!created) return nullptr;
            // Zeroing comes before the signature and the defaults, which it would otherwise wipe
            // out.
            std::memset(static_cast<void*>(created), 0, sizeof(mpegInBlock));
            created->info.signature = MPEGIN_SIGNATURE;
            set_default_settings(created->info, true);
        }
        mpegInInfo& info = created->info;
        info.callbacks = *host.callbacks();
        // Constructs the context in place over private_storage, so an earlier live context must be
        // gone by now. That is why the release above comes first.
        info.context = make_block_context(*created, host);
        info.context->caller_owned = caller_owned;
        return &info;
    });
}

// Closes the file, destroys the context and then, if mpegInCreate allocated the block, gives the
// block back. A record whose context lives outside a create block stays with its caller. A null
// context makes the call do nothing.
TROVIX_API void mpegInFree(mpegInInfo* info) {
    if (!info || !info->context) return;
    without_exceptions(0, [&] {
        mpegInContext& context = *info->context;
        // The decision and the Host are copied out now because release_private_context ends the
        // context's life. The block has to go last, since the context is stored inside it.
        const bool release_block = context.in_create_block && !context.caller_owned;
        const Host host = context.host;
        close_mpeg_file(*info);
        release_private_context(*info);
        if (release_block) host.release(info);
        return 0;
    });
}

// Meant for a record without a live context: the memset also clears the context pointer and the
// callbacks, so a context still attached would be lost. The signature stays zero, so the result
// cannot be passed to mpegInCreate as a block.
TROVIX_API void mpegInInfoInit(mpegInInfo* info) {
    if (!info) return;
    std::memset(static_cast<void*>(info), 0, sizeof *info);
    set_default_settings(*info, false);
    // Set here and not in the shared defaults, so a block allocated by mpegInCreate starts with
    // subpic_stream at 0.
    info->subpic_stream = 1;
}

TROVIX_API bufstream* mpegInGetAudioDecoderInstance(mpegInInfo* info) {
    return decoder_instance(info, audio_decoder_of);
}

TROVIX_API bufstream* mpegInGetVideoDecoderInstance(mpegInInfo* info) {
    return decoder_instance(info, video_decoder_of);
}

// Hands out the handle of the active demuxer without giving up ownership. Null means that there is
// no context or no demuxer.
TROVIX_API void* mpegInGetDemuxerInstance(mpegInInfo* info) {
    if (!info || !info->context || !info->context->demuxer) return nullptr;
    return info->context->demuxer->handle();
}

TROVIX_API uint32_t mpegInVideoAuxinfo(mpegInInfo* info, uint32_t offset, uint32_t id, void* data,
                                       uint32_t size) {
    // With mj2_present set the answer is 1 straight away, and the video decoder is not asked.
    if (!info || !info->context || info->mj2_present) return 1;
    return without_exceptions<uint32_t>(
        1, [&] { return forward_auxinfo(video_decoder_of(*info), offset, id, data, size); });
}

TROVIX_API uint32_t mpegInSubpicAuxinfo(mpegInInfo* info, uint32_t offset, uint32_t id, void* data,
                                        uint32_t size) {
    if (!info || !info->context) return 1;
    return without_exceptions<uint32_t>(
        1, [&] { return forward_auxinfo(subpic_decoder_of(*info), offset, id, data, size); });
}

TROVIX_API uint32_t mpegInAudioAuxinfo(mpegInInfo* info, uint32_t offset, uint32_t id, void* data,
                                       uint32_t size) {
    if (!info || !info->context) return 1;
    return without_exceptions<uint32_t>(1, [&]() -> uint32_t {
        // The decoder is asked first, and the record follows after it answers 0. A refused setting
        // therefore does not change the channels or sample width that the record reports.
        const uint32_t result = forward_auxinfo(audio_decoder_of(*info), offset, id, data, size);
        if (result != 0) return result;
        return follow_audio_output_change(*info, id, static_cast<const uint8_t*>(data), size);
    });
}

TROVIX_API int32_t mpegInSetComponentPath(mpegInInfo* info, uint32_t container_type, uint32_t stream_type,
                                          const char* path) {
    return set_component_path(info, container_type, stream_type, Path(path));
}

TROVIX_API int32_t mpegInSetComponentPathW(mpegInInfo* info, uint32_t container_type, uint32_t stream_type,
                                           const trovix_char16* path) {
    return set_component_path(info, container_type, stream_type, Path(path));
}

// An unknown selector gives null, so the result must be tested. The function type is generic: the
// caller must cast it back to one taking a uint32_t and a void* and returning int32_t before
// calling it.
TROVIX_API trovix_function mpegInGetAPIExt(int32_t selector) {
    return selector == API_EXT_QUERY ? reinterpret_cast<trovix_function>(answer_api_query) : nullptr;
}

TROVIX_API const char* mpegInGetLastErrString(void) { return g_last_error; }

// This export and those below it do no work and do not look at the record. The fixed results
// differ by kind: the frame calls answer 1 and the two sample calls here answer -1.
TROVIX_API int32_t mpegInOpenExisting(mpegInInfo*) { return 0; }
TROVIX_API int32_t mpegInGetNextFrameExisting(mpegInInfo*) { return 1; }
TROVIX_API int32_t mpegInSeekFrameExisting(mpegInInfo*) { return 1; }
TROVIX_API int32_t mpegInGetNextSampleExisting(mpegInInfo*) { return -1; }
TROVIX_API int32_t mpegInSeekSampleExisting(mpegInInfo*) { return -1; }
TROVIX_API void mpegInUpdateFiles(mpegInInfo*) {}
TROVIX_API void mpegInCloseExisting(mpegInInfo*) {}
TROVIX_API int32_t mpegSplit(mpegInInfo*) { return 0; }
TROVIX_API int32_t mpegSplitOpenStream(mpegInInfo*) { return 1; }
TROVIX_API int32_t mpegSplitSeekFrame(mpegInInfo*) { return 1; }
TROVIX_API int32_t mpegSplitSeekSample(mpegInInfo*) { return 1; }
