// The entry points of asf_demux; trovix/module/asf_demux.h says what they do. A file is one title.
#include <trovix/module/asf_demux.h>

#include <algorithm>
#include <cstring>

#include "modules/common/module_version.h"
#include "modules/demux_core/entries.h"

using namespace trovix;
using namespace trovix::demux;

namespace {

asf_stream_record record_of(Track& track) {
    // Adding half a millisecond of ticks before the division rounds the duration to the nearest
    // millisecond instead of cutting it off. Members not named here start out zeroed.
    asf_stream_record record{
        .stream_number = track.id,
        .audio = {.channels = track.audio.channels,
                  .sample_rate = track.audio.sample_rate,
                  .bytes_per_second = track.audio.bytes_per_second,
                  .block_align = track.audio.block_align,
                  .bits_per_sample = static_cast<uint16_t>(track.audio.bits_per_sample)},
        .format = track.format(),
        .duration = (track.duration() + kTicksPerMillisecond / 2) / kTicksPerMillisecond};
    // The range test relies on the WMA stream types being numbered in one run. For them the head
    // of extra_data replaces the whole audio member filled in above.
    if (track.stream_type >= STREAM_WMA && track.stream_type <= STREAM_WMA_LOSSLESS) {
        std::memcpy(&record.audio, track.extra_data.data(), sizeof record.audio);
    }
    // A descriptor longer than the record's fixed array is cut, and descriptor_size counts the
    // bytes copied, not those the track holds.
    record.descriptor_size =
        static_cast<int32_t>(std::min(track.descriptor.size(), sizeof record.descriptor));
    std::copy_n(track.descriptor.begin(), record.descriptor_size, record.descriptor);
    return record;
}

// Owns the records that file_info hands out by address: titles_ points to title_, title_ to the
// array in streams_, and each entry of that to an element of records_. The host's pointers
// therefore hold only until the next describe or the end of the instance.
class AsfInstance final : public DemuxInstance {
public:
    using DemuxInstance::DemuxInstance;

    asf_file_info file_info() {
        // With no video track this is the end iterator, so it is dereferenced below only when
        // one_video holds. With two video tracks no single count would fit, and frame_count is 0.
        const auto video = std::ranges::find(tracks(), TrackKind::video, &Track::kind);
        const bool one_video = std::ranges::count(tracks(), TrackKind::video, &Track::kind) == 1;
        // The comparison gives 0 or 1: a file without tracks has no title, though titles still
        // points to the array.
        return {.title_count = !tracks().empty(),
                .titles = titles_,
                .file_size = static_cast<uint64_t>(file_size()),
                .frame_count = one_video ? static_cast<uint32_t>(video->extent.count) : 0};
    }

private:
    void describe(ByteSource&) override {
        records_.clear();
        streams_.clear();
        for (Track& track : tracks()) records_.push_back(record_of(track));
        // The addresses are taken in a second pass, once records_ has its final size; a push_back
        // after that could move the elements and leave the pointers dangling.
        for (const asf_stream_record& record : records_) streams_.push_back(&record);
        // The title's duration is in seconds as a floating-point number, while each stream record
        // gives whole milliseconds.
        title_ = {.stream_count = static_cast<uint32_t>(streams_.size()),
                  .streams = streams_.data(),
                  .duration = static_cast<double>(duration()) / kTicksPerSecond};
    }

    std::vector<asf_stream_record> records_;
    std::vector<const asf_stream_record*> streams_;
    asf_title_record title_{};
    const asf_title_record* titles_[1] = {&title_};
};

}  // namespace

TROVIX_EXPORT trovix_function asfDemuxGetAPIExt(int32_t selector) { return module_api_ext<11, 0>(selector); }

TROVIX_EXPORT void* asfDemuxNewEx(const callback_record* callbacks, const asf_demux_settings* settings) {
    return new_instance<AsfInstance>(callbacks, file_access_of(settings), FileFormat::asf);
}

TROVIX_EXPORT void asfDemuxFree(void* demuxer) { free_instance(demuxer); }

TROVIX_EXPORT int32_t asfDemuxOpen(void* demuxer, uint32_t, const char* name) {
    return open_file(demuxer, name);
}

TROVIX_EXPORT int32_t asfDemuxOpenW(void* demuxer, uint32_t, const trovix_char16* name) {
    return open_file(demuxer, name);
}

TROVIX_EXPORT void asfDemuxClose(void* demuxer) { close_file(demuxer); }

TROVIX_EXPORT int32_t asfDemuxGetFileInfo(void* demuxer, asf_file_info* info) {
    if (!info) return kFailed;
    return with_demuxer<AsfInstance>(demuxer, [&](AsfInstance& instance) {
        *info = instance.file_info();
        return kOk;
    });
}

// Fills the whole record, just as asfDemuxGetFileInfo does; the frame count is one of its members.
TROVIX_EXPORT int32_t asfDemuxGetFrameCount(void* demuxer, asf_file_info* info) {
    return asfDemuxGetFileInfo(demuxer, info);
}

TROVIX_EXPORT uint32_t asfDemuxNewParser(void* demuxer, const asf_parser_settings*) {
    return new_parser(demuxer);
}

TROVIX_EXPORT void asfDemuxFreeParser(void* demuxer, uint32_t parser) { free_parser(demuxer, parser); }

TROVIX_EXPORT int32_t asfDemuxAddStream(void* demuxer, uint32_t parser, const asf_stream_settings* stream) {
    // A file has one title, so its index can only be 0.
    if (!stream || stream->title_index != 0) return kFailed;
    return with_demuxer(demuxer, [&](DemuxInstance& instance) {
        // Streams are named by their number in the file, but add_stream wants a position in
        // tracks(). A number that is not found gives the track count as position, 3 for a file of
        // three tracks.
        const auto track = std::ranges::find(instance.tracks(), uint32_t{stream->stream_number}, &Track::id);
        return add_stream(demuxer, parser, static_cast<size_t>(track - instance.tracks().begin()),
                          stream->output, stream->elementary_output != 0);
    });
}

TROVIX_EXPORT int32_t asfDemuxSeek(void* demuxer, uint32_t parser, int64_t* time) {
    if (!time) return DEMUX_SEEK_FAILED;
    return with_parser(demuxer, parser, [&](TrackParser& reader) {
        // The time is both input and output, in units of 100 ns, and is converted to ticks for the
        // search.
        auto location = locate_time(*reader.track(), ticks_from_100ns(*time));
        // A video parser begins at the target itself, not at the earlier choice of locate_time.
        if (location && reader.track()->kind == TrackKind::video) location->start = location->target;
        // Tells the host the time at which reading really begins. Without a location the host's
        // value stays as it was, and move_to gets the empty result.
        if (location) *time = ticks_to_100ns(start_time_of(*reader.track(), location->start));
        return reader.move_to(location);
    });
}

TROVIX_EXPORT int32_t asfDemuxPush(void* demuxer, uint32_t parser) { return push_packet(demuxer, parser); }

// Flushing and sleeping are the same operation here.
TROVIX_EXPORT int32_t asfDemuxFlush(void* demuxer, uint32_t parser) { return sleep_parser(demuxer, parser); }

TROVIX_EXPORT int32_t asfDemuxSleepParser(void* demuxer, uint32_t parser) {
    return sleep_parser(demuxer, parser);
}

TROVIX_EXPORT int32_t asfDemuxWakeParser(void* demuxer, uint32_t parser) {
    return wake_parser(demuxer, parser);
}
