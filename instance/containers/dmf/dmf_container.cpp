// Opening an AVI or Matroska file through dmf_demux, and turning its titles and streams into the instance's
// stream tables. The demuxer is positioned by time, in units of 100 ns.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string_view>
#include <utility>

#include <trovix/module/dmf_demux.h>

#include "components/module_kinds.h"
#include "instance/context/container_openers.h"
#include "instance/context/context.h"

namespace trovix {
namespace {

/// Bounds on what the demuxer's counts are believed up to; the rest is left out.
constexpr int32_t kMostTitles = 256;
// This bound and kMostTitles both lie below 65536, so the casts of title and stream indices to
// uint16_t lose nothing.
constexpr int32_t kMostStreams = 4096;
constexpr double kUnitsPerSecond = 10'000'000.0;

using DmfDemuxModule = LoadedModule<dmf_dmux_struct>;

/// The module's messages go to the host of the reader that hears the demuxer now, which may be a second
/// reader that outlives the instance that opened the file.
template <trovix_printf_fn callback_record::*Print>
int tell_listener(void* demuxer, const char* format, ...) {
    // The arguments are turned into text here because a variable argument list cannot be handed on
    // to the host's variadic function.
    va_list arguments;
    va_start(arguments, format);
    const MessageText text(format, arguments);
    va_end(arguments);
    const Host* host = static_cast<Demuxer*>(demuxer)->listener();
    if (!host) return 0;
    const callback_record& callbacks = *host->callbacks();
    // The finished text goes through "%s", so a percent sign in it, as in a file named 50%d.avi,
    // is not read as a format again.
    return (callbacks.*Print)(callbacks.app, "%s", text.c_str());
}

// Answers the module's requests for callbacks by name; a name other than these three, or a null
// one, gets nullptr. The pointers are handed out under a general function type and must be cast
// back to the printf form before a call.
trovix_function find_listener_callback(void*, const char* name) {
    const auto any = [](auto function) { return reinterpret_cast<trovix_function>(function); };
    const std::pair<std::string_view, trovix_function> callbacks[] = {
        {"err_printf_ex", any(tell_listener<&callback_record::err_printf>)},
        {"wrn_printf_ex", any(tell_listener<&callback_record::wrn_printf>)},
        {"inf_printf_ex", any(tell_listener<&callback_record::inf_printf>)},
    };
    for (const auto& [known, function] : callbacks) {
        if (name && known == name) return function;
    }
    return nullptr;
}

class DmfDemuxer final : public Demuxer {
public:
    /// Makes the module's instance, whose messages go to the demuxer's listener; `handle` is null without
    /// one.
    explicit DmfDemuxer(DmfDemuxModule module) : module_(std::move(module)) {
        const dmf_demux_settings settings{};
        // The cast to Demuxer* matters: tell_listener gets this pointer back as void* and reads it
        // as a Demuxer*, which is valid only if it was one before.
        handle_ = entries().dmfDemuxNew(find_listener_callback, static_cast<Demuxer*>(this), &settings);
    }
    // The body runs before the members are destroyed, so the instance is closed and freed while
    // module_ still holds the entry points.
    ~DmfDemuxer() override {
        if (!handle_) return;
        entries().dmfDemuxClose(handle_);
        entries().dmfDemuxFree(handle_);
    }
    DmfDemuxer(const DmfDemuxer&) = delete;
    DmfDemuxer& operator=(const DmfDemuxer&) = delete;

    void* handle() const override { return handle_; }
    const dmf_dmux_struct& entries() const { return module_.entries; }

    uint32_t new_parser(ParserLink& link) override {
        const dmf_parser_settings settings{.title_index = static_cast<uint16_t>(link.stream.program_index)};
        return entries().dmfDemuxNewParser(handle_, &settings);
    }
    bool add_stream(ParserLink& link) override {
        // The module is told the stream by its index within the title and not by its id, so the
        // address must keep the index that dmfDemuxGetStreamInfo was asked with.
        const dmf_stream_settings stream{.output = link.info_stream,
                                         .stream_index = static_cast<uint16_t>(link.stream.stream_index),
                                         .elementary_output = 1};
        return entries().dmfDemuxAddStream(handle_, link.parser, &stream) == 0;
    }
    void free_parser(ParserLink& link) override {
        entries().dmfDemuxFreeParser(handle_, link.parser);
        link.parser = 0;
    }
    demux_seek_result seek(ParserLink& link, const SeekRequest& request, SeekAnswer& answer) override {
        // The record carries the request in and the result out. Two seconds, 54,000,000 ticks, go
        // in as 20,000,000 units, and a position before the start goes in as 0; found_time begins
        // as kNoTime to show whether the module filled it.
        dmf_seek_record record{.parser = link.parser,
                               .stream_index = link.stream.stream_index,
                               .target_time = ticks_to_100ns(std::max<int64_t>(request.position, 0)),
                               .found_time = kNoTime};
        const int32_t result = entries().dmfDemuxSeek(handle_, &record);
        // On failure, or past the end, the answer is left as the caller gave it.
        if (result != DEMUX_SEEK_OK)
            return result == DEMUX_SEEK_PAST_END ? DEMUX_SEEK_PAST_END : DEMUX_SEEK_FAILED;
        const int64_t asked = record.target_time;
        const int64_t found = record.found_time;
        answer = SeekAnswer{};
        // The target is read back from the record, so it may differ from the position by the
        // rounding to 100 ns, which is 2.7 ticks. Without a found time the target serves as the
        // key time too.
        answer.target_time = asked != kNoTime ? ticks_from_100ns(asked) : request.position;
        answer.key_time = found != kNoTime ? ticks_from_100ns(found) : answer.target_time;
        return DEMUX_SEEK_OK;
    }
    void sleep_parser(ParserLink& link) override { entries().dmfDemuxSleepParser(handle_, link.parser); }
    bool wake_parser(ParserLink& link) override {
        return entries().dmfDemuxWakeParser(handle_, link.parser) == 0;
    }

private:
    DmfDemuxModule module_;
    void* handle_ = nullptr;
};

// Picks the table by type alone. Types that are neither video nor subtitles go to
// sample_audio_place, and an empty result makes take_stream warn and leave the stream out.
std::optional<TablePlace> place_of(uint32_t stream_type) {
    switch (stream_type) {
        case STREAM_MPEG2_VIDEO:
        case STREAM_MPEG4_VIDEO:
        case STREAM_AVC:
        case STREAM_HEVC:
        case STREAM_MJPEG:
        case STREAM_UNCOMPRESSED_RGB:
        case STREAM_UNCOMPRESSED_YUV: return TablePlace{StreamKind::video};
        case STREAM_TEXT_UTF8:
        case STREAM_TEXT_SSA:
        case STREAM_TEXT_ASS:
        case STREAM_TEXT_USF:
        case STREAM_BITMAP_SUBTITLE:
        case STREAM_DVB_SUBTITLE:
        case STREAM_HDMV_SUBTITLE:
        case STREAM_TIMED_TEXT: return TablePlace{StreamKind::subpicture};
        default: return sample_audio_place(stream_type);
    }
}

void take_stream(mpegInInfo& info, uint16_t title, uint16_t index, const dmf_stream_info& stream) {
    const stream_format format = stream.format;
    const std::optional<TablePlace> place = place_of(format.stream_type);
    if (!place) return warn_unread_stream(info, format.stream_type, index);
    stream_table_entry entry;
    entry.entry_tag = title;
    // The id is signed: -1 becomes pid 0xFFFFFFFF and stream_id 255, while 300 keeps pid 300 and
    // leaves 44, its low byte, in stream_id.
    const int16_t id = stream.stream_id;
    entry.address = {.program_index = title,
                     .stream_index = index,
                     .pid = static_cast<uint32_t>(static_cast<int32_t>(id)),
                     .stream_id = static_cast<uint8_t>(id)};
    entry.stream_type = format.stream_type;
    entry.audio_type = place->audio_type;
    const int64_t duration = stream.duration;
    entry.duration = static_cast<double>(duration) / kUnitsPerSecond;
    if (place->table == StreamKind::video && format.details) {
        std::memcpy(&entry.video, format.details, sizeof entry.video);
        // The demuxer states the display size; a size equal to the picture's means square pixels.
        const video_details& video = entry.video;
        // Saved before the aspect fields may be overwritten below. A 1920x1080 picture shown at
        // 1920x1080 gets the aspect 1:1; a 720x576 picture shown at 1024x576 keeps 1024:576.
        entry.display_width = video.aspect_x;
        entry.display_height = video.aspect_y;
        if (video.aspect_x == video.width && video.aspect_y == video.height) {
            entry.video.aspect_x = 1;
            entry.video.aspect_y = 1;
        }
    } else if (place->table != StreamKind::subpicture && format.details) {
        std::memcpy(&entry.audio, format.details, sizeof entry.audio);
    }
    if (!add_stream_entry(info, place->table, entry)) return;
    // Besides these two tables place_of leaves only those for audio, and a refused entry has
    // already returned above without setting the flag.
    if (place->table != StreamKind::video && place->table != StreamKind::subpicture) {
        info.context->source.has_audio = true;
    }
}

int32_t open_file(const mpegInInfo& info, const DmfDemuxer& demuxer) {
    const Path& name = info.context->file_name;
    if (name.is_wide()) return demuxer.entries().dmfDemuxOpenW(demuxer.handle(), 0, name.wide().c_str());
    return demuxer.entries().dmfDemuxOpen(demuxer.handle(), 0, name.narrow().c_str());
}

}  // namespace

Status open_dmf_container(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    const Host& host = context.host;
    // The demuxer opens files by name only, also when the host reads other files itself.
    if (context.options.splitter_instance() || context.file_name.empty()) {
        return host.fail("AVI and Matroska files can only be opened by name");
    }
    DmfDemuxModule module =
        load_module<dmf_dmux_struct>(module_kinds::dmf_demux, {context.components.paths, &host});
    if (!module) {
        if (info.quiet_components) return kFailed;
        return host.fail("Unable to load DMF demuxer");
    }
    auto demuxer = std::make_shared<DmfDemuxer>(std::move(module));
    void* const handle = demuxer->handle();
    if (!handle) return kFailed;
    // What the module tells while the file opens goes to the instance that opens it.
    const DemuxerCall call(*demuxer, host);
    // The listener must be in place before this call. It stays for the descriptions read below as
    // well, since call lives until the function returns.
    if (open_file(info, *demuxer) != 0) return host.fail("Unable to open the AVI or Matroska file");

    dmf_file_info file{};
    if (demuxer->entries().dmfDemuxGetFileInfo(handle, &file) != 0) {
        return host.fail("The AVI/Matroska demuxer cannot describe the file");
    }
    SourceFile& source = context.source;
    const uint64_t size = file.file_size;
    info.file_length = size > INT64_MAX ? INT64_MAX : static_cast<int64_t>(size);
    source.file_data_length = info.file_length;
    // AVI and Matroska share MPEGIN_KIND_DMF, so this flag keeps the difference between them.
    source.is_matroska = file.file_kind == DMF_FILE_KIND_MATROSKA;
    info.stream_kind = MPEGIN_KIND_DMF;
    source.first_data_byte = 0;
    source.last_data_byte = std::max<int64_t>(info.file_length - 1, 0);

    const int32_t titles = std::clamp<int32_t>(file.title_count, 0, kMostTitles);
    for (int32_t title = 0; title < titles; ++title) {
        dmf_title_info title_info{};
        // A title that cannot be described is passed over without renumbering the others, since
        // the module is asked by these numbers.
        if (demuxer->entries().dmfDemuxGetTitleInfo(handle, &title_info, static_cast<uint16_t>(title)) != 0)
            continue;
        // Streams of all kinds share one run of indices: 1 video, 2 audio and 1 other stream are
        // asked for as 0 to 3. The sum only bounds the walk; the kind is taken from each stream's
        // type.
        const int32_t count = std::clamp<int32_t>(
            int32_t{title_info.video_count} + title_info.audio_count + title_info.other_count, 0,
            kMostStreams);
        for (int32_t index = 0; index < count; ++index) {
            dmf_stream_info stream{};
            if (demuxer->entries().dmfDemuxGetStreamInfo(handle, &stream, static_cast<uint16_t>(title),
                                                         static_cast<uint16_t>(index)) != 0) {
                continue;
            }
            take_stream(info, static_cast<uint16_t>(title), static_cast<uint16_t>(index), stream);
        }
    }
    // The demuxer holds the index of every stream; none is built.
    context.options.index_mode = false;
    // Moving the pointer leaves the object where it is, so call, which ends after this, was made
    // from a demuxer that is still alive. On the failing returns call ends before demuxer does,
    // because it is declared after it.
    context.demuxer = std::move(demuxer);
    return kOk;
}

}  // namespace trovix
