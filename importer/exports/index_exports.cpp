// The exports of the index files: save, open from them, and the MP4 demuxer's sample entries.
#include <trovix/mpegin.h>

#include "importer/exports/private_context.h"
#include "importer/index_files/index_files.h"
#include "importer/open/open_file.h"

using namespace trovix;

namespace {

// A null name means that this index is not wanted. From here on the empty Path stands for that, so
// callers test empty() and not the pointer.
template <class Char>
Path name_or_empty(const Char* name) {
    return name ? Path(name) : Path();
}

// Serves the narrow and the wide export alike, since Path can be built from either kind of
// character. One index is enough; the missing one is passed on as an empty Path.
template <class Char>
int32_t open_from_index_files(mpegInInfo* info, const Char* audio_index, const Char* video_index,
                              uint32_t into_memory) {
    if (!info) return kFailed;
    const Path audio = name_or_empty(audio_index);
    const Path video = name_or_empty(video_index);
    // With no index named this becomes an ordinary open, and mpegInOpenMPEG does its own checks.
    if (audio.empty() && video.empty()) return mpegInOpenMPEG(info);
    return without_exceptions<int32_t>(kFailed, [&]() -> int32_t {
        // A context may not exist yet, so messages go through a Host made from the record's own
        // callbacks.
        const Host host = complete_host_record(*info);
        if (info->context && info->file_open) return host.fail("An MPEG file is already open");
        std::optional<Path> name = check_filename(*info, host);
        // The name is tested first, so a refused name does not create a context.
        if (!name || ensure_context(*info) != kOk) return kFailed;
        info->context->file_name = std::move(*name);
        // load_index_files takes the video index before the audio index, the reverse of the
        // exports. Both are Paths, so the compiler would not notice a swap.
        if (load_index_files(*info, video, audio, into_memory != 0) != kOk) {
            // Undoes what the failed load has opened. This can also free the context, so
            // info->context must not be used after it.
            mpegInCloseMPEG(info);
            return kFailed;
        }
        return kOk;
    });
}

// Refuses to save unless a file is open in index mode and awake. At least one name must be given,
// and the order turns to video first in the last call.
template <class Char>
int32_t save_to_index_files(mpegInInfo* info, const Char* audio_index, const Char* video_index) {
    return with_instance(info, kFailed, [&](mpegInInfo& instance) -> int32_t {
        const mpegInContext& context = *instance.context;
        if (!instance.file_open || !context.options.index_mode)
            return context.host.fail("No indexes are present");
        if (context.sleep_mode) return context.host.fail("Sleep mode is active");
        const Path audio = name_or_empty(audio_index);
        const Path video = name_or_empty(video_index);
        if (audio.empty() && video.empty()) return context.host.fail("Invalid parameters");
        return save_index_files(instance, video, audio);
    });
}

}  // namespace

TROVIX_API int32_t mpegInOpenMPEGIdx(mpegInInfo* info, const char* audio_index, const char* video_index,
                                     uint32_t into_memory) {
    return open_from_index_files(info, audio_index, video_index, into_memory);
}

TROVIX_API int32_t mpegInOpenMPEGIdxW(mpegInInfo* info, const trovix_char16* audio_index,
                                      const trovix_char16* video_index, uint32_t into_memory) {
    return open_from_index_files(info, audio_index, video_index, into_memory);
}

TROVIX_API int32_t mpegInSaveIdx(mpegInInfo* info, const char* audio_index, const char* video_index) {
    return save_to_index_files(info, audio_index, video_index);
}

TROVIX_API int32_t mpegInSaveIdxW(mpegInInfo* info, const trovix_char16* audio_index,
                                  const trovix_char16* video_index) {
    return save_to_index_files(info, audio_index, video_index);
}

// Puts one question to the MP4 demuxer about a single video sample. The caller's entry is written
// after the last check has passed, so a failed call leaves its old content in place.
TROVIX_API int32_t mpegInGetVideoIdxEntry(mpegInInfo* info, int32_t frame, mpegInVideoIdxEntry* entry) {
    return with_instance(info, kFailed, [&](mpegInInfo& instance) -> int32_t {
        mpegInContext& context = *instance.context;
        const Host& host = context.host;
        if (!instance.video_present) return host.fail("No video available");
        if (!context.source.kind.is_mp4 || !context.demuxer) return host.fail("MP4 demuxer is not active");
        // Frames count from 0: with a frame_count of 100, frame 99 is the last one accepted. The
        // sign is tested before the cast to unsigned.
        if (frame < 0 || static_cast<uint32_t>(frame) >= instance.frame_count)
            return host.fail("Invalid frameNum parameter");
        if (!entry) return host.fail("Invalid p_entry parameter");
        ParserLink& link = context.readers.video.link;
        mp4_seek_record request{};
        request.parser = link.parser;
        request.stream_index = link.stream.stream_index;
        request.sample = frame;
        // The times start at -1, so one that the demuxer does not fill in can be told from a real
        // time of 0.
        request.key_time = -1;
        request.target_time = -1;
        const std::optional<int32_t> answer = context.demuxer->sample_info(link, request);
        // An empty answer means the demuxer cannot serve this request at all, and it gets a
        // message here. A non-zero answer is the demuxer's own failure and adds no message.
        if (!answer) return host.fail("Not supported in the MP4 demuxer");
        if (*answer != 0) return kFailed;
        *entry = mpegInVideoIdxEntry{};
        // A frame is marked as a key frame when the key sample is the frame itself. Reading
        // indexes 30 and 30 set the flag; 24 and 30 do not.
        const bool key = request.key_reading_index == request.target_reading_index;
        entry->flags = MPEGIN_IDX_ENTRY_SAMPLE | (key ? MPEGIN_IDX_ENTRY_KEY : 0u);
        entry->target_time = static_cast<uint64_t>(request.target_time);
        return kOk;
    });
}
