#include "audio/index/audio_index_scan.h"

#include <algorithm>

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "audio/pcm/pcm_access.h"
#include "audio/range/range_steps.h"
#include "audio/seek/seek_steps.h"
#include "instance/index/index_store.h"

namespace trovix {
namespace {

constexpr int64_t kAlignmentWindow = 0x500000;

Status fail_audio(mpegInInfo& info) {
    audio_reader_of(info).error = true;
    return kFailed;
}

int64_t samples_of_frame(const mpegInInfo& info) {
    if (info.audio_type == AUDIO_AC3 && info.ac3_bsid > kLastAc3Bsid) {
        constexpr int64_t kBlocks[] = {1, 2, 3, 6};
        return 256 * kBlocks[info.eac3_numblkscod & 3];
    }
    return info.samples_per_frame;
}

/// Puts the reader at a byte with no frame in hand, so that the next search starts there and not a frame
/// further on.
bool restart_audio_at(mpegInInfo& info, int64_t position) {
    audio_of(info).frame = AudioFrame{};
    return audio_reader_of(info).seek_stream_reader(position);
}

/// Moves the start of the scan to the last timed frame that lies far enough before the video's start that
/// the frames a restarted decoder needs before sample 0 (its pre-roll) are in the index too: a seek to the
/// first samples decodes them first, as one to any later sample does.
Status align_scan_start(mpegInInfo& info, int64_t& scan_start) {
    AudioState& audio = audio_of(info);
    stream_reader& reader = audio_reader_of(info);
    stream_function_table& functions = info.context->functions;
    const double preroll =
        double(audio_preroll_wanted(info)) * std::max(audio.stream.ticks_per_audio_frame, 0.0);
    const double latest = double(info.video_start_time) - preroll;
    const int64_t window_end = scan_start + kAlignmentWindow;
    if (!restart_audio_at(info, scan_start)) return kFailed;
    while (reader.byte_position() < window_end) {
        audio.frame.audio_frame_time = kNoTime;
        if (functions.get_next_audio_frame(info) != kOk) return kFailed;
        const double time = audio.frame.audio_frame_time;
        if (time > latest) break;
        if (time >= 0) scan_start = reader.packet_position();
        if (functions.skip_audio_frame(info) != kOk) return kFailed;
    }
    return kOk;
}

}  // namespace

Status retime_audio_index(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    const AudioDescription& stream = audio_of(info).stream;
    const int32_t count = static_cast<int32_t>(context.audio_index.count);
    double base = 0;
    audio_index_entry entry;
    if (has_packets(info)) {
        for (int32_t number = 0; number < count; ++number) {
            if (context.functions.get_audio_index_entry(info, number, entry) != kOk) return fail_audio(info);
            if (entry.timestamp >= 0) {
                base = double(entry.timestamp) - number * stream.ticks_per_audio_frame;
                break;
            }
        }
    }
    // A first time stamp near 0 can put the frames before it ahead of the time origin: they are held at 0
    // rather than lose the index.
    for (int32_t number = 0; number < count; ++number) {
        if (context.functions.get_audio_index_entry(info, number, entry) != kOk) return fail_audio(info);
        entry.timestamp = std::max<int64_t>(truncated(base + number * stream.ticks_per_audio_frame), 0);
        if (context.functions.put_audio_index_entry(info, number, entry) != kOk) return fail_audio(info);
    }
    return kOk;
}

Status build_audio_index(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    AudioState& audio = audio_of(info);
    AudioDescription& stream = audio.stream;
    stream_reader& reader = audio_reader_of(info);
    stream_function_table& functions = context.functions;
    if (!info.quiet_search) context.host.inform("Searching for audio samples...");
    stream.audio_start_byte = context.source.first_data_byte;
    stream.audio_end_byte = context.source.last_data_byte;
    int64_t scan_start = stream.audio_start_byte;
    info.audio_start_time = kNoTime;
    audio.frame.audio_frame_time = kNoTime;
    if (info.sample_rate > 0) {
        stream.ticks_per_sample = double(kTicksPerSecond) / info.sample_rate;
        stream.ticks_per_audio_frame = stream.ticks_per_sample * samples_of_frame(info);
    }
    context.audio_index.count = 0;
    set_total_samples(info, 0);
    if (context.source.kind.is_ifo) return kOk;

    if (follows_video(info) && align_scan_start(info, scan_start) != kOk) return kFailed;
    if (!restart_audio_at(info, scan_start)) return kFailed;
    ScanProgress progress(info, info.file_length, "%u audio frames found, %d%% complete",
                          "%u audio frames found, %d complete");
    int64_t last_packet = -1;
    uint32_t in_packet = 0;
    // A frame is whole once it has been passed over; the flags of the reader then tell of what lies after it.
    for (Status found = functions.get_next_audio_frame(info); found == kOk && context.abort_flag == 0;
         found = functions.get_next_audio_frame(info)) {
        const AudioFrame& frame = audio.frame;
        in_packet = has_packets(info) && frame.frame_packet_position == last_packet ? in_packet + 1 : 1;
        last_packet = frame.frame_packet_position;
        const audio_index_entry entry{.packet_position = frame.frame_packet_position,
                                      .frame_in_packet = in_packet,
                                      .timestamp = truncated(frame.audio_frame_time)};
        const int64_t frame_position = frame.frame_position;
        audio.frame.audio_frame_time = kNoTime;
        if (functions.skip_audio_frame(info) != kOk) break;
        const auto number = static_cast<int32_t>(context.audio_index.count);
        if (functions.put_audio_index_entry(info, number, entry) != kOk) {
            context.host.fail("Error creating audio index");
            return fail_audio(info);
        }
        context.audio_index.count = static_cast<uint32_t>(number + 1);
        if (!progress.update(frame_position, context.audio_index.count)) return fail_audio(info);
        if (reader.error) break;
    }
    audio.frame = AudioFrame{};
    if (context.abort_flag != 0 || reader.error) return fail_audio(info);
    if (retime_audio_index(info) != kOk) return fail_audio(info);
    return measure_indexed_audio(info, context.audio_index.count);
}

int64_t samples_in_audio_frames(const mpegInInfo& info, uint32_t count) {
    // SMPTE 302M beside video at 30000/1001 or 60000/1001 frames a second: the frames' lengths run in a
    // cycle of five, which holds a whole number of samples at 48 kHz.
    constexpr int64_t kCycle30[] = {1602, 1601, 1602, 1601, 1602};
    constexpr int64_t kCycle60[] = {801, 801, 800, 801, 801};
    const bool near_30 = info.frame_rate > 29.0 && info.frame_rate < 30.0;
    const bool near_60 = info.frame_rate > 59.0 && info.frame_rate < 60.0;
    if (info.audio_type == AUDIO_AES3_302M && (near_30 || near_60)) {
        const int64_t* cycle = near_30 ? kCycle30 : kCycle60;
        int64_t total = int64_t{count / 5} * (near_30 ? 8008 : 4004);
        for (uint32_t rest = 0; rest < count % 5; ++rest) total += cycle[rest];
        return total;
    }
    return int64_t{count} * samples_of_frame(info);
}

Status measure_indexed_audio(mpegInInfo& info, uint32_t count) {
    if (reads_pcm_packets(info)) return measure_indexed_pcm(info, count);
    stream_function_table& functions = info.context->functions;
    if (count == 0) return fail_audio(info);
    audio_index_entry entry;
    if (functions.get_audio_index_entry(info, static_cast<int32_t>(count - 1), entry) != kOk)
        return fail_audio(info);
    info.audio_end_time = entry.timestamp;
    if (functions.get_audio_index_entry(info, 0, entry) != kOk) return fail_audio(info);
    // The decoder modules give every frame its samples, so the total is that of the frames, less what
    // precedes the video when that is left out; the range scans count the same.
    if ((follows_video(info) || info.use_all_frames) && info.video_start_time >= 0) {
        align_audio_start(info, static_cast<double>(entry.timestamp));
    } else {
        info.audio_start_time = entry.timestamp;
        audio_of(info).stream.audio_sample_offset = 0;
    }
    set_stream_samples(info, samples_in_audio_frames(info, count));
    return kOk;
}

}  // namespace trovix
