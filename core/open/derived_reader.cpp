// Readers opened over another instance's open file: a secondary instance, and the raw and decoding AVC SR
// readers. Each reads the video through a reader of its own over its parent's demuxer, with its parent's
// modules, and decodes (or hands out) whole groups of pictures without a read-ahead thread. What it takes
// from its parent it takes by value or by a shared owner, so that its close releases exactly what it owns.
#include "core/open/derived_reader.h"
#include "core/exports/private_context.h"
#include "core/open/open_file.h"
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
    // A second reader reads pictures only.
    reader.audio_present = 0;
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

}  // namespace

Status open_derived_reader(mpegInInfo& reader, mpegInInfo& parent, DerivedKind kind) {
    if (!parent.context || !parent.file_open || !parent.video_present || !parent.context->video)
        return kFailed;
    if (reader.context && reader.file_open) return reader.context->host.fail("An MPEG file is already open");
    callback_record callbacks{};
    init_callback_record(&callbacks, &parent.callbacks);
    if (!reader.context && alloc_private_context(reader, callbacks) != kOk) return kFailed;
    copy_public_record(reader, parent, kind, callbacks);
    copy_context(reader, parent, callbacks);
    reader.file_open = 1;
    if (open_video_side(reader, parent, kind) != kOk) {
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
