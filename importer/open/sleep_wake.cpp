// Sleep closes an open instance's files and decoders without forgetting where it stands; wake opens them
// again and returns to the frame and the sample that were current.
#include "audio/audio_access.h"
#include "importer/open/open_file.h"
#include "video/subpicture/subpicture_stream.h"
#include "video/video_state.h"

namespace trovix {
namespace {

/// The parsers of the streams that are read, video first.
std::vector<stream_reader*> readers_in_use(mpegInInfo& info) {
    Readers& readers = info.context->readers;
    std::vector<stream_reader*> in_use;
    if (info.video_present) in_use.push_back(&readers.video);
    if (info.audio_present) {
        in_use.push_back(&readers.audio);
        for (stream_reader& track : readers.tracks) in_use.push_back(&track);
    }
    if (info.subpic_present) in_use.push_back(&readers.subpicture);
    return in_use;
}

template <class Store>
void close_index_file(Store& store) {
    store.reopen_at_wake = static_cast<bool>(store.file);
    store.file.close();
}

/// Seeks the frame that was current again, with the host's frame set aside.
Status return_to_frame(mpegInInfo& info) {
    frame_desc* const host_frame = info.external_frame_desc;
    info.external_frame_desc = nullptr;
    const int32_t frame = info.current_frame;
    // These codecs decode from frame 0 again, whatever the frame.
    const bool restarts = info.avc_present || info.hevc_present || info.prores_present;
    Status result = kOk;
    if (frame < 0 || static_cast<uint32_t>(frame) >= info.frame_count) {
        if (restarts) result = seek_frame(info, 0);
    } else {
        info.current_frame = -1;
        if (restarts && frame != 0) result = seek_frame(info, 0);
        if (result == kOk) result = seek_frame(info, frame);
    }
    info.external_frame_desc = host_frame;
    return result;
}

Status restore_decoders(mpegInInfo& info) {
    if (info.video_present) {
        if (alloc_picture_buffers(info) != kOk) return kFailed;
        if (info.output_fourcc != 0 && init_video_decoder(info) != kOk) return kFailed;
    }
    if (info.audio_present && init_audio_decoder(info) != kOk) return kFailed;
    return kOk;
}

}  // namespace

void sleep_files(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    if (context.busy) {
        context.host.fail("Re-entrant call to sleepFiles");
        return;
    }
    const BusyScope busy(context);
    if (context.sleep_mode || !info.file_open) return;
    if (context.video) {
        free_picture_buffers(info);
        release_video_decoder(info);
    }
    release_subpic_decoder(info);
    release_audio_decoder(info);
    close_index_file(context.video_index);
    close_index_file(context.audio_index);
    for (stream_reader* reader : readers_in_use(info)) reader->sleep_parser();
    context.sleep_mode = true;
}

Status wake_files(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    if (context.busy) return context.host.fail("Re-entrant call to wakeFiles");
    const BusyScope busy(context);
    if (!context.sleep_mode) return kFailed;
    for (stream_reader* reader : readers_in_use(info)) {
        if (!reader->wake_parser()) return context.host.fail("Unable to open the file again after sleep");
    }
    if (restore_decoders(info) != kOk) return kFailed;
    if ((context.video_index.reopen_at_wake || context.audio_index.reopen_at_wake) &&
        reopen_index_files(info) != kOk) {
        return kFailed;
    }
    // An index that is read from its file cannot serve without it.
    if ((context.video_index.reopen_at_wake && !context.video_index.file) ||
        (context.audio_index.reopen_at_wake && !context.audio_index.file)) {
        return context.host.fail("Unable to open the index files again after sleep");
    }
    context.sleep_mode = false;
    if (info.video_present && return_to_frame(info) != kOk) return kFailed;
    if (info.audio_present && info.current_sample >= 0 && info.current_sample < info.total_samples) {
        const int64_t sample = info.current_sample;
        info.current_sample = -1;
        if (SeekSamples(info, nullptr, sample, 0) < 0) return kFailed;
    }
    return kOk;
}

}  // namespace trovix
