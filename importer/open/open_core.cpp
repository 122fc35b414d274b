// The open core: the settings of an open, the search for video and audio in scan or index mode, and the
// decoders.
#include <cstring>

#include "audio/audio_access.h"
#include "importer/open/open_file.h"
#include "instance/containers/mpeg/stream_class.h"
#include "platform/host/ticks.h"
#include "video/subpicture/subpicture_stream.h"
#include "video/video_state.h"

namespace trovix {
namespace {

constexpr uint32_t kDefaultScanWindow = 3 << 20;

/// The output format that the flags ask for when the host names none; 0 decodes no pictures.
uint32_t fourcc_from_flags(uint32_t flags) {
    constexpr uint32_t kColour = MPEGIN_OUTPUT_VIDEO | MPEGIN_OUTPUT_RGB;
    if ((flags & kColour) == kColour) return flags & MPEGIN_OUTPUT_RGB24 ? FOURCC_BGR3 : FOURCC_BGRA;
    if ((flags & kColour) == MPEGIN_OUTPUT_VIDEO) return FOURCC_YV12;
    return 0;
}

/// An earlier open moved the host's audio selection: it is given back unless the host has chosen since.
void restore_moved_audio_selection(mpegInInfo& info) {
    std::optional<MovedSelection>& moved = info.context->moved_audio_selection;
    if (moved && info.audio_stream == 0 && stream_selection(info, moved->kind) == moved->value) {
        info.audio_stream = moved->value;
        stream_selection(info, moved->kind) = 0;
    }
    moved.reset();
}

/// What an earlier open found and the host reads.
void clear_open_results(mpegInInfo& info) {
    clear_audio_description(info);
    info.video_config_word = 0;
    std::memset(info.video_config_bytes, 0, sizeof info.video_config_bytes);
    info.video_present = 0;
    info.audio_present = 0;
    info.subpic_present = 0;
    clear_stream_tables(info);
    info.stream_kind = MPEGIN_KIND_ELEMENTARY;
    info.stream_class = 0;
    info.excluded_stream_seen = 0;
    info.ts_packet_extra = 0;
    info.index_mode_required = 0;
    for (uint32_t* flag : {&info.avc_present, &info.mpeg4_present, &info.mj2_present, &info.dv_present,
                           &info.hevc_present, &info.prores_present, &info.mjpeg_present, &info.vc1_present,
                           &info.mpeg2_video, &info.sequence_found, &info.gop_header_seen}) {
        *flag = 0;
    }
    info.width = 0;
    info.height = 0;
    // A file without a colour description must not show the last file's.
    info.colour_description = 0;
    info.colour_primaries = 0;
    info.transfer_characteristics = 0;
    info.matrix_coefficients = 0;
    info.frame_rate = 0;
    info.delivered_frame_rate = 0;
    info.picture_type = 0;
    info.temporal_reference = 0;
    info.picture_structure = 0;
    info.frame_count = 0;
    set_total_samples(info, 0);
}

enum class Pass { done, too_little, aborted };

/// The frame search of scan mode, or the index of index mode.
void find_video(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    if (!make_video_state(info)) {
        info.video_present = 0;
        return;
    }
    if (!context.options.index_mode) {
        const Status found = has_packets(info) ? find_video_frames(info) : find_video_frames_es(info);
        if (found != kOk || context.readers.video.error) info.frame_count = 0;
    } else if (setup_video(info) != kOk || context.readers.video.error) {
        info.video_present = 0;
    }
}

Pass search_media(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    info.audio_ready = 0;
    info.frame_count = 0;
    info.total_samples = 0;
    if (info.video_present || context.source.kind.is_ifo) {
        find_video(info);
        if (context.options.index_mode && context.abort_flag) return Pass::aborted;
    }
    // A splitter that is never asked for a time needs no frame count: its byte splits find the pictures.
    const bool needs_frames = !(context.options.splitter_instance() && info.no_time_seek);
    const uint32_t least_frames =
        context.video && needs_frames ? static_cast<uint32_t>(context.video->timeline.scanned_pictures) : 0;
    if (info.video_present) {
        info.current_frame = -1;
        if ((info.frame_count < least_frames || (needs_frames && info.frame_count == 0)) && !info.open_ended)
            return Pass::too_little;
        if (alloc_picture_buffers(info) != kOk) {
            info.video_present = 0;
        } else if (info.subpic_present && init_subpic_stream(info) != kOk) {
            info.subpic_present = 0;
        }
    }
    if (!info.video_present) {
        context.readers.video.close_stream_reader();
        info.frame_count = 0;
    }
    if (!find_audio_for_open(info)) return Pass::aborted;
    // With every picture kept, audio that starts before the video lengthens the video at its front.
    if (const int64_t lead = info.video_present ? audio_lead_over_video(info) : 0; lead > 0) {
        lengthen_video_front(info, lead);
        follow_video_start(info);
    }

    const bool audio_ready = !info.audio_present || info.total_samples > 0;
    if (info.open_ended) return Pass::done;
    if (info.video_present)
        return info.frame_count >= least_frames && audio_ready ? Pass::done : Pass::too_little;
    return audio_ready ? Pass::done : Pass::too_little;
}

/// Scan mode found too little: kOk when the open is to go on in index mode. A host that declines is told
/// nothing more; it reads `index_mode_required`.
Status decide_index_mode(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    if (context.options.index_mode || context.source.kind.is_ifo) {
        return context.host.fail("Unable to find any audio or video data in input file");
    }
    const int32_t policy = info.index_mode_policy;
    const bool accepted =
        policy == MPEGIN_INDEX_WHEN_NEEDED || (policy >= MPEGIN_INDEX_ASK && info.prompt_index_mode &&
                                               info.prompt_index_mode(info.callbacks.app) != 0);
    if (!accepted) {
        info.index_mode_required = 1;
        return kFailed;
    }
    context.options.index_mode = true;
    return kOk;
}

}  // namespace

void start_video_decoder(mpegInInfo& info) {
    if (!info.video_present || info.output_fourcc == 0) return;
    const bool one_step = info.mj2_present || info.prores_present;
    info.seek_step_limit = one_step ? 1 : truncated<int32_t>(info.frame_rate + 0.5);
    if (init_video_decoder(info) != kOk || prime_avc_decoding(info) != kOk) info.video_present = 0;
}

void reset_user_io_size(mpegInInfo& info) {
    OpenOptions& options = info.context->options;
    options.user_io_sized = false;
    if (info.user_io && info.host_frame_count > 0 && info.host_file_length != 0) {
        info.file_length = info.host_file_length;
        options.user_io_sized = true;
    }
}

void reset_index_accessors(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    context.options.sr_mode = info.use_all_frames || context.options.derived_reader;
    context.video_index = VideoIndexStore{};
    context.audio_index = AudioIndexStore{};
    install_memory_index(info);
    // Nothing is open, so no decoder can still need a module.
    context.components = MpegInComponentTable{.paths = context.components.paths};
    info.current_frame = -1;
    clear_stream_tables(info);
    info.file_open = 0;
}

Status check_open_options(mpegInInfo& info, OpenMode mode, void* io_handle) {
    mpegInContext& context = *info.context;
    if (info.use_all_frames && info.use_external_frame) {
        return context.host.fail("An external frame buffer must not be used with the use all frames option");
    }
    // A full open finds everything anew.
    drop_stream_states(context);
    OpenOptions& options = context.options;
    options.mode = mode;
    options.io_handle = io_handle;
    options.decode_audio = (info.output_flags & MPEGIN_OUTPUT_AUDIO) != 0;
    options.scan_step_bytes = static_cast<int32_t>(info.scan_window ? info.scan_window : kDefaultScanWindow);
    options.mpeg2_no_reorder = info.use_external_frame != 0;
    options.index_mode = info.scan_mode == 0;
    context.abort_flag = 0;
    if (info.output_fourcc == 0) info.output_fourcc = fourcc_from_flags(info.output_flags);
    restore_moved_audio_selection(info);
    clear_open_results(info);
    if (info.video_stream == 0) info.video_stream = 1;
    if (info.subpic_stream == 0) info.subpic_stream = 1;
    reset_index_accessors(info);
    info.file_open = 1;
    return kOk;
}

std::optional<Path> check_filename(const mpegInInfo& info, const Host& reporter) {
    Path name = info.file_name ? Path(info.file_name) : Path(info.file_name_w);
    if (name.empty()) {
        reporter.fail("No filename specified");
        return std::nullopt;
    }
    if (name.length() > kLongestFileName) {
        reporter.fail("Unable to handle filename length");
        return std::nullopt;
    }
    return name;
}

Status open_mpeg_file(mpegInInfo& info, OpenMode mode, void* io_handle) {
    mpegInContext& context = *info.context;
    if (info.file_open) return context.host.fail("An MPEG file is already open");
    if (check_open_options(info, mode, io_handle) != kOk) return kFailed;
    if (open_container(info) != kOk) return kFailed;
    for (;;) {
        const Pass pass = search_media(info);
        if (pass == Pass::done) break;
        if (pass == Pass::aborted || decide_index_mode(info) != kOk) return kFailed;
    }
    classify_mpeg_stream(info);
    // The splitter positions without decoding.
    if (!context.options.splitter_instance()) {
        start_video_decoder(info);
        finish_audio_open(info);
    }
    if (!info.video_present && !info.audio_present) {
        return context.host.fail("Unable to decode any audio or video data in input file");
    }
    return kOk;
}

}  // namespace trovix
