// Opening an ASF or WMV file through asf_demux, and turning its streams into the instance's stream tables.
#include <algorithm>
#include <cstring>

#include "components/module_kinds.h"
#include "instance/containers/asf/asf_demuxer.h"
#include "instance/context/container_openers.h"
#include "instance/context/context.h"

namespace trovix {
namespace {

/// ASF numbers its streams from 1 to 127 (ASF specification 1.2, 5.1), and a file has one title here; a
/// file that says more is not believed beyond these.
constexpr int32_t kMostTitles = 16;
constexpr uint32_t kMostStreams = 127;

// A size of 2^63 or more stops at INT64_MAX; a plain cast would turn it into a negative length.
int64_t as_count(uint64_t value) { return value > INT64_MAX ? INT64_MAX : static_cast<int64_t>(value); }

// The callbacks and the length are filled in only when the host does its own reading (user_io);
// otherwise the settings stay zero and use_file_callbacks is off.
asf_demux_settings demux_settings_of(const mpegInInfo& info) {
    asf_demux_settings settings{};
    if (info.user_io) {
        settings.use_file_callbacks = 1;
        settings.open = info.io_open;
        settings.open_w = info.io_open_w;
        settings.seek = info.io_seek;
        settings.read = info.io_read;
        settings.close = info.io_close;
        settings.handle = info.user_handle;
        settings.file_length = info.file_length;
    }
    return settings;
}

int32_t open_file(const mpegInInfo& info, const AsfDemuxer& demuxer) {
    const Path& name = info.context->file_name;
    if (name.is_wide()) return demuxer.entries().asfDemuxOpenW(demuxer.handle(), 0, name.wide().c_str());
    return demuxer.entries().asfDemuxOpen(demuxer.handle(), 0, name.narrow().c_str());
}

/// The audio type of the uncompressed audio that the library converts itself, AUDIO_NONE for the others.
uint32_t pcm_audio_type(uint32_t stream_type) {
    switch (stream_type) {
        case STREAM_PCM: return AUDIO_LPCM;
        case STREAM_IMA_ADPCM: return AUDIO_IMA_ADPCM;
        case STREAM_MS_ADPCM: return AUDIO_MS_ADPCM;
        case STREAM_ALAW: return AUDIO_ALAW;
        case STREAM_MULAW: return AUDIO_MULAW;
        default: return AUDIO_NONE;
    }
}

// No bytes is a success that leaves entry.config as it was. False means that the buffer could not
// be filled, and the entry is unchanged then too, so the callers report it as a lack of memory.
bool copy_config(const Host& host, stream_table_entry& entry, ByteSpan bytes) {
    if (bytes.empty()) return true;
    auto buffer = std::make_shared<HostBuffer>();
    if (!buffer->assign(host, bytes)) return false;
    entry.config = std::move(buffer);
    return true;
}

// Files one stream under the video, WMA or PCM table by its type. Anything but kOk ends the
// opening of the whole file, so it is returned only when a config buffer cannot be made; a stream
// that cannot be used is left out with kOk and the others are still read.
Status take_stream(mpegInInfo& info, uint32_t title, uint32_t index, const asf_stream_record& record) {
    const Host& host = info.context->host;
    const stream_format format = record.format;
    const uint32_t type = format.stream_type;
    // Numbers from 1 to 127 also fit the uint8_t of stream_id, which AsfDemuxer::add_stream later
    // hands back to the module as the stream number.
    if (record.stream_number == 0 || record.stream_number > kMostStreams) return kOk;
    stream_table_entry entry;
    entry.entry_tag = title;
    entry.address = {.program_index = title,
                     .stream_index = index,
                     .stream_id = static_cast<uint8_t>(record.stream_number)};
    entry.stream_type = type;
    // Milliseconds to seconds: 90500 becomes 90.5.
    entry.duration = static_cast<double>(record.duration) / 1000.0;
    if (type > STREAM_VIDEO_FIRST && type < STREAM_VIDEO_LAST) {
        if (format.details) std::memcpy(&entry.video, format.details, sizeof entry.video);
        // A null pointer gives an empty span whatever size is stated, and copy_config then leaves
        // the entry without a config.
        const auto extra = ByteSpan(format.extra_data, format.extra_data ? format.extra_data_size : 0);
        if (!copy_config(host, entry, extra))
            return host.fail("Unable allocate memory for a decoder config buffer");
        add_stream_entry(info, StreamKind::video, entry);
        return kOk;
    }
    if (type >= STREAM_WMA && type <= STREAM_WMA_LOSSLESS) {
        entry.audio_type = AUDIO_WMA;
        if (format.details) std::memcpy(&entry.audio, format.details, sizeof entry.audio);
        // For WMA the config is the record's whole audio structure, byte for byte, and not the
        // extra data as for video.
        const auto* wave = reinterpret_cast<const uint8_t*>(&record.audio);
        if (!copy_config(host, entry, ByteSpan(wave, sizeof record.audio)))
            return host.fail("Unable allocate memory for a decoder config buffer");
        if (add_stream_entry(info, StreamKind::wma, entry)) info.context->source.has_audio = true;
        return kOk;
    }
    // Channels and sample rate come from the details alone, so uncompressed audio without them
    // falls through to the warning at the end.
    if (const uint32_t audio_type = pcm_audio_type(type); audio_type != AUDIO_NONE && format.details) {
        entry.audio_type = audio_type;
        std::memcpy(&entry.audio, format.details, sizeof entry.audio);
        if (entry.audio.channels == 0 || entry.audio.sample_rate == 0) return kOk;
        if (add_stream_entry(info, StreamKind::pcm, entry)) info.context->source.has_audio = true;
        return kOk;
    }
    warn_unread_stream(info, type, index);
    return kOk;
}

}  // namespace

Status open_asf_container(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    const Host& host = context.host;
    AsfDemuxModule module =
        load_module<asf_dmux_struct>(module_kinds::importer_asf_demux, {context.components.paths, &host});
    if (!module) return info.quiet_components ? kFailed : host.fail("Unable to load ASF demuxer");
    const asf_demux_settings settings = demux_settings_of(info);
    void* instance = module->asfDemuxNewEx(host.callbacks(), &settings);
    if (!instance) return kFailed;
    // From here on the AsfDemuxer owns the instance: a failing return below destroys it, which
    // closes and frees the instance.
    auto demuxer = std::make_shared<AsfDemuxer>(std::move(module), instance);
    if (open_file(info, *demuxer) != 0) return kFailed;

    asf_file_info file{};
    if (demuxer->entries().asfDemuxGetFileInfo(instance, &file) != 0) return kFailed;
    SourceFile& source = context.source;
    info.file_length = as_count(file.file_size);
    source.file_data_length = info.file_length;
    info.stream_kind = MPEGIN_KIND_ASF;
    source.first_data_byte = 0;
    // The last byte is inclusive: 1000 bytes give 999, and an empty file gives 0 instead of -1.
    source.last_data_byte = std::max<int64_t>(info.file_length - 1, 0);
    // The records are packed: their fields are taken by value.
    const int32_t title_count = file.title_count;
    // A negative count becomes 0 and a count of 20 becomes 16; without a title array there is
    // nothing to walk.
    const int32_t titles = file.titles ? std::clamp(title_count, 0, kMostTitles) : 0;
    for (int32_t t = 0; t < titles; ++t) {
        const asf_title_record* title = file.titles[t];
        if (!title || !title->streams) continue;
        const uint32_t stream_count = title->stream_count;
        const uint32_t streams = std::min(stream_count, kMostStreams);
        for (uint32_t s = 0; s < streams; ++s) {
            // Gaps are skipped without renumbering: t and s go into the entry's address, and
            // AsfDemuxer::add_stream passes the program index back to the module as the title
            // index.
            if (!title->streams[s]) continue;
            if (take_stream(info, uint32_t(t), s, *title->streams[s]) != kOk) return kFailed;
        }
    }
    // The demuxer counts the frames of a file with one video stream.
    std::vector<stream_table_entry>& videos = stream_table(info, StreamKind::video);
    if (videos.size() == 1) videos.front().sample_count = file.frame_count;
    context.options.index_mode = false;
    // Handed over last, so a failed opening does not put its demuxer into the context.
    context.demuxer = std::move(demuxer);
    return kOk;
}

}  // namespace trovix
