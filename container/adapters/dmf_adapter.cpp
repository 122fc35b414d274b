// AVI and Matroska files over dmf_demux, which takes its callbacks by name and counts time in 100 ns.
#include "container/streams/stream_instance.h"

namespace trovix {
namespace {

const dmf_dmux_struct& entries(const trovixContext& context) { return context.demuxers.dmf.entries; }

// Clearing the pointer last makes a second call do nothing. The free, sleep and wake functions
// below test the same pointer, so after a close they no longer reach the module.
void dmf_container_close(trovixContext& context) {
    if (!context.demuxer) return;
    entries(context).dmfDemuxClose(context.demuxer);
    entries(context).dmfDemuxFree(context.demuxer);
    context.demuxer = nullptr;
}

uint32_t dmf_parser_create(trovixContext& context, stream_instance& stream) {
    dmf_parser_settings settings{};
    settings.options = stream.settings.parser_options;
    settings.title_index = static_cast<uint16_t>(stream.item->title_index);
    stream.parser_id = entries(context).dmfDemuxNewParser(context.demuxer, &settings);
    // A parser id of 0 means that none was made. If adding the stream fails further down, the id
    // stays in the stream, where dmf_parser_free can still find it.
    if (!stream.parser_id) return context.fail(TVX_FAILED, "Unable to create a parser object");
    dmf_stream_settings add{};
    add.output = stream.packet_stream.get();
    add.stream_index = static_cast<uint16_t>(stream.item->stream_index);
    add.elementary_output = 1;
    return static_cast<uint32_t>(entries(context).dmfDemuxAddStream(context.demuxer, stream.parser_id, &add));
}

void dmf_parser_free(trovixContext& context, stream_instance& stream) {
    if (stream.parser_id >= 1 && context.demuxer) {
        entries(context).dmfDemuxFreeParser(context.demuxer, stream.parser_id);
    }
    stream.parser_id = 0;
}

void dmf_parser_sleep(trovixContext& context, stream_instance& stream) {
    if (context.demuxer) entries(context).dmfDemuxSleepParser(context.demuxer, stream.parser_id);
}

uint32_t dmf_parser_wake(trovixContext& context, stream_instance& stream) {
    if (!context.demuxer) return TVX_FAILED;
    return static_cast<uint32_t>(entries(context).dmfDemuxWakeParser(context.demuxer, stream.parser_id));
}

/// The time of a video stream's first frame, from which its frames are numbered: a Matroska file whose
/// pictures are reordered may start later than 0. The demuxer answers a seek to 0 with it.
int64_t first_frame_time(trovixContext& context, stream_instance& stream) {
    stream_item& item = *stream.item;
    // A negative value means that the time has not been found yet. Once found it is kept in the
    // item, so later calls make no seek.
    if (item.first_frame_time >= 0) return item.first_frame_time;
    dmf_seek_record record{};
    record.parser = stream.parser_id;
    record.stream_index = item.stream_index;
    record.target_time = 0;
    record.found_time = -1;
    // A failed seek answers 0 without storing it, so the next call asks the demuxer again.
    if (entries(context).dmfDemuxSeek(context.demuxer, &record) != DEMUX_SEEK_OK) return 0;
    item.first_frame_time = record.target_time > 0 ? ticks_from_100ns(record.target_time) : 0;
    return item.first_frame_time;
}

// Turns the host's position into ticks, lets the demuxer seek, and reads the answer out of the
// same record. The rate is the number of ticks in one unit of position. Only with video set are
// frames counted from the first frame's time, key frames looked for and seek.position rewritten.
uint32_t seek_to(trovixContext& context, stream_instance& stream, tvx_seek_settings_t& seek, SeekTimes& times,
                 bool video) {
    const double rate = get_seek_rate(context, *stream.item, seek);
    if (rate < 0) return TVX_INVALID;
    const bool by_time = (seek.flags & TVX_SEEK_TIME) != 0;
    // first_frame_time may move the parser with a seek of its own, so it has to run before the
    // seek below, which sets the final place.
    const auto origin = static_cast<double>(video && !by_time ? first_frame_time(context, stream) : 0);
    // With 25 frames a second at 27 MHz the rate is 1,080,000. Frame 10 of a stream whose first
    // frame is at 2,160,000 gives 12,960,000 ticks, or 0.48 s, which the demuxer is given as
    // 4,800,000.
    const double ticks =
        by_time ? static_cast<double>(seek.position) : origin + static_cast<double>(seek.position) * rate;
    dmf_seek_record record{};
    record.parser = stream.parser_id;
    record.stream_index = stream.item->stream_index;
    record.target_time = ticks_to_100ns(ticks);
    if (video) {
        record.next_key_frame = (seek.flags & TVX_SEEK_NEXT_KEY) ? 1 : 0;
        // When the host sets both key frame flags, the next key frame wins and this field stays 0.
        record.previous_key_frame = !record.next_key_frame && (seek.flags & TVX_SEEK_PREVIOUS_KEY) ? 1 : 0;
    }
    record.found_time = -1;
    const int32_t result = entries(context).dmfDemuxSeek(context.demuxer, &record);
    if (result != DEMUX_SEEK_OK) return static_cast<uint32_t>(result);
    const auto requested = static_cast<int64_t>(ticks);
    // The demuxer overwrites target_time with the place it chose. A negative answer falls back to
    // the time asked for, and a found_time still at -1 makes delivery resume at the target itself.
    times.target = record.target_time >= 0 ? ticks_from_100ns(record.target_time) : requested;
    times.resume = record.found_time >= 0 ? ticks_from_100ns(record.found_time) : times.target;
    // A key frame search may land on another frame than the one asked for, so the host is told
    // which. The origin is taken off again: with the numbers above, a target of 15,120,000 is
    // reported as frame 12.
    if (video && (seek.flags & (TVX_SEEK_NEXT_KEY | TVX_SEEK_PREVIOUS_KEY))) {
        seek.position = by_time ? times.target : rounded((static_cast<double>(times.target) - origin) / rate);
    }
    return TVX_OK;
}

uint32_t dmf_seek(trovixContext& context, stream_instance& stream, tvx_seek_settings_t& seek,
                  SeekTimes& times) {
    return seek_to(context, stream, seek, times, true);
}

uint32_t dmf_seek_sample(trovixContext& context, stream_instance& stream, tvx_seek_settings_t& seek,
                         SeekTimes& times) {
    return seek_to(context, stream, seek, times, false);
}

}  // namespace

uint32_t open_container_dmf(trovixContext& context, const Path& name) {
    // The loader's own code is not passed on; the caller gets TVX_FAILED and the message.
    if (load_demuxer_dmf(context.demuxers, context.paths) != 0) {
        return context.fail(TVX_FAILED, "Unable to load the AVI/Matroska demuxer module");
    }
    // The table is filled before the demuxer exists, so the close function is already in place if
    // a later step fails and leaves context.demuxer set.
    context.ops = {dmf_container_close, dmf_seek,        dmf_seek_sample,  dmf_seek_sample,
                   dmf_parser_create,   dmf_parser_free, dmf_parser_sleep, dmf_parser_wake};
    const dmf_demux_settings settings{};
    context.demuxer = entries(context).dmfDemuxNew(find_callback_by_name, &context, &settings);
    if (!context.demuxer) return TVX_FAILED;
    const int32_t opened = context.wide_name
                               ? entries(context).dmfDemuxOpenW(context.demuxer, 0, name.wide().c_str())
                               : entries(context).dmfDemuxOpen(context.demuxer, 0, name.narrow().c_str());
    if (opened != 0) return static_cast<uint32_t>(opened);
    dmf_file_info file{};
    if (const int32_t code = entries(context).dmfDemuxGetFileInfo(context.demuxer, &file)) {
        return static_cast<uint32_t>(code);
    }
    context.file_value = file.file_size;
    if (file.title_count <= 0) {
        context.host.fail("No streams found in file");
        return TVX_FAILED;
    }
    context.container_type = file.file_kind == DMF_FILE_KIND_MATROSKA ? CONTAINER_MATROSKA : CONTAINER_AVI;
    uint32_t result = TVX_OK;
    for (uint16_t t = 0; t < static_cast<uint16_t>(file.title_count); ++t) {
        dmf_title_info info{};
        if (const int32_t code = entries(context).dmfDemuxGetTitleInfo(context.demuxer, &info, t)) {
            return static_cast<uint32_t>(code);
        }
        const int count = info.video_count + info.audio_count + info.other_count;
        // A title without streams is passed over and gets no entry in context.titles. Its number
        // is still used up, so the items below carry the demuxer's t, which can differ from the
        // position in that list.
        if (count <= 0) continue;
        title_item* title = add_title(context, bytes_of(info), result);
        if (!title) return result;
        // Video, audio and other streams share one run of indexes, which is why the three counts
        // were added up.
        for (uint16_t s = 0; s < count; ++s) {
            dmf_stream_info record{};
            if (const int32_t code = entries(context).dmfDemuxGetStreamInfo(context.demuxer, &record, t, s)) {
                return static_cast<uint32_t>(code);
            }
            stream_item* item = add_stream_item(context, *title, bytes_of(record), t, s, result);
            if (!item) return result;
            item->id = static_cast<uint16_t>(record.stream_id);
            if (const uint32_t code = build_stream_item(context, *item, record.format)) return code;
            int64_t duration = ticks_from_100ns(record.duration);
            // One frame is taken off both the duration and the count of an AAC stream. At 48 kHz a
            // frame of 1024 samples lasts 576,000 ticks, so one second, 27,000,000 ticks, becomes
            // 26,424,000. A stream no longer than one frame keeps its duration.
            if (is_aac_type(item->format.stream_type)) {
                const auto frame = static_cast<int64_t>(static_cast<double>(aac_frame_samples(*item)) *
                                                        item->ticks_per_sample);
                if (duration > frame) duration -= frame;
            }
            item->duration = duration;
            item->sample_count = count_of(duration, item->ticks_per_sample);
        }
    }
    // The file may announce titles that all turn out to have no streams, so the earlier test of
    // title_count is not enough.
    if (context.titles.empty()) {
        context.host.fail("No streams found in file");
        return TVX_FAILED;
    }
    return TVX_OK;
}

}  // namespace trovix
