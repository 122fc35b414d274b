// The steps that the range scans share.
#include "audio/range/range_steps.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_state.h"

namespace trovix {

void announce_search(const mpegInInfo& info, const char* text) {
    if (!info.quiet_search) info.context->host.inform("%s", text);
}

void align_audio_start(mpegInInfo& info, double first_time) {
    AudioDescription& stream = audio_of(info).stream;
    info.audio_start_time = truncated(std::ceil(first_time));
    stream.audio_sample_offset = 0;
    // At most one of these two steps acts: the first needs `use_all_frames` off, the second needs
    // it on.
    if (follows_video(info)) leave_out_before_video(info, first_time);
    precede_with_silence(info);
}

bool follows_video(const mpegInInfo& info) {
    return info.video_present && !info.context->options.splitter_instance() && !info.use_all_frames &&
           !info.keep_audio_start;
}

int64_t leave_out_before_video(mpegInInfo& info, double first_time) {
    AudioDescription& stream = audio_of(info).stream;
    // Returning here leaves `audio_sample_offset` untouched, so callers reset it first where an
    // old value could remain.
    if (info.audio_start_time >= info.video_start_time || stream.ticks_per_sample <= 0) return 0;
    info.audio_start_time = info.video_start_time;
    // Counted from the unrounded `first_time`: at 562.5 ticks a sample, audio 2,700,000 ticks
    // early loses 4800 samples.
    stream.audio_sample_offset = rounded((info.video_start_time - first_time) / stream.ticks_per_sample);
    return stream.audio_sample_offset;
}

// The test of `ticks_per_sample` also guards the divisions in `precede_with_silence`.
bool beside_all_pictures(const mpegInInfo& info) {
    const container_kind_flags& kind = info.context->source.kind;
    return info.video_present && !info.context->options.splitter_instance() && info.use_all_frames &&
           !info.audio_passthrough && !kind.is_mp4 && !kind.is_dmf && !kind.is_asf &&
           info.video_start_time >= 0 && audio_of(info).stream.ticks_per_sample > 0;
}

int64_t precede_with_silence(mpegInInfo& info) {
    // With every picture kept, sample 0 is heard with the first picture: audio that starts later is preceded
    // by silence.
    AudioDescription& stream = audio_of(info).stream;
    if (!beside_all_pictures(info) || info.audio_start_time <= info.video_start_time) return 0;
    const int64_t silent =
        truncated(double(info.audio_start_time - info.video_start_time) / stream.ticks_per_sample);
    // Negative, as sample 0 now lies before the stream's first sample.
    stream.audio_sample_offset = -silent;
    // Only whole samples are added: a gap of 1000 ticks at 562.5 a sample gives one silent sample,
    // and the start moves back 562 ticks, staying 438 after the video's.
    info.audio_start_time -= truncated(double(silent) * stream.ticks_per_sample);
    return silent;
}

void set_stream_samples(mpegInInfo& info, int64_t samples) {
    // Needs the offset already set: of 48000 samples, an offset of 4800 leaves 43200, and one of
    // -1 gives 48001.
    set_total_samples(info, std::max<int64_t>(samples - audio_of(info).stream.audio_sample_offset, 0));
}

double scan_backward(mpegInInfo& info, const std::function<double()>& measure) {
    const AudioDescription& stream = audio_of(info).stream;
    stream_reader& reader = info.context->readers.audio;
    // A copy, because `measure` may move `audio_end_byte` while the windows are still counted from
    // the old end.
    const int64_t end = stream.audio_end_byte;
    // At least 1, or the window would never grow.
    const int64_t quarter = std::max<int64_t>(info.context->options.scan_step_bytes >> 2, 1);
    // With a quarter of 100 and an end of 250, the windows start at 150, 50 and 0.
    int64_t back = std::min(quarter, end);
    double found = kNoTime;
    while (found < 0 && !reader.error) {
        reader.seek_stream_reader(end - back);
        if (reader.error) break;
        found = measure();
        // The next, earlier window stops where this one began.
        reader.set_stop_position(end - back);
        if (back >= end) break;
        back = std::min(back + quarter, end);
    }
    // Reached on errors too, so no window's stop outlives the scan.
    reader.set_stop_position(0);
    return found;
}

}  // namespace trovix
