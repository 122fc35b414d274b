// The entry points of mp4_demux; trovix/module/mp4_demux.h says what they do.
#include <trovix/module/mp4_demux.h>

#include <algorithm>
#include <cmath>

#include "modules/common/module_version.h"
#include "modules/demux_core/entries.h"
#include "modules/mp4_demux/data_references.h"

using namespace trovix;
using namespace trovix::demux;

namespace {

/// An audio duration times the sample rate must not exceed the sample count, as callers round it up.
double duration_in_seconds(const Track& track) {
    // Durations other than audio are kept in ticks and need just the scaling.
    if (track.kind != TrackKind::audio) return static_cast<double>(track.duration()) / kTicksPerSecond;
    const auto count = static_cast<double>(track.extent.count);
    const double seconds = count / track.audio.sample_rate;
    // The quotient is rounded to a double and may multiply back to a little more than the count. A
    // caller that rounds 1000.0000000000001 up would expect 1001 samples where 1000 exist, so the
    // result moves one representable step down.
    return seconds * track.audio.sample_rate > count ? std::nextafter(seconds, 0.0) : seconds;
}

// Turns a request by time or by sample number into a location and writes the answer into the same
// record. When nothing is found, the record stays as the caller filled it.
std::optional<Location> answer_seek(const Track& track, mp4_seek_record& seek) {
    const KeyFrameChoice choice = key_frame_choice(seek.next_key_frame, seek.previous_key_frame);
    // The time counts only when it is above 0. A request for 0 seconds is thus answered from the
    // sample field, which the caller must set as well.
    const auto location = seek.seconds > 0
                              ? locate_time(track, rounded(seek.seconds * kTicksPerSecond), choice)
                              : locate_frame(track, seek.sample, choice);
    if (!location) return std::nullopt;
    // location->start is a reading index, so the display index of the key frame has to be looked
    // up, while the target carries both of its numbers.
    seek.key_display_index = static_cast<int32_t>(frame_number_of(track, location->start));
    seek.key_reading_index = static_cast<int32_t>(location->start);
    seek.key_time = location->start_time;
    seek.target_display_index = static_cast<int32_t>(location->frame);
    seek.target_reading_index = static_cast<int32_t>(location->target);
    seek.target_time = location->target_time;
    return location;
}

class Mp4Instance final : public DemuxInstance {
public:
    using DemuxInstance::DemuxInstance;

private:
    // Nothing but the file that was given is opened, so a track whose samples are elsewhere can't be read.
    void describe(ByteSource& file) override {
        // The movie box is read a second time here, just for its data references. If it can't be
        // read, the set is empty and no track is dropped.
        const std::set<uint32_t> external = tracks_with_external_data(file);
        // Removed tracks are gone from tracks() itself, so the stream count that
        // mp4DemuxGetFileInfo reports leaves them out too.
        std::erase_if(tracks(), [&](const Track& track) {
            if (!external.contains(track.id)) return false;
            host().warn("Track %u keeps its samples in another file and is left out", unsigned{track.id});
            return true;
        });
    }
};

// Handed out by mp4DemuxGetAPIExt, not exported. The value must point to a uint32_t, and anything
// but 0 turns edit lists on; other ids and a null value are refused before the demuxer is touched.
int32_t set_parameter(void* demuxer, uint32_t id, const void* value) {
    if (id != MP4_PARAMETER_EDIT_LISTS || !value) return kFailed;
    return with_demuxer(demuxer, [&](DemuxInstance& instance) {
        instance.origin().apply_edit_lists = *static_cast<const uint32_t*>(value) != 0;
        return kOk;
    });
}

}  // namespace

TROVIX_EXPORT trovix_function mp4DemuxGetAPIExt(int32_t selector) {
    // The pointer is cast to a general function type, so the caller must cast it back to the exact
    // signature of set_parameter before calling it.
    if (selector == API_EXT_SET_PARAMETER) return reinterpret_cast<trovix_function>(set_parameter);
    return module_api_ext<11, 0>(selector);
}

// The handle returned here is what the calls below take as their demuxer, and mp4DemuxFree ends
// its life.
TROVIX_EXPORT void* mp4DemuxNew(const callback_record* callbacks, const void*,
                                const mp4dmux_settings* settings) {
    return new_instance<Mp4Instance>(callbacks, file_access_of(settings), FileFormat::mp4);
}

TROVIX_EXPORT void mp4DemuxFree(void* demuxer) { free_instance(demuxer); }

TROVIX_EXPORT int32_t mp4DemuxOpen(void* demuxer, uint32_t, const char* name) {
    return open_file(demuxer, name, MP4_OPEN_REFUSED);
}

TROVIX_EXPORT int32_t mp4DemuxOpenW(void* demuxer, uint32_t, const trovix_char16* name) {
    return open_file(demuxer, name, MP4_OPEN_REFUSED);
}

TROVIX_EXPORT void mp4DemuxClose(void* demuxer) { close_file(demuxer); }

TROVIX_EXPORT int32_t mp4DemuxGetFileInfo(void* demuxer, mp4_file_info* info) {
    if (!info) return kFailed;
    // The whole record is assigned, so fields not named here lose whatever the caller had put in
    // them.
    return with_demuxer(demuxer, [&](DemuxInstance& instance) {
        *info = {.stream_count = static_cast<int32_t>(instance.tracks().size()),
                 .duration = static_cast<double>(instance.duration()) / kTicksPerSecond,
                 .file_kind = MP4_FILE_KIND_ISO,
                 .file_size = static_cast<uint64_t>(instance.file_size())};
        return kOk;
    });
}

TROVIX_EXPORT int32_t mp4DemuxGetStreamFormat(void* demuxer, mp4_stream_format* format,
                                              uint32_t stream_index) {
    return with_demuxer(demuxer, [&](DemuxInstance& instance) {
        // The descriptor in the answer points into the track's own bytes and is not a copy. The
        // caller must not free it, nor use it once the track is gone.
        Track* track = instance.track(stream_index);
        if (!track || !format) return kFailed;
        *format = {.track_id = track->id,
                   .format = track->format(),
                   .descriptor_size = static_cast<int32_t>(track->descriptor.size()),
                   .descriptor = track->descriptor.data(),
                   .sample_count = track->display_order.size(),
                   .duration = duration_in_seconds(*track),
                   .width = track->video.width,
                   .height = track->video.height,
                   .start_time = track->extent.start_time};
        return kOk;
    });
}

TROVIX_EXPORT uint32_t mp4DemuxNewParser(void* demuxer, const mp4_parser_settings* settings) {
    // Either flag switches on the same single option, so the two outputs can't be chosen apart.
    // Null settings mean neither.
    return new_parser(demuxer, settings && (settings->annex_b_output || settings->adts_output));
}

TROVIX_EXPORT void mp4DemuxFreeParser(void* demuxer, uint32_t parser) { free_parser(demuxer, parser); }

TROVIX_EXPORT int32_t mp4DemuxAddStream(void* demuxer, uint32_t parser, const mp4_stream_settings* stream) {
    return stream ? add_stream(demuxer, parser, stream->stream_index, stream->output) : kFailed;
}

// The parser number alone says what to remove; the settings are not read.
TROVIX_EXPORT int32_t mp4DemuxRemoveStream(void* demuxer, uint32_t parser, const mp4_stream_settings*) {
    return remove_stream(demuxer, parser);
}

TROVIX_EXPORT int32_t mp4DemuxSeek(void* demuxer, mp4_seek_record* seek) {
    if (!seek) return DEMUX_SEEK_FAILED;
    return with_parser(demuxer, seek->parser, [&](TrackParser& parser) {
        // The record is filled in before the parser moves. A position that wasn't found reaches
        // move_to as an empty location, and its result is what the caller gets.
        return parser.move_to(answer_seek(*parser.track(), *seek));
    });
}

TROVIX_EXPORT int32_t mp4DemuxPush(void* demuxer, uint32_t parser) { return push_packet(demuxer, parser); }

TROVIX_EXPORT int32_t mp4DemuxWakeParser(void* demuxer, uint32_t parser) {
    return wake_parser(demuxer, parser);
}

TROVIX_EXPORT int32_t mp4DemuxSleepParser(void* demuxer, uint32_t parser) {
    return sleep_parser(demuxer, parser);
}

TROVIX_EXPORT int32_t mp4DemuxUpdateFilesize(void* demuxer, uint32_t, int64_t size) {
    return update_file_size(demuxer, size);
}

TROVIX_EXPORT int32_t mp4DemuxSetFirstSplitRead(void* demuxer, uint32_t parser, void* io_handle) {
    return set_split_handle(demuxer, parser, io_handle);
}

// Answers like mp4DemuxSeek but moves no parser, and finds the track by the stream index in the
// record. The record is both question and answer.
TROVIX_EXPORT int32_t mp4DemuxGetSampleInfo(void* demuxer, mp4_seek_record* sample) {
    return with_demuxer(demuxer, [&](DemuxInstance& instance) {
        const Track* track = sample ? instance.track(sample->stream_index) : nullptr;
        return track && answer_seek(*track, *sample) ? kOk : kFailed;
    });
}

// Meant to be called twice: without entries it gives the number of frames, then with entries,
// count states how many fit and returns how many were written. For 300 frames the first call gives
// 300; room for 100 yields the first 100 in display order and a count of 100.
TROVIX_EXPORT int32_t mp4DemuxGetSampleMap(void* demuxer, uint32_t, uint32_t stream_index, uint64_t* count,
                                           mp4_sample_map_entry* entries) {
    return with_demuxer(demuxer, [&](DemuxInstance& instance) {
        const Track* track = instance.track(stream_index);
        if (!track || !count) return kFailed;
        *count = std::min<uint64_t>(entries ? *count : UINT64_MAX, track->display_order.size());
        // Without entries the loop doesn't run, though count by then holds the full number of
        // frames.
        for (size_t frame = 0; entries && frame < *count; ++frame) {
            entries[frame] = {track->shown(frame).time, static_cast<uint64_t>(track->shown(frame).duration)};
        }
        return kOk;
    });
}
