// MP4 and MOV files over mp4_demux: one title, positioned by sample number or by seconds.
#include <cmath>

#include "container/streams/stream_instance.h"

namespace trovix {
namespace {

const mp4_dmux_struct& entries(const trovixContext& context) { return context.demuxers.mp4.entries; }

void mp4_container_close(trovixContext& context) {
    if (!context.demuxer) return;
    entries(context).mp4DemuxClose(context.demuxer);
    entries(context).mp4DemuxFree(context.demuxer);
    context.demuxer = nullptr;
}

uint32_t mp4_parser_create(trovixContext& context, stream_instance& stream) {
    mp4_parser_settings settings{};
    settings.options = stream.settings.parser_options;
    settings.annex_b_output = 1;
    settings.insert_parameter_sets = 1;
    settings.adts_output = 1;
    stream.parser_id = entries(context).mp4DemuxNewParser(context.demuxer, &settings);
    if (!stream.parser_id) return context.fail(TVX_FAILED, "Unable to create a parser object");
    mp4_stream_settings add{};
    add.stream_index = stream.item->stream_index;
    add.output = stream.packet_stream.get();
    return static_cast<uint32_t>(entries(context).mp4DemuxAddStream(context.demuxer, stream.parser_id, &add));
}

void mp4_parser_free(trovixContext& context, stream_instance& stream) {
    if (stream.parser_id >= 1 && context.demuxer)
        entries(context).mp4DemuxFreeParser(context.demuxer, stream.parser_id);
    stream.parser_id = 0;
}

void mp4_parser_sleep(trovixContext& context, stream_instance& stream) {
    if (context.demuxer) entries(context).mp4DemuxSleepParser(context.demuxer, stream.parser_id);
}

uint32_t mp4_parser_wake(trovixContext& context, stream_instance& stream) {
    if (!context.demuxer) return TVX_FAILED;
    return static_cast<uint32_t>(entries(context).mp4DemuxWakeParser(context.demuxer, stream.parser_id));
}

uint32_t run_seek(trovixContext& context, mp4_seek_record& record, SeekTimes& times) {
    const int32_t result = entries(context).mp4DemuxSeek(context.demuxer, &record);
    if (result != DEMUX_SEEK_OK) return static_cast<uint32_t>(result);
    times.resume = record.key_time;
    times.target = record.target_time;
    return TVX_OK;
}

mp4_seek_record seek_record(const stream_instance& stream) {
    mp4_seek_record record{};
    record.parser = stream.parser_id;
    record.stream_index = stream.item->stream_index;
    record.key_time = -1;
    record.target_time = -1;
    return record;
}

uint32_t mp4_seek_sample(trovixContext& context, stream_instance& stream, tvx_seek_settings_t& seek,
                         SeekTimes& times) {
    const double rate = get_seek_rate(context, *stream.item, seek);
    if (rate < 0) return TVX_INVALID;
    mp4_seek_record record = seek_record(stream);
    const double ticks = (seek.flags & TVX_SEEK_TIME) ? static_cast<double>(seek.position)
                                                      : static_cast<double>(seek.position) * rate;
    record.seconds = ticks / static_cast<double>(kTicksPerSecond);
    return run_seek(context, record, times);
}

uint32_t mp4_seek(trovixContext& context, stream_instance& stream, tvx_seek_settings_t& seek,
                  SeekTimes& times) {
    mp4_seek_record record = seek_record(stream);
    if (seek.flags & TVX_SEEK_NEXT_KEY) {
        record.next_key_frame = 1;
    } else if (seek.flags & TVX_SEEK_PREVIOUS_KEY) {
        record.previous_key_frame = 1;
    }
    if (seek.flags & TVX_SEEK_TIME) {
        record.seconds = static_cast<double>(seek.position) / static_cast<double>(kTicksPerSecond);
    } else {
        record.sample = seek.position;
    }
    if (const uint32_t result = run_seek(context, record, times)) return result;
    seek.mark = record.key_display_index < record.key_reading_index ? 1 : 0;
    if (seek.flags & (TVX_SEEK_NEXT_KEY | TVX_SEEK_PREVIOUS_KEY)) {
        seek.position = (seek.flags & TVX_SEEK_TIME) ? record.target_time : record.target_display_index;
    }
    return TVX_OK;
}

}  // namespace

namespace {

/// Makes the demuxer, sets whether it follows edit lists, and opens the file; answers 0 or the code to fail
/// with.
uint32_t open_demuxer(trovixContext& context, const Path& name) {
    const tvx_open_settings_t& open = context.open_settings;
    mp4dmux_settings settings{};
    if (open.flags & TVX_OPEN_HOST_IO) {
        settings.use_file_callbacks = 1;
        settings.file_io = &context.open_settings.io;
    }
    const int32_t buffer_count = open.mp4_buffer_count;  // Read out of the packed record first.
    settings.buffer_count = static_cast<uint32_t>(std::max<int32_t>(buffer_count, MP4_MINIMUM_BUFFER_COUNT));
    context.demuxer = entries(context).mp4DemuxNew(context.host.callbacks(), nullptr, &settings);
    if (!context.demuxer) return TVX_FAILED;
    const uint32_t edit_lists = (open.flags & TVX_OPEN_NO_EDIT_LISTS) ? 0 : 1;
    const auto setter =
        reinterpret_cast<mp4_set_parameter_fn>(entries(context).mp4DemuxGetAPIExt(API_EXT_SET_PARAMETER));
    if (setter) {
        if (setter(context.demuxer, MP4_PARAMETER_EDIT_LISTS, &edit_lists) == 1) return TVX_FAILED;
    } else if (edit_lists == 0) {
        context.host.fail("Disabling of edit lists is failed");
    }
    const int32_t opened = context.wide_name
                               ? entries(context).mp4DemuxOpenW(context.demuxer, 0, name.wide().c_str())
                               : entries(context).mp4DemuxOpen(context.demuxer, 0, name.narrow().c_str());
    if (opened != 0) return opened == MP4_OPEN_REFUSED ? TVX_MP4_REFUSED : TVX_FAILED;
    return TVX_OK;
}

/// The item of one track; answers 0 or the code to fail with.
uint32_t add_track(trovixContext& context, title_item& title, int32_t index) {
    mp4_stream_format record{};
    if (const int32_t code = entries(context).mp4DemuxGetStreamFormat(context.demuxer, &record,
                                                                      static_cast<uint32_t>(index))) {
        return static_cast<uint32_t>(code);
    }
    uint32_t result = TVX_FAILED;
    stream_item* item =
        add_stream_item(context, title, bytes_of(record), 1, static_cast<uint32_t>(index), result);
    if (!item) return result;
    item->id = record.track_id;
    item->start_time = record.start_time;
    stream_format format = record.format;
    video_details video{};
    if (is_video_type(format.stream_type) && format.details) {
        video = *static_cast<const video_details*>(format.details);
        video.width = record.width;
        video.height = record.height;
        format.details = &video;
    }
    if (const uint32_t code = build_stream_item(context, *item, format)) return code;
    if (item->is_video) {
        item->sample_count = static_cast<int64_t>(record.sample_count);
    } else if (item->is_audio) {
        item->sample_count =
            static_cast<int64_t>(std::ceil(item->merged.audio.sample_rate * record.duration));
    }
    item->duration = static_cast<int64_t>(static_cast<double>(item->sample_count) * item->ticks_per_sample);
    return copy_descriptor(context, *item, record.descriptor, record.descriptor_size, SIZE_MAX);
}

}  // namespace

uint32_t open_container_mp4(trovixContext& context, const Path& name) {
    if (load_demuxer_mp4(context.demuxers, context.paths) != 0) {
        return context.fail(TVX_FAILED, "Unable to load the MP4 demuxer module");
    }
    context.ops = {mp4_container_close, mp4_seek,        mp4_seek_sample,  mp4_seek_sample,
                   mp4_parser_create,   mp4_parser_free, mp4_parser_sleep, mp4_parser_wake};
    if (const uint32_t code = open_demuxer(context, name)) return code;
    mp4_file_info file{};
    if (const int32_t code = entries(context).mp4DemuxGetFileInfo(context.demuxer, &file)) {
        return static_cast<uint32_t>(code);
    }
    context.file_value = file.file_size;
    if (file.stream_count <= 0) {
        context.host.fail("No streams found in file");
        return TVX_FAILED;
    }
    context.container_type = CONTAINER_MP4;
    uint32_t result = TVX_FAILED;
    title_item* title = add_title(context, {}, result);
    if (!title) return result;
    title->duration = static_cast<int64_t>(file.duration * static_cast<double>(kTicksPerSecond));
    for (int32_t index = 0; index < file.stream_count; ++index) {
        if (const uint32_t code = add_track(context, *title, index)) return code;
    }
    // Title indexes address the demuxer from 1 here; the host's from 0.
    return TVX_OK;
}

}  // namespace trovix
