// MXF files over mxf_demux: one title, positioned by 27 MHz time. Unless the host asks for the demuxer's own
// times, counts and times are relative to each track's first presented sample.
#include <algorithm>

#include "container/streams/stream_instance.h"

namespace trovix {
namespace {

const mxf_dmux_struct& entries(const trovixContext& context) { return context.demuxers.mxf.entries; }

bool absolute_times(const trovixContext& context) {
    return (context.open_flags() & TVX_OPEN_MXF_ABSOLUTE) != 0;
}

void mxf_container_close(trovixContext& context) {
    if (!context.demuxer) return;
    entries(context).mxfDemuxClose(context.demuxer);
    entries(context).mxfDemuxFree(context.demuxer);
    context.demuxer = nullptr;
}

uint32_t mxf_parser_create(trovixContext& context, stream_instance& stream) {
    mxf_parser_settings settings{};
    settings.options = stream.settings.parser_options;
    stream.parser_id = entries(context).mxfDemuxNewParser(context.demuxer, &settings);
    if (!stream.parser_id) return context.fail(TVX_FAILED, "Unable to create a parser object");
    mxf_stream_settings add{};
    add.stream_index = stream.item->stream_index;
    add.output = stream.packet_stream.get();
    return static_cast<uint32_t>(entries(context).mxfDemuxAddStream(context.demuxer, stream.parser_id, &add));
}

void mxf_parser_free(trovixContext& context, stream_instance& stream) {
    if (stream.parser_id >= 1 && context.demuxer)
        entries(context).mxfDemuxFreeParser(context.demuxer, stream.parser_id);
    stream.parser_id = 0;
}

void mxf_parser_sleep(trovixContext& context, stream_instance& stream) {
    if (context.demuxer) entries(context).mxfDemuxSleepParser(context.demuxer, stream.parser_id);
}

uint32_t mxf_parser_wake(trovixContext& context, stream_instance& stream) {
    if (!context.demuxer) return TVX_FAILED;
    return static_cast<uint32_t>(entries(context).mxfDemuxWakeParser(context.demuxer, stream.parser_id));
}

uint32_t seek_to(trovixContext& context, stream_instance& stream, tvx_seek_settings_t& seek, SeekTimes& times,
                 bool video) {
    const double rate = get_seek_rate(context, *stream.item, seek);
    if (rate < 0) return TVX_INVALID;
    const int64_t shift = absolute_times(context) ? 0 : stream.item->start_time;
    mxf_positions positions{};
    positions.target_time =
        ((seek.flags & TVX_SEEK_TIME) ? seek.position
                                      : static_cast<int64_t>(static_cast<double>(seek.position) * rate)) +
        shift;
    positions.mode = MXF_POSITION_BY_TIME;
    if (video) {
        if (seek.flags & TVX_SEEK_NEXT_KEY) {
            positions.next_key_frame = 1;
        } else if (seek.flags & TVX_SEEK_PREVIOUS_KEY) {
            positions.previous_key_frame = 1;
        }
    }
    const int32_t result =
        entries(context).mxfDemuxSetPositions(context.demuxer, stream.parser_id, &positions);
    if (result != DEMUX_SEEK_OK) return static_cast<uint32_t>(result);
    times.resume = positions.resume_time - shift;
    times.target = positions.target_time - shift;
    if (video && (seek.flags & (TVX_SEEK_NEXT_KEY | TVX_SEEK_PREVIOUS_KEY))) {
        seek.position = (seek.flags & TVX_SEEK_TIME) || !(rate > 0)
                            ? times.target
                            : static_cast<int64_t>(static_cast<double>(times.target) / rate);
    }
    return TVX_OK;
}

uint32_t mxf_seek(trovixContext& context, stream_instance& stream, tvx_seek_settings_t& seek,
                  SeekTimes& times) {
    return seek_to(context, stream, seek, times, true);
}

uint32_t mxf_seek_sample(trovixContext& context, stream_instance& stream, tvx_seek_settings_t& seek,
                         SeekTimes& times) {
    return seek_to(context, stream, seek, times, false);
}

/// Edit units a second of an edit-rate code: 0.0 for code 0, -1.0 for a code above 9, which has no rate.
double edit_rate_of(uint8_t code) {
    constexpr size_t count = sizeof mxf_edit_rates / sizeof mxf_edit_rates[0];
    return code < count ? mxf_edit_rates[code] : -1.0;
}

/// The count and start time of a track that begins at an origin of `offset` samples or edit units.
void apply_origin(const trovixContext& context, const mxf_file_info& file, const mxf_stream_format& record,
                  stream_item& item, int64_t& count) {
    const int64_t offset = record.origin;
    if (offset == 0) return;
    const bool absolute = absolute_times(context);
    const auto duration = static_cast<int64_t>(record.duration);
    const auto entries = static_cast<int64_t>(record.index_entry_count);
    const double tps = item.ticks_per_sample;
    if (item.is_video) {
        const int64_t surplus = std::max<int64_t>(duration + offset - entries, 0);
        item.start_time = static_cast<int64_t>(static_cast<double>(offset) * tps);
        count = count - surplus + (absolute ? offset : 0);
    } else if (item.is_audio && file.origin_mode == MXF_ORIGIN_IN_EDIT_UNITS) {
        const double rate = edit_rate_of(record.edit_rate_code);
        if (!(rate > 0) || !(tps > 0)) return;  // No rate to turn edit units into samples.
        const double unit = static_cast<double>(kTicksPerSecond) / rate;
        const double per_unit = unit / tps;
        const int64_t surplus =
            duration + offset > entries
                ? static_cast<int64_t>(per_unit * static_cast<double>(duration - entries + offset))
                : 0;
        item.start_time = static_cast<int64_t>(static_cast<double>(offset) * unit);
        count = absolute ? count + static_cast<int64_t>(per_unit * static_cast<double>(offset)) - surplus
                         : count - surplus;
    } else if (item.is_audio) {
        item.start_time = static_cast<int64_t>(static_cast<double>(offset) * tps);
        if (absolute) count += offset;
    }
}

}  // namespace

uint32_t open_container_mxf(trovixContext& context, const Path& name) {
    if (const int32_t loaded = load_demuxer_mxf(context.demuxers, context.paths)) {
        return static_cast<uint32_t>(loaded);
    }
    context.ops = {mxf_container_close, mxf_seek,        mxf_seek_sample,  mxf_seek_sample,
                   mxf_parser_create,   mxf_parser_free, mxf_parser_sleep, mxf_parser_wake};
    const uint32_t flags = context.open_flags();
    mxf_demux_settings settings{};
    if (flags & TVX_OPEN_HOST_IO) {
        settings.use_file_callbacks = 1;
        settings.file_io = &context.open_settings.io;
    }
    settings.use_index_table = (flags & TVX_OPEN_MXF_NO_INDEX) ? 0 : 1;
    settings.count_samples = 1;
    context.demuxer = entries(context).mxfDemuxNew(context.host.callbacks(), nullptr, &settings);
    if (!context.demuxer) return TVX_FAILED;
    const int32_t opened = context.wide_name
                               ? entries(context).mxfDemuxOpenW(context.demuxer, 0, name.wide().c_str())
                               : entries(context).mxfDemuxOpen(context.demuxer, 0, name.narrow().c_str());
    if (opened != 0) return static_cast<uint32_t>(opened);
    mxf_file_info file{};
    if (const int32_t code = entries(context).mxfDemuxGetFileInfo(context.demuxer, &file)) {
        return static_cast<uint32_t>(code);
    }
    context.file_value = file.file_size;
    if (file.stream_count <= 0) {
        context.host.fail("No streams found in file");
        return TVX_FAILED;
    }
    context.container_type = CONTAINER_MXF;
    uint32_t result = TVX_OK;
    title_item* title = add_title(context, {}, result);
    if (!title) return result;
    for (int32_t index = 0; index < file.stream_count; ++index) {
        mxf_stream_format record{};
        if (const int32_t code = entries(context).mxfDemuxGetStreamFormat(context.demuxer, &record,
                                                                          static_cast<uint32_t>(index))) {
            return static_cast<uint32_t>(code);
        }
        stream_item* item =
            add_stream_item(context, *title, bytes_of(record), 1, static_cast<uint32_t>(index), result);
        if (!item) return result;
        item->id = record.stream_id;
        if (const uint32_t code = build_stream_item(context, *item, record.format)) return code;
        auto count = static_cast<int64_t>(record.sample_count);
        apply_origin(context, file, record, *item, count);
        const uint32_t type = item->format.stream_type;
        if (type == STREAM_J2K && record.separate_fields == 1) count /= 2;
        if (is_aac_type(type)) {
            const int64_t frame = item->aac_extension ? 2048 : 1024;
            if (static_cast<int64_t>(record.sample_count) > frame) count -= frame;
        }
        item->sample_count = std::max<int64_t>(count, 0);
        item->duration =
            static_cast<int64_t>(static_cast<double>(item->sample_count) * item->ticks_per_sample);
        title->duration = std::max(title->duration, item->duration);
        if (const uint32_t code =
                copy_descriptor(context, *item, record.descriptor, record.descriptor_size, SIZE_MAX)) {
            return code;
        }
    }
    return TVX_OK;
}

}  // namespace trovix
