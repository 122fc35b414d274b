// Opening an MP4 or MOV file through the shared MP4 demuxer, and turning its tracks into the instance's
// stream tables. The demuxer delivers whole samples and is positioned by sample number or by time.
#include <algorithm>
#include <cstring>
#include <vector>

#include "components/mp4_demuxer.h"
#include "instance/context/container_openers.h"
#include "instance/context/context.h"

namespace trovix {
namespace {

// open_mp4_container stores the demuxer's file kind in info.stream_kind without translating it, so
// the two enumerations must give this kind the same number; a change to either one stops the build
// here.
static_assert(int{MP4_FILE_KIND_ISO} == int{MPEGIN_KIND_MP4});

/// Beyond this many tracks a file is taken to be broken; the rest are left out.
constexpr int32_t kMostTracks = 4096;
/// A sample map longer than this is not copied: the stream is read instead.
constexpr uint64_t kMostMapEntries = uint64_t{1} << 26;

/// An instance's view of the demuxer that it may share with other instances on the same file.
class Mp4Link final : public Demuxer {
public:
    // The link takes over the caller's hold on the shared demuxer; the options are kept because
    // parsers are made later, one for each call of new_parser.
    Mp4Link(Mp4DemuxerStorage::Use demuxer, uint32_t parser_options)
        : demuxer_(std::move(demuxer)), parser_options_(parser_options) {}

    void* handle() const override { return demuxer_->handle(); }
    Mp4Demuxer& shared() const { return *demuxer_; }

    // Only the options word varies between instances. The fixed flags ask for Annex B video with
    // its parameter sets inserted and for AAC with ADTS headers, since samples in an MP4 file
    // carry neither start codes nor such headers.
    uint32_t new_parser(ParserLink&) override {
        const mp4_parser_settings settings{
            .options = parser_options_, .annex_b_output = 1, .insert_parameter_sets = 1, .adts_output = 1};
        return demuxer_->NewParser(&settings);
    }
    // The demuxer reports success as 0, which this class turns into true, here and in the calls
    // below that return bool.
    bool add_stream(ParserLink& link) override {
        const mp4_stream_settings stream = stream_settings(link);
        return demuxer_->AddStream(link.parser, &stream) == 0;
    }
    bool remove_stream(ParserLink& link) override {
        const mp4_stream_settings stream = stream_settings(link);
        return demuxer_->RemoveStream(link.parser, &stream) == 0;
    }
    void free_parser(ParserLink& link) override {
        // The stream's guard goes with it.
        remove_stream(link);
        // The result of the removal is ignored, so the parser is freed even when its stream could
        // not be removed. Zero is the number that stands for no parser, so the link no longer
        // names the freed one.
        demuxer_->FreeParser(link.parser);
        link.parser = 0;
    }
    // Fills a record with either a time or a sample number, lets the demuxer seek, and copies what
    // it found into the answer. The answer is left untouched when the seek fails.
    demux_seek_result seek(ParserLink& link, const SeekRequest& request, SeekAnswer& answer) override {
        mp4_seek_record record{.parser = link.parser,
                               .stream_index = link.stream.stream_index,
                               .key_time = kNoTime,
                               .target_time = kNoTime};
        if (request.by_time) {
            // The demuxer wants seconds as a floating-point number: a position of 3 *
            // kTicksPerSecond / 2 becomes 1.5.
            record.seconds = static_cast<double>(request.position) / static_cast<double>(kTicksPerSecond);
        } else {
            // A sample number before the start means the first sample: -5 becomes 0.
            record.sample = std::max<int64_t>(request.position, 0);
        }
        // Past the end stays distinct from other failures; every other result that is not OK is
        // reported as the one general failure.
        const int32_t result = demuxer_->Seek(&record);
        if (result != DEMUX_SEEK_OK)
            return result == DEMUX_SEEK_PAST_END ? DEMUX_SEEK_PAST_END : DEMUX_SEEK_FAILED;
        answer = SeekAnswer{.target_time = record.target_time,
                            .key_time = record.key_time,
                            .target_frame = record.target_display_index,
                            .target_order = record.target_reading_index,
                            .key_frame = record.key_display_index,
                            .key_order = record.key_reading_index};
        return DEMUX_SEEK_OK;
    }
    // An empty result means that the demuxer offers no such call, which differs from an error code
    // that the call itself returns.
    std::optional<int32_t> sample_info(ParserLink&, mp4_seek_record& record) override {
        if (!demuxer_->HasSampleInfo()) return std::nullopt;
        return demuxer_->GetSampleInfo(&record);
    }
    void sleep_parser(ParserLink& link) override { demuxer_->SleepParser(link.parser); }
    bool wake_parser(ParserLink& link) override { return demuxer_->WakeParser(link.parser) == 0; }
    // The length that comes back is the one the demuxer reports after the update, not the one
    // passed in, and is capped at INT64_MAX to fit the signed type.
    std::optional<int64_t> update_file_size(ParserLink& link, int64_t length) override {
        if (demuxer_->UpdateFilesize(link.parser, length) != 0) return std::nullopt;
        mp4_file_info file{};
        if (demuxer_->GetFileInfo(&file) != 0) return std::nullopt;
        const uint64_t size = file.file_size;
        return size > INT64_MAX ? INT64_MAX : static_cast<int64_t>(size);
    }
    void set_first_split_read(ParserLink& link, void* io_handle) override {
        demuxer_->SetFirstSplitRead(link.parser, io_handle);
    }
    // Asks twice: a null buffer yields the number of entries, then the buffer of that size is
    // filled. An empty or overlong map, or a count that differs the second time, gives no map
    // rather than a partial one.
    std::optional<std::vector<mp4_sample_map_entry>> sample_map(ParserLink& link) override {
        uint64_t count = 0;
        if (demuxer_->GetSampleMap(link.parser, link.stream.stream_index, &count, nullptr) != 0 ||
            count == 0 || count > kMostMapEntries) {
            return std::nullopt;
        }
        std::vector<mp4_sample_map_entry> map(static_cast<size_t>(count));
        if (demuxer_->GetSampleMap(link.parser, link.stream.stream_index, &count, map.data()) != 0 ||
            count != map.size()) {
            return std::nullopt;
        }
        return map;
    }

private:
    // Adding and removing both build their settings here, so a removal describes the same stream
    // and output as the addition did.
    static mp4_stream_settings stream_settings(const ParserLink& link) {
        return {.stream_index = link.stream.stream_index, .output = link.info_stream};
    }

    Mp4DemuxerStorage::Use demuxer_;
    uint32_t parser_options_;
};

// Chooses where the demuxer gets its bytes: the splitter's callbacks come first, then the host's
// file callbacks, then the plain path. A splitter instance gets no path, as it reads through its
// handle.
Mp4DemuxerSettings settings_of(const mpegInInfo& info) {
    const mpegInContext& context = *info.context;
    Mp4DemuxerSettings settings;
    mp4dmux_settings& module = settings.module;
    if (context.options.splitter_instance()) {
        module.use_split_callbacks = 1;
        module.split_read = info.split_read;
        module.split_seek = info.split_seek;
        module.split_handle = context.options.io_handle;
        module.handle = info.user_handle;
        module.file_length = info.file_length;
    } else if (info.user_io) {
        module.use_file_callbacks = 1;
        module.open = info.io_open;
        module.seek = info.io_seek;
        module.read = info.io_read;
        module.close = info.io_close;
        module.open_w = info.io_open_w;
        module.handle = info.user_handle;
        module.file_length = info.file_length;
        // The host's open callback is told which file to open.
        settings.path = context.file_name;
    } else {
        settings.path = context.file_name;
    }
    // A host's count of zero, or any below the minimum, is raised to the minimum.
    module.buffer_count = std::max<uint32_t>(info.mp4_demux_count, MP4_MINIMUM_BUFFER_COUNT);
    // The host's setting switches edit lists off, so its default of zero leaves them on.
    settings.edit_lists = info.mp4_edit_lists_off == 0;
    return settings;
}

std::optional<TablePlace> place_of(uint32_t stream_type) {
    switch (stream_type) {
        case STREAM_MPEG1_VIDEO:
        case STREAM_MPEG2_VIDEO:
        case STREAM_MPEG4_VIDEO:
        case STREAM_H263:
        case STREAM_AVC:
        case STREAM_HEVC:
        case STREAM_PRORES:
        case STREAM_DV:
        case STREAM_J2K:
        case STREAM_MJPEG: return TablePlace{StreamKind::video};
        default: return sample_audio_place(stream_type);
    }
}

/// The mean of the frames' durations in 100-ns units, leaving out the first and the last frame, whose
/// durations an edit list may cut; `fallback` when the demuxer gives none.
int64_t mp4_video_frame_duration(Mp4Demuxer& demuxer, uint32_t stream_index, int64_t fallback,
                                 uint64_t samples) {
    // Works on a parser of its own, made with default settings, so that no parser of the instance
    // is disturbed while the map is read.
    const mp4_parser_settings parser_settings{};
    const uint32_t parser = demuxer.NewParser(&parser_settings);
    if (parser == 0) return fallback;
    const mp4_stream_settings stream{.stream_index = stream_index};
    int64_t period = fallback;
    uint64_t count = 0;
    if (demuxer.AddStream(parser, &stream) == 0 &&
        demuxer.GetSampleMap(parser, stream_index, &count, nullptr) == 0 && count > 0 && samples > 0) {
        std::vector<mp4_sample_map_entry> map(count);
        if (demuxer.GetSampleMap(parser, stream_index, &count, map.data()) == 0 && count > 0) {
            uint64_t sum = 0;
            for (size_t entry = 0; entry < count; ++entry) sum += map[entry].duration;
            uint64_t divisor = count;
            // With fewer than four entries too little would remain after dropping two, so all of
            // them count.
            if (count >= 4) {
                sum -= map.front().duration + map[count - 1].duration;
                divisor = count - 2;
            }
            // Durations are in 27 MHz ticks, and 27 ticks make ten 100-ns units. For 100 frames at
            // 25 per second, 98 inner frames of 1,080,000 ticks sum to 105,840,000, which gives
            // 39,200,000 units and a mean of 400,000, or 40 ms.
            const uint64_t units = sum * 10 / 27 / divisor;
            // Scales the mean when the map and the track differ in length: 100 entries for 200
            // samples turn 400,000 into 200,000.
            period = static_cast<int64_t>(static_cast<double>(units) *
                                          (static_cast<double>(count) / static_cast<double>(samples)));
            if (period <= 0) period = fallback;
        }
        demuxer.RemoveStream(parser, &stream);
    }
    // Reached whether or not the map could be read, so the temporary parser does not outlive the
    // call.
    demuxer.FreeParser(parser);
    return period;
}

// Turns one track into a stream table entry. A track of an unread type only causes a warning, and
// the open goes on with the next one.
void take_track(mpegInInfo& info, Mp4Demuxer& demuxer, uint32_t index, const mp4_stream_format& track) {
    const stream_format format = track.format;
    const std::optional<TablePlace> place = place_of(format.stream_type);
    if (!place) return warn_unread_stream(info, format.stream_type, index);
    stream_table_entry entry;
    // The stream id keeps just the low eight bits of the track number: track 258 gets 2.
    entry.address = {
        .stream_index = index, .pid = track.track_id, .stream_id = static_cast<uint8_t>(track.track_id)};
    entry.stream_type = format.stream_type;
    entry.audio_type = place->audio_type;
    entry.sample_count = static_cast<int64_t>(std::min<uint64_t>(track.sample_count, INT64_MAX));
    entry.duration = track.duration;
    if (place->table == StreamKind::video) {
        if (format.details) std::memcpy(&entry.video, format.details, sizeof entry.video);
        entry.display_width = track.width;
        entry.display_height = track.height;
        // The period copied from the format details is the fallback here, so the copy has to come
        // first.
        entry.video.frame_period = mp4_video_frame_duration(demuxer, index, entry.video.frame_period,
                                                            static_cast<uint64_t>(entry.sample_count));
    } else if (format.details) {
        std::memcpy(&entry.audio, format.details, sizeof entry.audio);
        // A PCM sample description may carry its layout flags as a big-endian word.
        if (place->table == StreamKind::pcm && format.extra_data_size == 4 && format.extra_data) {
            const uint8_t* word = format.extra_data;
            entry.audio.pcm_flags =
                uint32_t{word[0]} << 24 | uint32_t{word[1]} << 16 | uint32_t{word[2]} << 8 | word[3];
        }
    }
    // An entry that the table does not take must not mark the file as having audio.
    if (!add_stream_entry(info, place->table, entry)) return;
    if (place->table != StreamKind::video) info.context->source.has_audio = true;
}

}  // namespace

Status open_mp4_container(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    uint32_t result = kOk;
    // The demuxer may already be open for another instance on the same file; a refused file is
    // told apart from other failures through the result.
    Mp4DemuxerStorage::Use shared = Mp4DemuxerStorage::Instance().Acquire(
        settings_of(info), context.components.paths, context.host, result);
    if (!shared) return result == MP4_OPEN_REFUSED ? kFileRefused : kFailed;
    auto demuxer = std::make_shared<Mp4Link>(std::move(shared), info.mp4_options);
    Mp4Demuxer& mp4 = demuxer->shared();

    mp4_file_info file{};
    if (mp4.GetFileInfo(&file) != 0) return context.host.fail("The MP4 demuxer cannot describe the file");
    SourceFile& source = context.source;
    // A splitter instance keeps the length its caller gave, which settings_of has already passed
    // to the demuxer.
    if (!context.options.splitter_instance()) {
        const uint64_t size = file.file_size;
        info.file_length = size > INT64_MAX ? INT64_MAX : static_cast<int64_t>(size);
        source.file_data_length = info.file_length;
    }
    info.stream_kind = file.file_kind;
    source.first_data_byte = 0;
    // The position is inclusive: 1000 bytes end at 999, and an empty file gives 0 instead of -1.
    source.last_data_byte = std::max<int64_t>(info.file_length - 1, 0);
    source.duration = file.duration;

    // A negative count becomes zero, so the loop does not run.
    const int32_t tracks = std::clamp(file.stream_count, 0, kMostTracks);
    for (int32_t index = 0; index < tracks; ++index) {
        mp4_stream_format track{};
        // A track that cannot be described is skipped, and later tracks keep the demuxer's own
        // index, which seeks and parsers use.
        if (mp4.GetStreamFormat(&track, static_cast<uint32_t>(index)) != 0) continue;
        take_track(info, mp4, static_cast<uint32_t>(index), track);
    }
    context.options.index_mode = false;
    // Handed over last, so a failed open leaves the context's demuxer as it was. The reference
    // used above stays valid, because only the shared pointer moves.
    context.demuxer = std::move(demuxer);
    return kOk;
}

}  // namespace trovix
