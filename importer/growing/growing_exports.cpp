// The exports of transport streams with a growing index, for the importer and for the splitter.
#include <trovix/mpegin.h>
#include <trovix/mpegsplit.h>

#include "audio/audio_state.h"
#include "importer/exports/private_context.h"
#include "importer/growing/growing_index.h"
#include "importer/open/open_file.h"
#include "importer/splitter/split_points.h"

using namespace trovix;

namespace {

// The integer is narrowed to the width of a pointer first, so on a 32-bit build only the low half
// of io_handle remains.
void* handle_of(uint64_t io_handle) { return reinterpret_cast<void*>(static_cast<uintptr_t>(io_handle)); }

/// The frame of both families' opens: the record's callbacks, the context, then the growing open.
int32_t open_growing_instance(mpegInInfo* info, GrowingOpen open) {
    if (!info) return kFailed;
    return without_exceptions<int32_t>(kFailed, [&]() -> int32_t {
        // The callbacks are completed before anything else, since the refusals below are reported
        // through this host and ensure_context allocates with the record's callbacks.
        const Host host = complete_host_record(*info);
        const bool splitter = open.mode == OpenMode::splitter_callbacks;
        // The name starts as an empty path and not as nullopt, because a splitter instance reads
        // through callbacks and skips check_filename. Only a name that check_filename has refused
        // is nullopt at the test below.
        std::optional<Path> name = Path();
        if (info->context && info->file_open) return host.fail("An MPEG file is already open");
        if (splitter && (!info->split_read || !info->split_seek))
            return host.fail("Invalid seek or read callback");
        if (!splitter) name = check_filename(*info, host);
        if (!name) return kFailed;
        // At least one index is required: two empty paths or two null streams are refused, while
        // one of them alone opens an instance with only audio or only video. The checks up to here
        // come before ensure_context, so a refused call does not allocate a context.
        const bool none = open.by_files ? open.audio_index.empty() && open.video_index.empty()
                                        : !open.audio_stream && !open.video_stream;
        if (none) return host.fail("Invalid parameters");
        if (ensure_context(*info) != kOk) return kFailed;
        info->context->file_name = std::move(*name);
        // By now the context exists and holds the file name, so a failed open is undone through
        // the ordinary close and not by a plain return.
        if (open_growing(*info, open) != kOk) {
            mpegInCloseMPEG(info);
            return kFailed;
        }
        if (splitter) info->split_open = 1;
        return kOk;
    });
}

template <class Char>
GrowingOpen by_files(const Char* audio_index, const Char* video_index, uint32_t into_memory) {
    // A null pointer becomes an empty path, which open_growing takes as a missing index. The test
    // also keeps the Path constructor from being given null.
    return {.audio_index = audio_index ? Path(audio_index) : Path(),
            .video_index = video_index ? Path(video_index) : Path(),
            .into_memory = into_memory != 0};
}

// An index from streams is marked as in memory: its records are stored as the stream handlers
// receive them, and there is no index file to read them from later.
GrowingOpen by_streams(bufstream* audio_index, bufstream* video_index) {
    return {.audio_stream = audio_index, .video_stream = video_index, .into_memory = true, .by_files = false};
}

GrowingOpen for_splitter(GrowingOpen open, uint64_t io_handle) {
    open.mode = OpenMode::splitter_callbacks;
    open.io_handle = handle_of(io_handle);
    return open;
}

/// Reads further entries of the audio when `sample` passes three quarters of the known samples; kEnd for a
/// sample beyond them.
Status follow_samples(mpegInInfo& info, int64_t sample) {
    // With 1000 known samples, sample 750 is accepted from what is known and 751 first rereads the
    // index. Sample 1000 also rereads it and gives kEnd only if the total is still 1000
    // afterwards, so the total has to be compared after the reading, not before.
    if (past_known_samples(info, sample) && read_next_audio_index_ts(info) != kOk) return kFailed;
    return sample >= info.total_samples ? kEnd : kOk;
}

int32_t seek_samples_ts(mpegInInfo* info, uint8_t* destination, int64_t sample, bool refresh_only,
                        uint32_t count, uint32_t* returned) {
    return with_instance(info, kFailed, [&](mpegInInfo& instance) -> int32_t {
        if (check_growing_audio(instance) != kOk) return kFailed;
        // A null `returned` is accepted only when no samples are asked for, which leaves a pure
        // seek. When it is given, it is set to zero at once, so that a refresh, an end or a
        // failure below does not leave an old count in it.
        if (!returned && count != 0) return host_of(instance).fail("Invalid numReturned parameter");
        if (returned) *returned = 0;
        if (refresh_only) return read_next_audio_index_ts(instance);
        if (const Status known = follow_samples(instance, sample); known != kOk) return known;
        const int32_t got = mpegInSeekSample64(&instance, destination, sample, static_cast<int32_t>(count));
        if (got < 0) return kFailed;
        if (returned) *returned = static_cast<uint32_t>(got);
        return kOk;
    });
}

Status check_split_ts(const mpegInInfo& info) {
    // The checks below apply only to the kinds of data that the instance has, so a splitter with
    // just video is not held up by audio that will never be ready.
    if (check_split_file(info) != kOk) return kFailed;
    if (info.video_present && check_growing_video(info) != kOk) return kFailed;
    if (info.audio_present && check_growing_audio(info) != kOk) return kFailed;
    return kOk;
}

}  // namespace

TROVIX_API int32_t mpegInOpenTSFile(mpegInInfo* info, const char* audio_index, const char* video_index,
                                    uint32_t into_memory) {
    return open_growing_instance(info, by_files(audio_index, video_index, into_memory));
}

TROVIX_API int32_t mpegInOpenTSFileW(mpegInInfo* info, const trovix_char16* audio_index,
                                     const trovix_char16* video_index, uint32_t into_memory) {
    return open_growing_instance(info, by_files(audio_index, video_index, into_memory));
}

TROVIX_API int32_t mpegInOpenTSStream(mpegInInfo* info, bufstream* audio_index, bufstream* video_index) {
    return open_growing_instance(info, by_streams(audio_index, video_index));
}

TROVIX_API int32_t mpegInInitTS(mpegInInfo* info) {
    return with_instance(info, kFailed, [](mpegInInfo& instance) { return init_growing(instance, false); });
}

TROVIX_API uint32_t mpegInGetNextFrameTS(mpegInInfo* info) {
    return static_cast<uint32_t>(with_instance(info, kFailed, [](mpegInInfo& instance) -> int32_t {
        if (check_growing_video(instance) != kOk) return kFailed;
        // Tested on the current frame, before the step to the next. While current_frame is still
        // -1 nothing is reread; with 200 known frames the rereading starts once current_frame is
        // 151, and repeats on later calls until the count has grown enough.
        if (past_known_frames(instance, instance.current_frame) && read_next_video_index_ts(instance) != kOk)
            return kFailed;
        return static_cast<int32_t>(mpegInGetNextFrame(&instance));
    }));
}

TROVIX_API int32_t mpegInGetNextSampleTS(mpegInInfo* info, uint8_t* destination, uint32_t count,
                                         uint32_t* returned) {
    return with_instance(info, kFailed, [&](mpegInInfo& instance) -> int32_t {
        if (check_growing_audio(instance) != kOk) return kFailed;
        if (!returned) return kFailed;
        *returned = 0;
        // The zero count is already stored, so kEnd reaches the caller with no samples reported.
        // It means the end of what is known now; a later call rereads the index and can succeed.
        if (const Status known = follow_samples(instance, instance.current_sample); known != kOk)
            return known;
        const int32_t got = mpegInGetNextSample(&instance, destination, static_cast<int32_t>(count));
        if (got < 0) return kFailed;
        *returned = static_cast<uint32_t>(got);
        return kOk;
    });
}

TROVIX_API int32_t mpegInSeekFrameTS(mpegInInfo* info, uint32_t frame) {
    return with_instance(info, kFailed, [&](mpegInInfo& instance) -> int32_t {
        if (check_growing_video(instance) != kOk) return kFailed;
        // This value is not a frame but asks for a reading of the index alone. It must be caught
        // before the seek, where mpegInSeekFrame would limit it to 2147483647 and treat it as a
        // position.
        constexpr uint32_t kRefreshOnly = 0xFFFFFFFF;
        if (frame == kRefreshOnly || past_known_frames(instance, frame)) {
            if (read_next_video_index_ts(instance) != kOk) return kFailed;
            if (frame == kRefreshOnly) return kOk;
        }
        return static_cast<int32_t>(mpegInSeekFrame(&instance, frame));
    });
}

TROVIX_API int32_t mpegInSeekSample64TS(mpegInInfo* info, uint8_t* destination, int64_t sample,
                                        uint32_t count, uint32_t* returned) {
    return seek_samples_ts(info, destination, sample, sample == -1, count, returned);
}

TROVIX_API int32_t mpegInSeekSampleTS(mpegInInfo* info, uint8_t* destination, uint32_t sample, uint32_t count,
                                      uint32_t* returned) {
    // The 32-bit form has no refresh value: 0xFFFFFFFF arrives as sample 4294967295, not as -1,
    // and is handled like other positions.
    return seek_samples_ts(info, destination, sample, false, count, returned);
}

TROVIX_API int32_t mpegSplitOpenFileTSFile(mpegInInfo* info, const char* audio_index, const char* video_index,
                                           uint32_t into_memory, uint64_t io_handle) {
    return open_growing_instance(info,
                                 for_splitter(by_files(audio_index, video_index, into_memory), io_handle));
}

TROVIX_API int32_t mpegSplitOpenFileTSFileW(mpegInInfo* info, const trovix_char16* audio_index,
                                            const trovix_char16* video_index, uint32_t into_memory,
                                            uint64_t io_handle) {
    return open_growing_instance(info,
                                 for_splitter(by_files(audio_index, video_index, into_memory), io_handle));
}

TROVIX_API int32_t mpegSplitOpenFileTSStream(mpegInInfo* info, bufstream* audio_index, bufstream* video_index,
                                             uint64_t io_handle) {
    return open_growing_instance(info, for_splitter(by_streams(audio_index, video_index), io_handle));
}

TROVIX_API int32_t mpegSplitInitTS(mpegInInfo* info) {
    return with_instance(info, kFailed, [](mpegInInfo& instance) -> int32_t {
        const int32_t answer = init_growing(instance, true);
        if (answer != kInitReady) return answer;
        if (instance.audio_present) {
            audio_index_entry first;
            if (instance.context->functions.get_audio_index_entry(instance, 0, first) != kOk) {
                mpegSplitClose(&instance);
                return kFailed;
            }
            instance.audio_start_time = first.timestamp;
        }
        return kOk;
    });
}

TROVIX_API int32_t mpegSplitSeekByteTS(mpegInInfo* info, int64_t byte, uint64_t* time, uint64_t io_handle,
                                       uint32_t audio) {
    return with_instance(info, kFailed, [&](mpegInInfo& instance) -> int32_t {
        if (!time) return host_of(instance).fail("Invalid parameter");
        if (check_split_ts(instance) != kOk) return kFailed;
        const bool on_audio = split_on_audio(instance, audio == 1);
        // A byte position is not compared with the known counts, so the index is reread on every
        // call, unlike in mpegSplitSeekTimeTS, which does so only past three quarters of them.
        const Status refreshed =
            on_audio ? read_next_audio_index_ts(instance) : read_next_video_index_ts(instance);
        if (refreshed != kOk) return kFailed;
        prepare_split_read(instance, on_audio, handle_of(io_handle));
        int64_t found = 0;
        if (split_by_byte(instance, byte, on_audio, audio, found) != kOk) return kFailed;
        *time = static_cast<uint64_t>(found);
        return kOk;
    });
}

TROVIX_API int32_t mpegSplitSeekTimeTS(mpegInInfo* info, int64_t time, uint64_t* start_time,
                                       uint64_t* start_value, uint64_t* end_time, uint64_t* end_value,
                                       uint64_t io_handle, int32_t audio) {
    return with_instance(info, kFailed, [&](mpegInInfo& instance) -> int32_t {
        if (!start_time || !start_value || !end_time || !end_value)
            return host_of(instance).fail("Invalid parameter");
        if (check_split_ts(instance) != kOk) return kFailed;
        const bool on_audio = split_on_audio(instance, audio != 0);
        prepare_split_read(instance, on_audio, handle_of(io_handle));
        SplitPoints points;
        Status split = kOk;
        if (on_audio) {
            // The time becomes a sample number first, because follow_samples and split_at_sample
            // count in samples. A time of 1000 with 208.3 ticks per sample gives 4.8, cut to
            // sample 4.
            const auto sample = truncated<int64_t>(double(time) / audio_of(instance).stream.ticks_per_sample);
            if (const Status known = follow_samples(instance, sample); known != kOk) return known;
            split = split_at_sample(instance, sample, points);
        } else {
            const int32_t frame = frame_for_split_time(instance, time, false);
            if (past_known_frames(instance, frame) && read_next_video_index_ts(instance) != kOk)
                return kFailed;
            split = split_at_frame(instance, frame, points);
        }
        // The four outputs are written only when the split has succeeded; on an earlier return
        // they keep what the caller had in them.
        if (split != kOk) return split;
        write_split_points(points, start_time, start_value, end_time, end_value);
        return kOk;
    });
}
