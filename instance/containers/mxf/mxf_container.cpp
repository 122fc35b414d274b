// Opening an MXF file through mxf_demux, and turning its tracks into the instance's stream tables: video, and
// the PCM and AES3 audio that the library converts itself.
#include <algorithm>
#include <cstring>

#include "components/module_kinds.h"
#include "instance/containers/mxf/mxf_demuxer.h"
#include "instance/context/container_openers.h"
#include "instance/context/context.h"

namespace trovix {
namespace {

/// An entry of AES3 audio takes at most so many mono tracks as its channels.
constexpr uint32_t kMostAes3Channels = 16;

// Stops at INT64_MAX, so that a huge unsigned count cannot turn negative.
int64_t as_count(uint64_t value) { return value > INT64_MAX ? INT64_MAX : static_cast<int64_t>(value); }

mxf_demux_settings demux_settings_of(const mpegInInfo& info) {
    mxf_demux_settings settings{};
    // Three ways to reach the data, in order of precedence: the splitter's callbacks, the user's
    // file callbacks, or neither, in which case the zeroed settings leave the demuxer to open the
    // file by name. Both callback forms pass on info.file_length, which must be set before this
    // runs.
    if (info.context->options.splitter_instance()) {
        settings.use_split_callbacks = 1;
        settings.split_read = info.split_read;
        settings.split_seek = info.split_seek;
        settings.split_handle = info.context->options.io_handle;
        settings.file_length = info.file_length;
    } else if (info.user_io) {
        settings.use_file_callbacks = 1;
        settings.open = info.io_open;
        settings.open_w = info.io_open_w;
        settings.seek = info.io_seek;
        settings.read = info.io_read;
        settings.close = info.io_close;
        settings.handle = info.user_handle;
        settings.file_length = info.file_length;
    }
    settings.use_index_table = 1;
    // A probe describes the streams and counts nothing, so the demuxer need not walk a file that has no
    // index table.
    settings.count_samples = info.context->options.probe ? 0 : 1;
    return settings;
}

int32_t open_file(const mpegInInfo& info, const MxfDemuxer& demuxer) {
    const mpegin_mxf_dmux_struct& entries = demuxer.entries();
    const Path& name = info.context->file_name;
    // Under a splitter the data arrives through the callbacks in the settings, so no name is
    // passed.
    if (info.context->options.splitter_instance()) return entries.mxfDemuxOpen(demuxer.handle(), 0, nullptr);
    if (name.is_wide()) return entries.mxfDemuxOpenW(demuxer.handle(), 0, name.wide().c_str());
    return entries.mxfDemuxOpen(demuxer.handle(), 0, name.narrow().c_str());
}

/// The audio type of the MXF audio that the library reads, AUDIO_NONE for the others.
uint32_t audio_type_of(uint32_t stream_type) {
    switch (stream_type) {
        case STREAM_PCM: return AUDIO_LPCM;
        case STREAM_AES3_382M: return AUDIO_AES3_382M;
        case STREAM_AES3_331M: return AUDIO_AES3_331M;
        case STREAM_AIFF_PCM: return AUDIO_AIFF_PCM;
        case STREAM_ALAW: return AUDIO_ALAW;
        default: return AUDIO_NONE;
    }
}

bool is_video_type(uint32_t stream_type) {
    switch (stream_type) {
        case STREAM_MPEG1_VIDEO:
        case STREAM_MPEG2_VIDEO:
        case STREAM_MPEG4_VIDEO:
        case STREAM_AVC:
        case STREAM_HEVC:
        case STREAM_PRORES:
        case STREAM_DV:
        case STREAM_J2K: return true;
        default: return false;
    }
}

// Hands on the demuxer's own pointer without copying the entries, so the table depends on the
// demuxer staying alive.
MxfIndexTable index_of(const mxf_stream_format& format) {
    return {.entry_count = format.index_entry_count,
            .entry_size = format.index_entry_size,
            .entries = reinterpret_cast<const uint8_t*>(format.index_entries)};
}

stream_table_entry entry_of(uint32_t index, const mxf_stream_format& format) {
    stream_table_entry entry;
    // Cut to eight bits here; add_video works out its bit from the full id.
    entry.address = {.stream_index = index, .stream_id = static_cast<uint8_t>(format.stream_id)};
    entry.stream_type = format.format.stream_type;
    entry.index = index_of(format);
    return entry;
}

/// The frames or samples in front of a track's origin are delivered only when the host asks for them.
void apply_origin(const mpegInInfo& info, const mxf_stream_format& format, stream_table_entry& entry) {
    // The stated sample count leaves out what lies before the origin. With 100 samples and an
    // origin of 5, a host that includes the origin gets a count of 105 and no origin; any other
    // gets 100 with an origin of 5 to skip. A negative origin counts as 0, and a probe keeps the
    // stated count.
    const int64_t stated = format.origin;  // Taken by value from the packed record.
    const int64_t origin = std::max<int64_t>(stated, 0);
    entry.sample_count = as_count(format.sample_count);
    if (origin == 0 || info.context->options.probe) return;
    if (info.mxf_include_origin) {
        entry.sample_count += origin;
    } else {
        entry.origin = origin;
    }
}

void add_video(mpegInInfo& info, uint32_t index, const mxf_stream_format& format) {
    stream_table_entry entry = entry_of(index, format);
    // Without details the entry keeps its initial video fields. The details arrive untyped and are
    // copied as raw bytes, so they have to be laid out like entry.video.
    if (format.format.details) std::memcpy(&entry.video, format.format.details, sizeof entry.video);
    entry.field_pairs = format.format.stream_type == STREAM_J2K && format.separate_fields == 1;
    apply_origin(info, format, entry);
    // Follows apply_origin, so that included frames lengthen the duration. The period counts units
    // of 100 ns: 250 frames of 400'000 make 10 seconds.
    entry.duration = entry.video.frame_period > 0
                         ? static_cast<double>(entry.sample_count) * entry.video.frame_period / 1e7
                         : 0;
    const uint32_t id = format.stream_id;
    // The bit is the track's distance from the first video id, which itself gives 0. A lower id
    // gets no bit, since the unsigned subtraction would wrap.
    const std::optional<uint32_t> bit =
        id >= MXF_FIRST_VIDEO_ID ? std::optional<uint32_t>(id - MXF_FIRST_VIDEO_ID) : std::nullopt;
    // A table that is full takes no more: the track is skipped.
    add_stream_entry(info, StreamKind::video, entry, bit);
}

/// Mono AES3 tracks are channels of one entry when no AES3 track has more than one channel.
bool aes3_tracks_are_channels(const MxfDemuxer& demuxer, int32_t stream_count) {
    // Looks through all tracks before any is added, because a single multichannel track, even the
    // last, keeps every AES3 track separate. Tracks that cannot be read or have no details do not
    // count against the grouping.
    for (int32_t index = 0; index < stream_count; ++index) {
        mxf_stream_format format{};
        if (demuxer.entries().mxfDemuxGetStreamFormat(demuxer.handle(), &format, uint32_t(index)) != 0)
            continue;
        if (format.format.stream_type != STREAM_AES3_382M || !format.format.details) continue;
        audio_details details{};
        std::memcpy(&details, format.format.details, sizeof details);
        if (details.channels > 1) return false;
    }
    return true;
}

void add_audio(mpegInInfo& info, uint32_t index, const mxf_stream_format& format, bool aes3_channels) {
    if (!format.format.details) return;  // Nothing says how its samples are laid out.
    stream_table_entry entry = entry_of(index, format);
    std::memcpy(&entry.audio, format.format.details, sizeof entry.audio);
    // A rate of 0 would leave the duration below infinite or not a number.
    if (entry.audio.channels == 0 || entry.audio.sample_rate == 0) return;
    entry.audio_type = audio_type_of(entry.stream_type);
    apply_origin(info, format, entry);
    // Taken after apply_origin, so the total includes the samples before the origin if the host
    // asked for them.
    entry.total_samples = entry.sample_count;
    entry.duration = static_cast<double>(entry.sample_count) / entry.audio.sample_rate;
    std::vector<stream_table_entry>& table = stream_table(info, StreamKind::pcm);
    if (aes3_channels && entry.audio_type == AUDIO_AES3_382M) {
        // The first mono AES3 track founds an entry and the later ones join it: four such tracks
        // end as one entry with four channels and three further tracks.
        const auto first =
            std::ranges::find(table, uint32_t{AUDIO_AES3_382M}, &stream_table_entry::audio_type);
        if (first != table.end()) {
            // One more channel of the first AES3 entry; a track beyond its last channel, or of another
            // sample size or rate, is left out.
            if (first->audio.channels >= kMostAes3Channels ||
                first->audio.bits_per_sample != entry.audio.bits_per_sample ||
                first->audio.sample_rate != entry.audio.sample_rate) {
                return;
            }
            // The list and the channel count grow together, so the channels stay one more than the
            // further tracks. Sample count and duration remain those of the first track.
            first->further_tracks.push_back({entry.address, entry.index});
            ++first->audio.channels;
            return;
        }
    }
    // Set only if the table took the entry.
    if (add_stream_entry(info, StreamKind::pcm, entry)) info.context->source.has_audio = true;
}

void take_file_info(mpegInInfo& info, const mxf_file_info& file) {
    SourceFile& source = info.context->source;
    // A splitter's length was given before the open and stays as it is. Otherwise the size found
    // by the demuxer replaces info.file_length, even when the user's callbacks do the reading.
    if (!info.context->options.splitter_instance()) {
        info.file_length = as_count(file.file_size);
        source.file_data_length = info.file_length;
    } else {
        source.file_data_length = info.file_length;
    }
    info.stream_kind = file.file_kind;
    source.first_data_byte = 0;
    // The last byte is inclusive: a length of 1'000 gives 999, and an empty file gives 0 instead
    // of -1.
    source.last_data_byte = std::max<int64_t>(source.file_data_length - 1, 0);
    source.edit_units = file.edit_unit_count;
    source.frame_count_known = true;
}

}  // namespace

Status open_mxf_container(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    const Host& host = context.host;
    MxfDemuxModule module = load_module<mpegin_mxf_dmux_struct>(module_kinds::importer_mxf_demux,
                                                                {context.components.paths, &host});
    // With quiet_components set the open fails without a message to the host.
    if (!module) return info.quiet_components ? kFailed : host.fail("Unable to load MXF demuxer");
    const mxf_demux_settings settings = demux_settings_of(info);
    void* instance = module->mxfDemuxNew(host.callbacks(), nullptr, &settings);
    if (!instance) return kFailed;
    // The wrapper takes over the module and the instance, so each early return below lets go of
    // both. The local module has been moved from; later calls go through demuxer->entries().
    auto demuxer = std::make_shared<MxfDemuxer>(std::move(module), instance);
    if (open_file(info, *demuxer) != 0) return kFailed;

    mxf_file_info file{};
    if (demuxer->entries().mxfDemuxGetFileInfo(instance, &file) != 0) return kFailed;
    take_file_info(info, file);
    // A negative count becomes 0, and a damaged or huge one is capped at twice the distance
    // between the two id bases.
    const int32_t streams =
        std::clamp<int32_t>(int32_t{file.stream_count}, 0, 2 * (MXF_FIRST_VIDEO_ID - MXF_FIRST_AUDIO_ID));
    // Has to be known before the first track is added, since add_audio groups tracks as they come.
    const bool aes3_channels = aes3_tracks_are_channels(*demuxer, streams);
    for (int32_t index = 0; index < streams; ++index) {
        mxf_stream_format format{};
        // A track whose format cannot be read is passed over; the others keep the demuxer's own
        // numbering, because the index goes into their address.
        if (demuxer->entries().mxfDemuxGetStreamFormat(instance, &format, uint32_t(index)) != 0) continue;
        const uint32_t type = format.format.stream_type;
        if (is_video_type(type)) {
            add_video(info, uint32_t(index), format);
        } else if (audio_type_of(type) != AUDIO_NONE) {
            add_audio(info, uint32_t(index), format, aes3_channels);
        } else {
            warn_unread_stream(info, type, uint32_t(index));
        }
    }
    context.options.index_mode = false;
    // Handed over last, so a failed open leaves context.demuxer as it was. The stream entries
    // carry index pointers obtained from this demuxer, so the context must hold it for as long as
    // they are used.
    context.demuxer = std::move(demuxer);
    return kOk;
}

}  // namespace trovix
