// ASF and WMV files over asf_demux, which counts time in 100 ns. A video seek lands on any object, so the
// adapter steps back from there until it reads a key frame.
#include <algorithm>

#include "container/streams/stream_instance.h"
#include "parsers/wma/frame_length.h"

namespace trovix {
namespace {

const asf_dmux_struct& entries(const trovixContext& context) { return context.demuxers.asf.entries; }

void asf_container_close(trovixContext& context) {
    if (!context.demuxer) return;
    entries(context).asfDemuxClose(context.demuxer);
    entries(context).asfDemuxFree(context.demuxer);
    context.demuxer = nullptr;
}

uint32_t asf_parser_create(trovixContext& context, stream_instance& stream) {
    asf_parser_settings settings{};
    settings.whole_objects = 1;
    stream.parser_id = entries(context).asfDemuxNewParser(context.demuxer, &settings);
    if (!stream.parser_id) return context.fail(TVX_FAILED, "Unable to create a parser object");
    asf_stream_settings add{};
    add.output = stream.packet_stream.get();
    add.title_index = stream.item->title_index;
    add.stream_number = stream.item->id;
    add.elementary_output = 1;
    return static_cast<uint32_t>(entries(context).asfDemuxAddStream(context.demuxer, stream.parser_id, &add));
}

void asf_parser_free(trovixContext& context, stream_instance& stream) {
    if (stream.parser_id >= 1 && context.demuxer)
        entries(context).asfDemuxFreeParser(context.demuxer, stream.parser_id);
    stream.parser_id = 0;
}

void asf_parser_sleep(trovixContext& context, stream_instance& stream) {
    if (context.demuxer) entries(context).asfDemuxSleepParser(context.demuxer, stream.parser_id);
}

uint32_t asf_parser_wake(trovixContext& context, stream_instance& stream) {
    if (!context.demuxer) return TVX_FAILED;
    return static_cast<uint32_t>(entries(context).asfDemuxWakeParser(context.demuxer, stream.parser_id));
}

/// The module reads the first word as the time and answers there; the two after it are for its own use.
struct SeekWords {
    int64_t time = 0;
    int64_t first = 0;
    int64_t step = 0;
};

uint32_t seek_module(trovixContext& context, const stream_instance& stream, SeekWords& words) {
    const int32_t result = entries(context).asfDemuxSeek(context.demuxer, stream.parser_id, &words.time);
    return result == DEMUX_SEEK_OK ? uint32_t{TVX_OK} : static_cast<uint32_t>(result);
}

double target_ticks(const tvx_seek_settings_t& seek, double rate) {
    return (seek.flags & TVX_SEEK_TIME) ? static_cast<double>(seek.position)
                                        : static_cast<double>(seek.position) * rate;
}

uint32_t asf_seek_sample(trovixContext& context, stream_instance& stream, tvx_seek_settings_t& seek,
                         SeekTimes& times) {
    const double rate = get_seek_rate(context, *stream.item, seek);
    if (rate < 0) return TVX_INVALID;
    SeekWords words;
    const double requested = target_ticks(seek, rate);
    words.time = ticks_to_100ns(requested);
    if (const uint32_t result = seek_module(context, stream, words)) return result;
    // Delivery resumes at the object found. Decoded samples start at the one asked for, those before it
    // decoded and dropped; a coded sample is the object itself.
    times.resume = times.target = ticks_from_100ns(words.time);
    if (!stream.coded_mode()) times.target = std::max(times.resume, rounded(requested));
    return TVX_OK;
}

uint32_t fetch_packet(stream_instance& stream) {
    const uint32_t fetched = get_next_stream_packet(stream);
    if (fetched == kPacket && stream.packet.size == 0) return kStreamEnd;
    return fetched;
}

/// The time of a video stream's first frame, from which its frames are numbered: an ASF file's first object
/// may come a little after 0 (the preroll rounded to milliseconds). The demuxer answers a seek to 0 with it.
int64_t first_frame_time(trovixContext& context, stream_instance& stream) {
    stream_item& item = *stream.item;
    if (item.first_frame_time >= 0) return item.first_frame_time;
    SeekWords words;
    if (seek_module(context, stream, words) != TVX_OK) return 0;
    item.first_frame_time = words.time > 0 ? ticks_from_100ns(words.time) : 0;
    return item.first_frame_time;
}

uint32_t asf_seek(trovixContext& context, stream_instance& stream, tvx_seek_settings_t& seek,
                  SeekTimes& times) {
    const double rate = get_seek_rate(context, *stream.item, seek);
    if (rate < 0) return TVX_INVALID;
    const int64_t step = ticks_to_100ns(rate);
    const bool by_time = (seek.flags & TVX_SEEK_TIME) != 0;
    const auto origin = static_cast<double>(by_time ? 0 : first_frame_time(context, stream));
    SeekWords words;
    words.time = words.first = ticks_to_100ns(origin + target_ticks(seek, rate));
    int64_t requested = words.time;
    if (const uint32_t result = seek_module(context, stream, words)) return result;
    if (const uint32_t result = fetch_packet(stream)) return result;
    const int64_t first = stream.packet.time;
    int64_t last = first;
    // Step back a frame at a time until a key frame; a step that reads no earlier object ends the search, so
    // a demuxer that answers the same object again cannot hold the seek for ever.
    while (!(stream.packet.flags & PACKET_KEY_FRAME) && last > 0 && step > 0) {
        SeekWords back;
        back.time = back.step = std::max<int64_t>(ticks_to_100ns(static_cast<double>(last)) - step, 0);
        back.first = ticks_to_100ns(static_cast<double>(first));
        const int64_t asked = back.time;
        if (const uint32_t result = seek_module(context, stream, back)) return result;
        if (const uint32_t result = fetch_packet(stream)) return result;
        if (stream.packet.time >= last) break;
        requested = asked;
        last = stream.packet.time;
    }
    SeekWords again;
    again.time = again.step = requested;
    again.first = ticks_to_100ns(static_cast<double>(first));
    if (const uint32_t result = seek_module(context, stream, again)) return result;
    times.resume = last;
    times.target = first;
    return TVX_OK;
}

/// A stream's count of samples, from its duration; of WMA 1 and 2, those that the decoder gives, as the
/// importer family counts them.
int64_t listed_count(const stream_item& item, const asf_stream_record& record) {
    if (item.format.stream_type != STREAM_WMA || record.audio.sample_rate == 0) {
        return count_of(item.duration, item.ticks_per_sample);
    }
    const double coded = static_cast<double>(record.duration) * record.audio.sample_rate / 1000.0;
    return SPL_WMA::decoded_samples(
        coded, SPL_WMA::frame_samples(record.audio.sample_rate, record.audio.format_tag));
}

}  // namespace

uint32_t open_container_asf(trovixContext& context, const Path& name) {
    if (const int32_t loaded = load_demuxer_asf(context.demuxers, context.paths)) {
        return static_cast<uint32_t>(loaded);
    }
    context.ops = {asf_container_close, asf_seek,        asf_seek_sample,  asf_seek_sample,
                   asf_parser_create,   asf_parser_free, asf_parser_sleep, asf_parser_wake};
    asf_demux_settings settings{};
    if (context.open_flags() & TVX_OPEN_HOST_IO) {
        settings.use_file_callbacks = 1;
        settings.file_io = &context.open_settings.io;
    }
    context.demuxer = entries(context).asfDemuxNewEx(context.host.callbacks(), &settings);
    if (!context.demuxer) return TVX_FAILED;
    const int32_t opened = context.wide_name
                               ? entries(context).asfDemuxOpenW(context.demuxer, 0, name.wide().c_str())
                               : entries(context).asfDemuxOpen(context.demuxer, 0, name.narrow().c_str());
    if (opened != 0) return static_cast<uint32_t>(opened);
    asf_file_info file{};
    entries(context).asfDemuxGetFileInfo(context.demuxer, &file);
    context.file_value = file.file_size;
    if (file.title_count <= 0 || !file.titles) {
        context.host.fail("No streams found in file");
        return TVX_FAILED;
    }
    context.container_type = CONTAINER_ASF;
    uint32_t result = TVX_OK;
    for (int32_t t = 0; t < file.title_count; ++t) {
        const asf_title_record* source = file.titles[t];
        if (!source || source->stream_count == 0 || !source->streams) continue;
        title_item* title = add_title(context, bytes_of(*source), result);
        if (!title) return result;
        for (uint32_t s = 0; s < source->stream_count; ++s) {
            const asf_stream_record* record = source->streams[s];
            if (!record) continue;
            stream_item* item =
                add_stream_item(context, *title, bytes_of(*record), static_cast<uint32_t>(t), s, result);
            if (!item) return result;
            item->id = record->stream_number;
            if (const uint32_t code = build_stream_item(context, *item, record->format)) return code;
            item->duration = record->duration * kTicksPerMillisecond;
            item->sample_count = item->is_video && file.frame_count != 0 ? int64_t{file.frame_count}
                                                                         : listed_count(*item, *record);
            // The size comes from the file; the bytes are the record's own field, which it must not pass.
            if (const uint32_t code = copy_descriptor(context, *item, record->descriptor,
                                                      record->descriptor_size, sizeof record->descriptor)) {
                return code;
            }
        }
    }
    if (context.titles.empty()) {
        context.host.fail("No streams found in file");
        return TVX_FAILED;
    }
    return TVX_OK;
}

}  // namespace trovix
