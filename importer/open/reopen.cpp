// Opening the same file again: when neither the file nor the settings that shape an open have changed, the
// container is opened again and what the last open found is kept, without scanning.
#include "importer/open/open_file.h"
#include "video/subpicture/subpicture_stream.h"
#include "video/video_state.h"

namespace trovix {
namespace {

ReopenRecord reopen_record_of(const mpegInInfo& info, const FileStatus& file) {
    return {.file = file,
            .video_stream = info.video_stream,
            .audio_stream = info.audio_stream,
            .reopen_tag = info.reopen_tag,
            .subpic_stream = info.subpic_stream,
            .demux_setting_a = info.demux_setting_a,
            .demux_setting_b = info.demux_setting_b,
            .use_external_frame = info.use_external_frame,
            .use_all_frames = info.use_all_frames};
}

/// Where the video reader starts: byte 0 of a container that is positioned by sample or time.
int64_t video_start_of(const mpegInInfo& info) {
    if (info.context->source.kind.seeks_by_sample()) return 0;
    return info.context->video->timeline.video_start_byte;
}

Status reopen_video(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    if (!restore_video_state(info)) return kFailed;
    const int64_t start = video_start_of(info);
    const bool found = context.readers.video.seek_stream_reader(start) && next_picture_header(info) == kOk &&
                       alloc_picture_buffers(info) == kOk;
    if (!found) {
        info.frame_count = 0;
    } else if (info.output_fourcc != 0 && init_video_decoder(info) != kOk) {
        info.video_present = 0;
    } else if (info.output_fourcc != 0 && prime_avc_decoding(info) != kOk) {
        return kFailed;
    }
    if (info.subpic_present && !context.readers.subpicture.seek_stream_reader(start)) {
        context.readers.subpicture.close_stream_reader();
        info.subpic_present = 0;
    }
    return info.frame_count > 0 ? kOk : kFailed;
}

}  // namespace

bool can_reopen_unchanged_file(const mpegInInfo& info) {
    const mpegInContext& context = *info.context;
    const container_kind_flags& kind = context.source.kind;
    // Only a scan-mode open can be repeated without its scan, and only while the host still wants scan mode.
    if (!context.reopen || kind.is_kvb || kind.is_ifo || context.options.index_mode || info.scan_mode == 0) {
        return false;
    }
    const std::optional<FileStatus> file = file_status(context.file_name);
    return file && reopen_record_of(info, *file) == *context.reopen;
}

void remember_opened_file(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    const std::optional<FileStatus> file = file_status(context.file_name);
    if (file) {
        context.reopen = reopen_record_of(info, *file);
    } else {
        context.reopen.reset();
    }
}

Status reopen_unchanged_file(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    // What the last open gave up stays given up: the container open would offer it again.
    const uint32_t had_video = info.video_present;
    const uint32_t had_audio = info.audio_present;
    const uint32_t had_subpictures = info.subpic_present;
    info.file_open = 1;
    if (open_container(info) != kOk) return kFailed;
    info.video_present &= had_video;
    info.audio_present &= had_audio;
    info.subpic_present &= had_subpictures;
    if (!info.video_present) context.readers.video.close_stream_reader();
    if (!info.subpic_present) context.readers.subpicture.close_stream_reader();
    if (!info.audio_present) close_audio_readers(info);

    if (info.video_present && reopen_video(info) != kOk) {
        close_mpeg_file(info);
        return kFailed;
    }
    if (info.audio_present && reopen_audio(info) != kOk) {
        close_mpeg_file(info);
        return kFailed;
    }
    if (!info.video_present && !info.audio_present) {
        return context.host.fail("Unable to decode any audio or video data in input file");
    }
    return kOk;
}

}  // namespace trovix
