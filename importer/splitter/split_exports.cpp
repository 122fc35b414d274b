// The exports of the splitter family over an ordinary importer instance.
#include <trovix/mpegsplit.h>

#include "audio/audio_state.h"
#include "importer/exports/private_context.h"
#include "importer/open/open_file.h"
#include "importer/splitter/split_points.h"
#include "instance/containers/mpeg/stream_class.h"

using namespace trovix;

namespace {

// The cast through uintptr_t fits the 64-bit value to the pointer's width; on a 32-bit build the
// upper half of the handle is dropped.
void* handle_of(uint64_t io_handle) { return reinterpret_cast<void*>(static_cast<uintptr_t>(io_handle)); }

/// The checks of both opens, before the context is made ready.
Status check_split_open(const mpegInInfo& info, const Host& host, bool needs_length) {
    // file_open counts only once a context exists, so a record without one is not refused for what
    // that field happens to hold.
    if (info.context && info.file_open) return host.fail("An MPEG file is already open");
    if (!info.split_read || !info.split_seek) return host.fail("Invalid seek or read callback");
    // Only mpegSplitOpenFile asks for a length; the probe passes false and does without one. A
    // length of 0 is refused like a negative one.
    if (needs_length && info.file_length <= 0) return host.fail("Invalid file length");
    return kOk;
}

}  // namespace

TROVIX_API int32_t mpegSplitGetInfo(mpegInInfo* info, uint64_t io_handle) {
    if (!info) return kFailed;
    return without_exceptions<int32_t>(kFailed, [&]() -> int32_t {
        const Host host = complete_host_record(*info);
        // Nothing is closed on this return: the refusal may mean that a file is already open, and
        // mpegSplitClose would end that earlier open. The failures further down do close.
        if (check_split_open(*info, host, false) != kOk || ensure_context(*info) != kOk) return kFailed;
        mpegInContext& context = *info->context;
        context.file_name = Path();
        if (check_open_options(*info, OpenMode::splitter_callbacks, handle_of(io_handle)) != kOk) {
            mpegSplitClose(info);
            return kFailed;
        }
        context.options.probe = true;
        if (open_container(*info) != kOk) {
            mpegSplitClose(info);
            return kFailed;
        }
        info->frame_count = 0;
        set_total_samples(*info, 0);
        // A stream that is there but cannot be set up fails the probe.
        const bool video_found = !info->video_present || probe_video(*info) == kOk;
        // Runs even when the video failed, so both streams are probed; the two results are joined
        // only after the close.
        const bool audio_found = probe_audio(*info) == kOk;
        classify_mpeg_stream(*info);
        mpegSplitClose(info);
        return video_found && audio_found ? kOk : kFailed;
    });
}

TROVIX_API int32_t mpegSplitOpenFile(mpegInInfo* info, uint64_t io_handle) {
    if (!info) return kFailed;
    return without_exceptions<int32_t>(kFailed, [&]() -> int32_t {
        const Host host = complete_host_record(*info);
        if (check_split_open(*info, host, true) != kOk || ensure_context(*info) != kOk) return kFailed;
        info->context->file_name = Path();
        if (open_mpeg_file(*info, OpenMode::splitter_callbacks, handle_of(io_handle)) != kOk) {
            mpegSplitClose(info);
            return kFailed;
        }
        // Set only after a full open; the probe leaves it alone, and mpegSplitClose clears it.
        info->split_open = 1;
        return kOk;
    });
}

TROVIX_API int32_t mpegSplitSeekByte(mpegInInfo* info, int64_t byte, uint64_t* time, uint64_t io_handle,
                                     uint32_t audio) {
    return with_instance(info, kFailed, [&](mpegInInfo& instance) -> int32_t {
        const Host& host = host_of(instance);
        if (instance.context->sleep_mode) return host.fail("Sleep mode is active");
        if (!time || byte < 0) return host.fail("Invalid parameter");
        if (check_split_file(instance) != kOk) return kFailed;
        // Only the value 1 asks for audio here. With video present, a 2 stays on the video and
        // reaches split_by_byte as the search mode; without video the audio is used whatever the
        // value.
        const bool on_audio = split_on_audio(instance, audio == 1);
        prepare_split_read(instance, on_audio, handle_of(io_handle));
        // The local result leaves the host's `time` unwritten when the split fails.
        int64_t found = 0;
        if (split_by_byte(instance, byte, on_audio, audio, found) != kOk) return kFailed;
        *time = static_cast<uint64_t>(found);
        return kOk;
    });
}

TROVIX_API int32_t mpegSplitSeekTime(mpegInInfo* info, int64_t time, uint64_t* start_time,
                                     uint64_t* start_value, uint64_t* end_time, uint64_t* end_value,
                                     uint64_t io_handle, int32_t audio) {
    return with_instance(info, kFailed, [&](mpegInInfo& instance) -> int32_t {
        const Host& host = host_of(instance);
        if (instance.no_time_seek) return host.fail("No time seeking is available");
        if (!start_time || !start_value || !end_time || !end_value) return host.fail("Invalid parameter");
        if (check_split_file(instance) != kOk) return kFailed;
        if (instance.context->sleep_mode) return host.fail("Sleep mode is active");
        // Unlike in the byte split, any value but 0 asks for audio, as there is no search mode to
        // carry.
        const bool on_audio = split_on_audio(instance, audio != 0);
        prepare_split_read(instance, on_audio, handle_of(io_handle));
        SplitPoints points;
        // Audio turns the time into a sample number, cutting the fraction: at 562.5 ticks a sample
        // (48 kHz on the 27 MHz clock) time 1000 gives 1.77, so sample 1. Video takes the nearest
        // frame instead.
        const Status split =
            on_audio
                ? split_at_sample(
                      instance, truncated<int64_t>(double(time) / audio_of(instance).stream.ticks_per_sample),
                      points)
                : split_at_frame(instance, frame_for_split_time(instance, time, true), points);
        if (split != kOk) return kFailed;
        write_split_points(points, start_time, start_value, end_time, end_value);
        return kOk;
    });
}

TROVIX_API void mpegSplitClose(mpegInInfo* info) {
    if (info && info->context) info->split_open = 0;
    mpegInCloseMPEG(info);
}
