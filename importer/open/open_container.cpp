// The container open: the kind of the file, its opener, and a reader for each stream that the instance reads.
#include <algorithm>

#include "importer/open/container_kind.h"
#include "importer/open/open_file.h"
#include "instance/containers/dvd/dvd_title.h"
#include "instance/context/container_openers.h"
#include "video/subpicture/subpicture_stream.h"

namespace trovix {
namespace {

/// Where a selection of MPEG audio goes in a file that has none, in this order.
constexpr StreamKind kMovedAudioKinds[] = {StreamKind::lpcm, StreamKind::ac3, StreamKind::pcm,
                                           StreamKind::amr,  StreamKind::wma, StreamKind::dts};

/// Decides the kind of the file by its first bytes; a file that is none of the others is left to the MPEG
/// demuxer.
Status sniff_file(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    const Host& host = context.host;
    HostBuffer buffer;
    if (!buffer.allocate(host, kSniffBytes)) {
        return host.fail("Unable to allocate %d bytes for a file buffer", static_cast<int>(kSniffBytes));
    }
    std::unique_ptr<ByteSource> file = open_byte_source(file_access_of(info), context.file_name);
    if (!file) return host.fail("Unable to open file");
    // A host that reads the file itself says how long it is.
    const size_t wanted = info.user_io
                              ? static_cast<size_t>(std::clamp<int64_t>(info.file_length, 0, kSniffBytes))
                              : kSniffBytes;
    const int64_t count = wanted > 0 ? file->read_at(0, buffer.span().first(wanted)) : 0;
    file.reset();
    if (count <= 0) return host.fail("Unable to read from file");
    const uint32_t container =
        sniff_container(buffer.span().first(static_cast<size_t>(count)), context.source.kind.is_kvb);
    set_kind_from_content(context.source.kind, container);
    if (container == CONTAINER_MATROSKA) context.source.is_matroska = true;
    return kOk;
}

/// The host delivers the coded frames of one video stream.
Status open_external_frames(mpegInInfo& info) {
    const Host& host = info.context->host;
    if (!info.extFrameGetStreamInfo || !info.extFrameRead || !info.extFrameGetFrameInfo) {
        return host.fail("The external frame callbacks are missing");
    }
    externalStreamInfo stream{};
    const int32_t answer = info.extFrameGetStreamInfo(info.user_handle, &stream);
    if (answer != 0) return host.fail("extFrameGetStreamInfo returned %d", answer);
    if (stream.frame_count < 1) return host.fail("The external frame source has no frames");
    if (stream.stream_type != STREAM_MPEG2_VIDEO && stream.stream_type != STREAM_AVC) {
        return host.fail("Unsupported external frame stream type %u", stream.stream_type);
    }
    stream_table_entry entry;
    entry.stream_type = stream.stream_type;
    add_stream_entry(info, StreamKind::video, entry);
    info.context->source.external_frame_count = stream.frame_count;
    info.stream_kind = MPEGIN_KIND_ELEMENTARY;
    return kOk;
}

Status open_by_kind(mpegInInfo& info) {
    const container_kind_flags& kind = info.context->source.kind;
    if (kind.is_mxf) return open_mxf_container(info);
    if (kind.is_mp4) return open_mp4_container(info);
    if (kind.is_asf) return open_asf_container(info);
    if (kind.is_dmf) return open_dmf_container(info);
    return open_mpeg_container(info);
}

/// A selection that names no stream of its kind becomes the first one.
void clamp_to_first(int32_t& selection, size_t count) {
    if (selection < 1 || static_cast<size_t>(selection) > count) selection = 1;
}

void select_video(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    constexpr uint32_t kPictureFlags = MPEGIN_OUTPUT_VIDEO | MPEGIN_OUTPUT_RGB | MPEGIN_OUTPUT_RGB24;
    const bool pictures_wanted = info.use_external_frame || info.output_fourcc != 0 ||
                                 (info.output_flags & kPictureFlags) != 0 || context.source.kind.is_ifo;
    if (!pictures_wanted) info.video_present = 0;
    if (!info.video_present) return;
    clamp_to_first(info.video_stream, stream_table(info, StreamKind::video).size());
    const stream_table_entry* entry = selected_entry(info, StreamKind::video);
    if (!entry || context.readers.video.open_stream_reader(info, entry->address) != kOk)
        info.video_present = 0;
}

void select_subpicture(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    if (!info.subpic_present) return;
    clamp_to_first(info.subpic_stream, stream_table(info, StreamKind::subpicture).size());
    const stream_table_entry* entry = selected_entry(info, StreamKind::subpicture);
    if (!entry || !make_subpicture_state(info) ||
        context.readers.subpicture.open_stream_reader(info, entry->address) != kOk) {
        info.subpic_present = 0;
        return;
    }
    context.subpicture->subpic_current_stream = info.subpic_stream;
}

/// A file without MPEG audio takes the host's MPEG audio selection for the first kind of audio it has. The
/// next open gives the number back, unless the host has chosen anew since.
void move_audio_selection(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    if (info.audio_stream == 0 || !stream_table(info, StreamKind::mpeg_audio).empty()) return;
    for (StreamKind kind : kAudioKinds) {
        if (kind != StreamKind::mpeg_audio && stream_selection(info, kind) != 0) return;
    }
    for (StreamKind kind : kMovedAudioKinds) {
        if (stream_table(info, kind).empty()) continue;
        stream_selection(info, kind) = info.audio_stream;
        context.moved_audio_selection = MovedSelection{kind, info.audio_stream};
        info.audio_stream = 0;
        return;
    }
}

void select_audio(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    if (!(info.output_flags & MPEGIN_OUTPUT_AUDIO)) info.audio_present = 0;
    if (!info.audio_present) return;
    move_audio_selection(info);
    for (StreamKind kind : kAudioKinds) {
        int32_t& selection = stream_selection(info, kind);
        if (selection < 0 || static_cast<size_t>(selection) > stream_table(info, kind).size()) selection = 0;
    }
    const stream_table_entry* entry = selected_audio_entry(info);
    if (!entry || context.readers.audio.open_stream_reader(info, entry->address) != kOk) {
        close_audio_readers(info);
        info.audio_present = 0;
        return;
    }
    // The further channel pairs of a PCM entry are tracks of their own.
    for (const FurtherTrack& track : entry->further_tracks) {
        if (context.readers.tracks.emplace_back().open_stream_reader(info, track.address) != kOk) {
            close_audio_readers(info);
            info.audio_present = 0;
            return;
        }
    }
}

}  // namespace

Status open_container(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    context.demuxer.reset();
    clear_stream_tables(info);
    // Every open starts from cleared flags, so that one instance can open files of any kind in turn.
    context.source = SourceFile{};

    if (info.external_frames) {
        if (open_external_frames(info) != kOk) return kFailed;
    } else {
        if (!context.options.splitter_instance() &&
            !container_type_from_extension(context.source.kind, context.file_name) &&
            sniff_file(info) != kOk) {
            return kFailed;
        }
        const std::string extension = context.file_name.extension();
        if (extension == ".mkv" || extension == ".MKV") context.source.is_matroska = true;
        // What kind of DVD information file it is, before the demuxer reads the titles behind it.
        if (context.source.kind.is_ifo && FindStreams_IFO(info) != kOk) return kFailed;
        if (const Status opened = open_by_kind(info); opened != kOk) return opened;
    }
    info.file_open = 1;

    select_video(info);
    select_subpicture(info);
    select_audio(info);
    if (info.stream_kind == MPEGIN_KIND_ELEMENTARY && info.es_index_mode) context.options.index_mode = true;
    return kOk;
}

}  // namespace trovix
