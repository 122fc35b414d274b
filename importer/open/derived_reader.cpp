// Readers opened over another instance's open file: a secondary instance, and the raw and decoding AVC SR
// readers. Each reads the video through a reader of its own over its parent's demuxer, with its parent's
// modules, and decodes (or hands out) whole groups of pictures without a read-ahead thread. What it takes
// from its parent it takes by value or by a shared owner, so that its close releases exactly what it owns.
#include "importer/open/derived_reader.h"

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "importer/exports/private_context.h"
#include "importer/open/open_file.h"
#include "video/gop/gop_reader.h"
#include "video/index/video_index.h"
#include "video/video_state.h"

namespace trovix {
namespace {

/// The public record of the parent, with what belongs to the reader put back, and nothing that points into
/// the parent's memory.
void copy_public_record(mpegInInfo& reader, const mpegInInfo& parent, DerivedKind kind,
                        const callback_record& callbacks) {
    mpegInContext* const context = reader.context;
    const uint32_t fourcc = reader.output_fourcc;
    frame_desc* const external_frame = reader.external_frame_desc;
    const uint32_t use_external_frame = reader.use_external_frame;
    reader = parent;
    reader.context = context;
    reader.callbacks = callbacks;
    if (fourcc != 0) reader.output_fourcc = fourcc;
    const bool keeps_external_frame = kind != DerivedKind::secondary && use_external_frame;
    reader.external_frame_desc = keeps_external_frame ? external_frame : nullptr;
    reader.use_external_frame = keeps_external_frame ? use_external_frame : 0;
    for (uint8_t*& plane : reader.planes) plane = nullptr;
    reader.packed_plane = nullptr;
    reader.coded_frame = nullptr;
    reader.coded_frame_size = 0;
    reader.sr_decode = kind == DerivedKind::avc_raw ? 0 : 1;
    reader.flip = kind == DerivedKind::secondary ? parent.flip : 0;
    reader.current_frame = -1;
    reader.current_sample = -1;
    // The AVC readers read pictures only; a secondary reads the audio too.
    if (kind != DerivedKind::secondary) reader.audio_present = 0;
    reader.subpic_present = 0;
}

/// The parent's index, entry by entry through its own accessors: the same whether it was built at open or
/// read from the index files.
Status copy_video_index(mpegInInfo& reader, mpegInInfo& parent) {
    mpegInContext& context = *reader.context;
    const uint32_t count = parent.context->video_index.count;
    video_index_entry entry;
    for (uint32_t number = 0; number < count; ++number) {
        if (!parent.context->functions.get_video_index_entry ||
            parent.context->functions.get_video_index_entry(parent, int32_t(number), entry) != kOk ||
            put_video_entry(reader, int32_t(number), entry) != kOk) {
            return context.host.fail("Unable to allocate memory for video index data");
        }
    }
    context.video_index.count = count;
    return kOk;
}

/// The context of the reader, made from its parent's by value.
void copy_context(mpegInInfo& reader, const mpegInInfo& parent, const callback_record& callbacks) {
    mpegInContext& context = *reader.context;
    const mpegInContext& from = *parent.context;
    context.host = Host(&callbacks);
    context.components = from.components;  // Shared modules: the last owner unloads them.
    context.file_name = from.file_name;
    context.options = from.options;
    context.options.derived_reader = true;
    context.options.sr_mode = true;
    context.options.mpeg2_no_reorder = reader.use_external_frame != 0;
    context.options.probe = false;
    context.source = from.source;
    context.demuxer = from.demuxer;
    context.functions = from.functions;
    context.abort_flag = 0;
    context.sleep_mode = false;
    context.busy = false;
    install_memory_index(reader);
}

Status open_video_side(mpegInInfo& reader, mpegInInfo& parent, DerivedKind kind) {
    mpegInContext& context = *reader.context;
    if (!make_video_state(reader)) return kFailed;
    context.video->format = parent.context->video->format;
    context.video->timeline = parent.context->video->timeline;
    if (copy_video_index(reader, parent) != kOk) return kFailed;
    if (context.readers.video.open_stream_reader(reader, parent.context->readers.video.link.stream) != kOk) {
        return kFailed;
    }
    if (alloc_picture_buffers(reader) != kOk) return kFailed;
    if (kind == DerivedKind::avc_raw) {
        select_video_functions_avc_sr_raw(reader);
        return kOk;
    }
    return init_video_decoder(reader);
}

/// The parent's audio index, entry by entry through its own accessors.
Status copy_audio_index(mpegInInfo& reader, mpegInInfo& parent) {
    mpegInContext& context = *reader.context;
    const uint32_t count = parent.context->audio_index.count;
    audio_index_entry entry;
    for (uint32_t number = 0; number < count; ++number) {
        if (!parent.context->functions.get_audio_index_entry ||
            parent.context->functions.get_audio_index_entry(parent, int32_t(number), entry) != kOk ||
            context.functions.put_audio_index_entry(reader, int32_t(number), entry) != kOk) {
            return context.host.fail("Unable to allocate memory for audio index data");
        }
    }
    context.audio_index.count = count;
    return kOk;
}

/// A secondary's audio: what the parent's open found of the stream, its index, readers of its own over the
/// parent's demuxer (one a further track), and a decoder of its own, standing on sample 0.
Status open_audio_side(mpegInInfo& reader, mpegInInfo& parent) {
    mpegInContext& context = *reader.context;
    const mpegInContext& from = *parent.context;
    if (!from.audio || !make_audio_state(reader)) return kFailed;
    context.audio->stream = from.audio->stream;
    context.audio->pcm.layout = from.audio->pcm.layout;
    context.audio->pcm.packets = from.audio->pcm.packets;
    context.audio->pcm.track_packets = from.audio->pcm.track_packets;
    context.audio->pcm.coded_bytes = from.audio->pcm.coded_bytes;
    if (copy_audio_index(reader, parent) != kOk) return kFailed;
    if (context.readers.audio.open_stream_reader(reader, from.readers.audio.link.stream) != kOk)
        return kFailed;
    for (const stream_reader& track : from.readers.tracks) {
        if (context.readers.tracks.emplace_back().open_stream_reader(reader, track.link.stream) != kOk)
            return kFailed;
    }
    set_audio_frame_functions(reader);
    if (init_audio_decoder(reader) != kOk) return kFailed;
    return SeekSamples(reader, nullptr, 0, 0) < 0 ? kFailed : kOk;
}

}  // namespace

Status open_derived_reader(mpegInInfo& reader, mpegInInfo& parent, DerivedKind kind) {
    // A secondary may be opened over audio alone; the AVC readers read pictures.
    const bool has_video = parent.video_present && parent.context && parent.context->video;
    if (!parent.context || !parent.file_open || (kind != DerivedKind::secondary && !has_video))
        return kFailed;
    if (reader.context && reader.file_open) return reader.context->host.fail("An MPEG file is already open");
    callback_record callbacks{};
    init_callback_record(&callbacks, &parent.callbacks);
    if (!reader.context && alloc_private_context(reader, callbacks) != kOk) return kFailed;
    copy_public_record(reader, parent, kind, callbacks);
    copy_context(reader, parent, callbacks);
    reader.file_open = 1;
    // In pass-through a secondary sets up no video.
    const bool video_side = has_video && !(kind == DerivedKind::secondary && reader.audio_passthrough);
    if (!video_side) reader.video_present = 0;
    if (video_side && open_video_side(reader, parent, kind) != kOk) {
        close_derived_reader(reader);
        return kFailed;
    }
    if (kind == DerivedKind::secondary && reader.audio_present && open_audio_side(reader, parent) != kOk) {
        close_derived_reader(reader);
        return kFailed;
    }
    return kOk;
}

void close_derived_reader(mpegInInfo& reader) {
    if (!reader.context || !reader.file_open) return;
    close_mpeg_file(reader);
    drop_stream_states(*reader.context);
    if (!reader.context->in_create_block) release_private_context(reader);
}

}  // namespace trovix
