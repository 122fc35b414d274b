// Closing the media file: what the open made is released in the reverse order.
#include "audio/audio_access.h"
#include "importer/open/open_file.h"
#include "video/subpicture/subpicture_stream.h"
#include "video/video_state.h"

namespace trovix {
namespace {

/// The decoders' configurations that the container openers copied from the file.
void release_stream_buffers(mpegInInfo& info) {
    for (std::vector<stream_table_entry>& table : info.context->source.streams) {
        for (stream_table_entry& entry : table) entry.config.reset();
    }
}

}  // namespace

void close_mpeg_file(mpegInInfo& info) {
    if (!info.context || !info.file_open) return;
    mpegInContext& context = *info.context;
    if (context.video) {
        free_picture_buffers(info);
        release_video_decoder(info);
    }
    release_subpic_decoder(info);
    release_audio_decoder(info);
    context.video_index = VideoIndexStore{};
    context.audio_index = AudioIndexStore{};
    // An index stream's producer may go on notifying after the close: nothing of the instance answers it.
    context.growing.detach();
    context.growing = GrowingIndex{};
    context.readers.video.close_stream_reader();
    context.readers.subpicture.close_stream_reader();
    close_audio_readers(info);
    release_stream_buffers(info);
    context.sleep_mode = false;
    release_demuxer(info);
    // What a fast re-open needs is kept; the states themselves go with the file.
    drop_stream_states(context, false);
}

void release_demuxer(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    if (info.external_frames) {
        // The host's source is its parent's, which ends it.
        if (info.extFrameClose && !context.options.derived_reader) info.extFrameClose(info.user_handle);
    } else {
        context.demuxer.reset();
    }
    info.file_open = 0;
}

void release_subpic_decoder(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    if (context.subpicture) context.subpicture->decoder.reset();
    // A subpicture decoder of mp2v_vdec goes with the video decoder's module.
    context.components.subpic = {};
}

void close_audio_readers(mpegInInfo& info) {
    Readers& readers = info.context->readers;
    readers.audio.close_stream_reader();
    readers.tracks.clear();
}

}  // namespace trovix
