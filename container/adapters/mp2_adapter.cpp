// MPEG program and transport streams, DVD material and elementary streams over mp2_demux: one title per
// program, positioned by 27 MHz time from each stream's start.
#include <algorithm>

#include "container/streams/stream_instance.h"
#include "instance/containers/mpeg/private_video.h"

namespace trovix {
namespace {

const mp2_dmux_struct& entries(const trovixContext& context) { return context.demuxers.mp2.entries; }
// The context holds the demuxer without its type, and the cast checks nothing at run time. It
// holds only while the pointer is one that open_demuxer stored.
mpeg_demuxer* demuxer_of(const trovixContext& context) { return static_cast<mpeg_demuxer*>(context.demuxer); }

/// The 25 and 50 frames a second of 625-line video, in 27 MHz ticks per frame.
constexpr double kTicksAt25 = 1'080'000;
// At 27 MHz, 27,000,000 / 50 gives 540,000. mark_subpicture_lines compares periods with these two
// values exactly, without a tolerance.
constexpr double kTicksAt50 = 540'000;

// Closes the file before freeing the demuxer, and clears the pointer last so that a second call
// does nothing. The free, sleep and wake functions test that pointer before they reach the module.
void mp2_container_close(trovixContext& context) {
    if (!context.demuxer) return;
    entries(context).mp2DemuxClose(demuxer_of(context));
    entries(context).mp2DemuxFree(demuxer_of(context));
    context.demuxer = nullptr;
}

uint32_t mp2_parser_create(trovixContext& context, stream_instance& stream) {
    mp2_parser_settings settings{};
    settings.options = stream.settings.parser_options;
    settings.pull_packets = 1;
    stream.parser_id = entries(context).mp2DemuxNewParser(demuxer_of(context), &settings);
    // An id of 0 means that no parser was made. When only the later mp2DemuxAddStream fails, the
    // id stays in the stream so that mp2_parser_free can give the parser back.
    if (!stream.parser_id) return context.fail(TVX_FAILED, "Unable to create a parser object");
    mp2_stream_settings add{};
    add.program_index = stream.item->title_index;
    add.stream_index = stream.item->stream_index;
    add.packets = stream.packet_stream.get();
    add.whole_units = 1;
    add.host_flag_4 = (stream.settings.flags & TVX_STREAM_DEMUX_4) ? 1 : 0;
    // The host's flag is passed on only for a stream that is decoded and is not PCM; in coded mode
    // or for PCM the field is 0 whatever the host asked for.
    add.host_flag_8 =
        (stream.settings.flags & TVX_STREAM_DEMUX_8) && !stream.coded_mode() && !stream.item->is_pcm ? 1 : 0;
    return static_cast<uint32_t>(
        entries(context).mp2DemuxAddStream(demuxer_of(context), stream.parser_id, &add));
}

void mp2_parser_free(trovixContext& context, stream_instance& stream) {
    if (stream.parser_id >= 1 && context.demuxer) {
        entries(context).mp2DemuxFreeParser(demuxer_of(context), stream.parser_id);
    }
    stream.parser_id = 0;
}

void mp2_parser_sleep(trovixContext& context, stream_instance& stream) {
    if (context.demuxer) entries(context).mp2DemuxSleepParser(demuxer_of(context), stream.parser_id);
}

uint32_t mp2_parser_wake(trovixContext& context, stream_instance& stream) {
    if (!context.demuxer) return TVX_FAILED;
    return static_cast<uint32_t>(entries(context).mp2DemuxWakeParser(demuxer_of(context), stream.parser_id));
}

// Callers give an offset from the stream's own start, while the demuxer wants a time on the file's
// clock. For a stream that starts at 2,700,000, an offset of one second, 27,000,000, becomes the
// target 29,700,000.
mp2_seek_request seek_request(const stream_instance& stream, int64_t offset) {
    mp2_seek_request request{};
    request.parser = stream.parser_id;
    request.program_index = stream.item->title_index;
    request.stream_index = stream.item->stream_index;
    request.target = stream.item->start_time + offset;
    return request;
}

/// Ticks from the stream's start that a seek record stands for; -1 when its rate is not known.
bool seek_offset(trovixContext& context, const stream_instance& stream, const tvx_seek_settings_t& seek,
                 double& rate, int64_t& offset) {
    // A negative rate makes the function answer false and leaves offset as it was, so callers must
    // test the answer before they use offset.
    rate = get_seek_rate(context, *stream.item, seek);
    if (rate < 0) return false;
    // A time is already in ticks and is taken as it is. A sample number is multiplied by the rate
    // and the fraction is cut off: frame 100 at 900,900 ticks a frame gives 90,090,000.
    offset = (seek.flags & TVX_SEEK_TIME) ? seek.position
                                          : static_cast<int64_t>(static_cast<double>(seek.position) * rate);
    return true;
}

// The demuxer answers in the request itself, replacing target with the place it chose. Both times
// are on the file's clock, with the stream's start still included, and they are left untouched
// when the seek fails.
uint32_t run_seek(trovixContext& context, mp2_seek_request& request, SeekTimes& times) {
    const int32_t result = entries(context).mp2DemuxSeekTime(demuxer_of(context), &request);
    if (result != DEMUX_SEEK_OK) return static_cast<uint32_t>(result);
    times.resume = request.resume_time;
    times.target = request.target;
    return TVX_OK;
}

uint32_t mp2_seek(trovixContext& context, stream_instance& stream, tvx_seek_settings_t& seek,
                  SeekTimes& times) {
    double rate = 0;
    int64_t offset = 0;
    if (!seek_offset(context, stream, seek, rate, offset)) return TVX_INVALID;
    mp2_seek_request request = seek_request(stream, offset);
    // The next key frame has priority when the host sets both flags. With neither set, both fields
    // stay 0.
    if (seek.flags & TVX_SEEK_NEXT_KEY) {
        request.next_key_frame = 1;
    } else if (seek.flags & TVX_SEEK_PREVIOUS_KEY) {
        request.previous_key_frame = 1;
    }
    request.host_byte_1 = seek.demux_byte_1;
    request.host_byte_2 = seek.demux_byte_2;
    if (const uint32_t result = run_seek(context, request, times)) return result;
    // A key frame search can end away from the place asked for, so the host's record is updated in
    // the unit it came in. At 1,080,000 ticks a frame, a target 27,000,000 after the stream's
    // start is written back as frame 25.
    if (seek.flags & (TVX_SEEK_NEXT_KEY | TVX_SEEK_PREVIOUS_KEY)) {
        const int64_t found = times.target - stream.item->start_time;
        // A rate of 0 cannot be divided by, so the position is then given in ticks, as it is for a
        // seek by time.
        seek.position = (seek.flags & TVX_SEEK_TIME) || !(rate > 0)
                            ? found
                            : static_cast<int64_t>(static_cast<double>(found) / rate);
    }
    return TVX_OK;
}

// Serves two entries of the table in open_container_mp2. Unlike mp2_seek it ignores the key frame
// flags, does not pass on demux_byte_1 and leaves seek.position as the host set it.
uint32_t mp2_seek_time(trovixContext& context, stream_instance& stream, tvx_seek_settings_t& seek,
                       SeekTimes& times) {
    double rate = 0;
    int64_t offset = 0;
    if (!seek_offset(context, stream, seek, rate, offset)) return TVX_INVALID;
    mp2_seek_request request = seek_request(stream, offset);
    request.host_byte_2 = seek.demux_byte_2;
    return run_seek(context, request, times);
}

// A kind not listed here gives CONTAINER_NONE and does not stop the opening; identifier_of then
// uses the stream id.
uint32_t container_of(uint32_t file_kind) {
    switch (file_kind) {
        case MPEG_FILE_SYSTEM: return CONTAINER_MPEG1_SYSTEM;
        case MPEG_FILE_PROGRAM: return CONTAINER_MPEG2_PROGRAM;
        case MPEG_FILE_TRANSPORT: return CONTAINER_MPEG2_TRANSPORT;
        case MP2_FILE_ELEMENTARY: return CONTAINER_MPEG_ELEMENTARY;
        default: return CONTAINER_NONE;
    }
}

/// What the host knows the stream by: its stream id, its PID, or a DVD sub-stream's id.
uint32_t identifier_of(uint32_t container, const mp2_stream_format& record) {
    switch (container) {
        case CONTAINER_MPEG_ELEMENTARY:
        case CONTAINER_MPEG2_TRANSPORT: return record.pid;
        case CONTAINER_MPEG2_PROGRAM:
            // In a program stream, 0xBD is the id of private stream 1, which several sub-streams
            // can share, so it cannot tell them apart. Stream id 0xBD with sub-stream 0x80 is
            // known as 0x80, while video stream 0xE0 stays 0xE0.
            return record.stream_id == 0xBD && record.sub_stream_id != 0 ? record.sub_stream_id
                                                                         : record.stream_id;
        default: return record.stream_id;
    }
}

/// Reads every sample of a stream whose length the demuxer does not know.
uint32_t count_by_reading(trovixContext& context, stream_item& item) {
    // The trial stream brings a parser of its own, which the request below names, so counting does
    // not depend on a stream opened by the host.
    TrialStream trial(context, item);
    if (!trial.stream) return TVX_FAILED;
    // Offset 0 puts the parser at the stream's start, so that the count begins with its first
    // sample. Counting then ends at the first answer that is not a packet, or at an empty packet.
    mp2_seek_request request = seek_request(*trial.stream, 0);
    const int32_t sought = entries(context).mp2DemuxSeekTime(demuxer_of(context), &request);
    if (sought != DEMUX_SEEK_OK) return static_cast<uint32_t>(sought);
    int64_t count = 0;
    while (get_next_stream_packet(*trial.stream) == kPacket && trial.stream->packet.size > 0) ++count;
    item.sample_count = count;
    item.counted = true;
    return TVX_OK;
}

// Picks the best source for the sample count, in order: reading the whole stream when the record
// asks for it, counting PCM samples in the packets, the index for video, and last the duration.
// The counted flag is set only where the samples were really counted.
uint32_t count_samples(trovixContext& context, stream_item& item, const mp2_stream_format& record,
                       int32_t program, int32_t stream) {
    item.duration = static_cast<int64_t>(record.duration);
    // The index entry may be absent from the loaded module, so its pointer is tested before the
    // call. A count of 0 stands for no index and sends video on to the duration.
    const uint32_t indexed =
        entries(context).mp2DemuxGetIndexCount
            ? entries(context).mp2DemuxGetIndexCount(demuxer_of(context), program, stream)
            : 0;
    if (record.count_by_reading) return count_by_reading(context, item);
    const uint32_t type = item.format.stream_type;
    if (type == STREAM_DVD_LPCM || type == STREAM_HDMV_LPCM || type == STREAM_AES3_302M) {
        int64_t count = 0;
        // A failure here is not passed on; the count is then worked out from the duration below.
        if (count_packet_pcm_samples(context, item, count) == TVX_OK) {
            item.sample_count = count;
            item.counted = true;
            return TVX_OK;
        }
    }
    // Works on a copy: the AAC correction changes only the sample count, and item.duration keeps
    // the demuxer's value, unlike in the AVI and Matroska adapter.
    int64_t duration = item.duration;
    if (is_aac_type(type)) {
        const auto frame =
            static_cast<int64_t>(static_cast<double>(aac_frame_samples(item)) * item.ticks_per_sample);
        // At 48 kHz a frame of 1024 samples lasts 1024 * 562.5 = 576,000 ticks. A duration of
        // 27,000,000 is counted as 26,424,000, and one of a single frame or less is left whole.
        if (duration > frame) duration -= frame;
    }
    if (item.is_video && indexed != 0) {
        item.sample_count = indexed;
    } else if (type == STREAM_PRIVATE) {
        item.sample_count = 0;
    } else {
        item.sample_count = count_of(duration, item.ticks_per_sample);
    }
    return TVX_OK;
}

/// DVD subpictures are drawn for 625-line video when their title's video runs at 25 or 50 frames a second.
void mark_subpicture_lines(trovixContext& context) {
    for (const auto& title : context.titles) {
        bool lines_625 = false;
        for (const auto& item : title->streams) {
            const double period = item->ticks_per_sample;
            if (item->is_video && (period == kTicksAt25 || period == kTicksAt50)) lines_625 = true;
        }
        // A second pass is needed because a subpicture stream may be listed before the video that
        // decides its lines. A title without such video sets the field to false.
        for (const auto& item : title->streams) {
            if (item->format.stream_type == STREAM_DVD_SUBPICTURE)
                item->merged.subtitle.is_625_lines = lines_625;
        }
    }
}

/// The further views of an MVC stream join the title's first AVC stream, which then stands for all of them.
void join_mvc_views(const trovixContext& context, title_item& title) {
    // Without an AVC stream there is nothing to join, and the view streams stay listed as they
    // are.
    auto base = std::find_if(title.streams.begin(), title.streams.end(),
                             [](const auto& item) { return item->format.stream_type == STREAM_AVC; });
    if (base == title.streams.end()) return;
    // The erase below can invalidate the iterator but not the item it points to, so the plain
    // pointer is taken first.
    stream_item* avc = base->get();
    const auto views = std::count_if(title.streams.begin(), title.streams.end(), [](const auto& item) {
        return item->format.stream_type == STREAM_MVC_VIEW;
    });
    if (views == 0) return;
    std::erase_if(title.streams,
                  [](const auto& item) { return item->format.stream_type == STREAM_MVC_VIEW; });
    // The base stream counts as a view itself: one AVC stream with two further views gives 3.
    avc->view_count = 1 + static_cast<uint32_t>(views);
    avc->format.stream_type = STREAM_MVC;
    // The type has just changed from AVC to MVC, so the module is asked for again after that
    // change; the call made when the item was built saw the old type.
    require_video_module(context, *avc);
}

}  // namespace

namespace {

mp2_demux_settings demuxer_settings_of(trovixContext& context) {
    const tvx_open_settings_t& open = context.open_settings;
    const uint32_t flags = open.flags;
    mp2_demux_settings settings{};
    settings.host_word = open.mpeg_word;
    if (flags & TVX_OPEN_HOST_IO) {
        settings.use_host_io = 1;
        // Points into the context and not at a local copy, because the settings are returned by
        // value and the address has to stay valid after this function ends.
        settings.io = &context.open_settings.io;
    }
    settings.quick_open = (flags & TVX_OPEN_QUICK) ? 1 : 0;
    settings.host_flag_8 = (flags & TVX_OPEN_MPEG_8) ? 1 : 0;
    settings.host_byte_1 = open.mpeg_byte_1;
    settings.host_flag_4 = (flags & TVX_OPEN_MPEG_4) ? 1 : 0;
    settings.host_byte_2 = open.mpeg_byte_2;
    settings.host_flag_10 = (flags & TVX_OPEN_MPEG_10) ? 1 : 0;
    settings.host_value = open.mpeg_value;
    settings.host_flag_80 = (flags & TVX_OPEN_MPEG_80) ? 1 : 0;
    return settings;
}

/// Makes the demuxer and opens the file with it; answers 0 or the code to fail with.
uint32_t open_demuxer(trovixContext& context, const Path& name, mp2_file_info& file) {
    const mp2_demux_settings settings = demuxer_settings_of(context);
    mp2_demux_hooks hooks{};
    hooks.prompt_index_mode = context.hooks.prompt_index_mode;
    hooks.yield = context.hooks.yield;
    // Stored in the context at once, so a demuxer whose open fails is still there for
    // mp2_container_close to close and free.
    context.demuxer = entries(context).mp2DemuxNew(context.host.callbacks(), &hooks, &settings);
    if (!context.demuxer) return TVX_FAILED;
    const uint64_t open_value =
        context.open_settings.mpeg_open_value;  // Read out of the packed record first.
    const int32_t opened =
        context.wide_name
            ? entries(context).mp2DemuxOpenW(demuxer_of(context), open_value, name.wide().c_str())
            : entries(context).mp2DemuxOpen(demuxer_of(context), open_value, name.narrow().c_str());
    if (opened != 0) return static_cast<uint32_t>(opened);
    return static_cast<uint32_t>(entries(context).mp2DemuxGetFileInfo(demuxer_of(context), &file));
}

/// What the streams of the file call for once all are listed.
struct ListedKinds {
    bool mvc_views = false;
    bool subpictures = false;
};

/// A title for the program and an item for each of its streams; answers 0 or the code to fail with.
uint32_t add_program(trovixContext& context, int32_t program, ListedKinds& kinds) {
    mpeg_program_info info{};
    if (const int32_t code = entries(context).mp2DemuxGetProgramInfo(demuxer_of(context), &info, program)) {
        return static_cast<uint32_t>(code);
    }
    // A program without streams is no failure; it just adds no title. The program number is passed
    // on to the items below because skipped programs make it differ from the position in
    // context.titles.
    if (info.stream_count <= 0) return TVX_OK;
    uint32_t result = TVX_OK;
    title_item* title = add_title(context, bytes_of(info), result);
    if (!title) return result;
    for (int32_t index = 0; index < info.stream_count; ++index) {
        mp2_stream_format record{};
        if (const int32_t code =
                entries(context).mp2DemuxGetStreamFormat(demuxer_of(context), &record, program, index)) {
            return static_cast<uint32_t>(code);
        }
        stream_item* item = add_stream_item(context, *title, bytes_of(record), static_cast<uint32_t>(program),
                                            static_cast<uint32_t>(index), result);
        if (!item) return result;
        item->id = identifier_of(context.container_type, record);
        item->not_decodable = record.scrambled || record.without_data;
        item->start_time = record.start_time;
        if (const uint32_t code = build_stream_item(context, *item, record.format)) return code;
        const uint32_t type = item->format.stream_type;
        // Such a stream stays in the list but is marked as not decodable, and the host is warned
        // with its index. In an elementary file the same stream is left unmarked.
        if (type == STREAM_PRIVATE && is_video_stream_id(record.stream_id) &&
            context.container_type != CONTAINER_MPEG_ELEMENTARY) {
            item->not_decodable = true;
            context.host.warn(kPrivateVideoNotRead, static_cast<uint32_t>(index));
        }
        if (type == STREAM_MVC_VIEW) kinds.mvc_views = true;
        if (type == STREAM_MVC) item->view_count = record.view_count;
        if (type == STREAM_DVD_SUBPICTURE) kinds.subpictures = true;
        if (const uint32_t code =
                copy_descriptor(context, *item, record.descriptors, record.descriptors_size, SIZE_MAX)) {
            return code;
        }
        // A quick open leaves out count_samples, which may read a whole stream, so neither the
        // duration nor the sample count is filled in here.
        if (context.open_settings.flags & TVX_OPEN_QUICK) continue;
        if (const uint32_t code = count_samples(context, *item, record, program, index)) return code;
    }
    return TVX_OK;
}

}  // namespace

uint32_t open_container_mp2(trovixContext& context, const Path& name) {
    if (const int32_t loaded = load_demuxer_mp2(context.demuxers, context.paths)) {
        return static_cast<uint32_t>(loaded);
    }
    context.ops = {mp2_container_close, mp2_seek,        mp2_seek_time,    mp2_seek_time,
                   mp2_parser_create,   mp2_parser_free, mp2_parser_sleep, mp2_parser_wake};
    mp2_file_info file{};
    if (const uint32_t code = open_demuxer(context, name, file)) return code;
    context.file_value = file.file_size;
    if (file.program_count <= 0) {
        context.host.fail("No streams found in file");
        return TVX_FAILED;
    }
    // Must be set before the programs are added, since add_program uses it to choose each stream's
    // identifier and to judge private video.
    context.container_type = container_of(file.file_kind);
    ListedKinds kinds;
    for (int32_t program = 0; program < file.program_count; ++program) {
        if (const uint32_t code = add_program(context, program, kinds)) return code;
    }
    // Every program may have been passed over for having no streams, so a positive program_count
    // does not prove that there is a title.
    if (context.titles.empty()) {
        context.host.fail("No streams found in file");
        return TVX_FAILED;
    }
    // Both steps look at whole titles, so they wait until all programs are listed. Joining the
    // views earlier would remove items while streams were still being added.
    if (kinds.subpictures) mark_subpicture_lines(context);
    if (kinds.mvc_views) {
        for (const auto& title : context.titles) join_mvc_views(context, *title);
    }
    return TVX_OK;
}

uint32_t save_index(trovixContext& context, bufstream* output) {
    // The comparison depends on the order of the container constants: a kind placed after
    // CONTAINER_MPEG2_TRANSPORT is refused. It comes before demuxer_of, which would take another
    // adapter's pointer for an mpeg_demuxer.
    if (context.container_type > CONTAINER_MPEG2_TRANSPORT) {
        return context.fail(TVX_FAILED, "File does not have an index");
    }
    // With no demuxer, or with a module that lacks this entry, the answer is TVX_OK although
    // nothing is written to output.
    if (!context.demuxer || !entries(context).mp2DemuxSaveIndex) return TVX_OK;
    return static_cast<uint32_t>(entries(context).mp2DemuxSaveIndex(demuxer_of(context), output));
}

}  // namespace trovix
