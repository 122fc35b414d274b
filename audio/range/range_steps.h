// The steps that the range scans and index builds of all formats share.
#pragma once

#include <functional>

#include "instance/context/context.h"

namespace trovix {

/// Tells the host, unless it wants quiet searches.
void announce_search(const mpegInInfo& info, const char* text = "Searching for audio samples...");

/// Sets `audio_start_time` and `audio_sample_offset` for a stream whose first sample is at `first_time`:
/// audio that precedes the video is left out, unless the host keeps it.
void align_audio_start(mpegInInfo& info, double first_time);

/// Whether the audio that precedes the video is left out: there is video, the instance is no splitter, and
/// neither `use_all_frames` nor `keep_audio_start` is set. The range scans and the index builds share it.
bool follows_video(const mpegInInfo& info);
/// Audio that starts before the video: the samples before the video's start are left out; sets
/// `audio_sample_offset` and `audio_start_time`, and answers the samples left out.
int64_t leave_out_before_video(mpegInInfo& info, double first_time);
/// Whether sample 0 is heard with the first of every picture of the video (`use_all_frames`).
bool beside_all_pictures(const mpegInInfo& info);
/// Beside all pictures, audio that starts after the video is preceded by silence from the video's start:
/// sets `audio_sample_offset` and moves `audio_start_time` back; answers the silent samples.
int64_t precede_with_silence(mpegInInfo& info);

/// Sets the total from the samples of the whole stream, less those that precede sample 0.
void set_stream_samples(mpegInInfo& info, int64_t samples);

/// Calls `measure` with the reader positioned ever further before `audio_end_byte`, until it answers a time
/// that is not negative; that time, or -1. `measure` reads on to the end of the data.
double scan_backward(mpegInInfo& info, const std::function<double()>& measure);

/// Gives the entries steady times, a frame apart, anchored on the first that has one.
Status retime_audio_index(mpegInInfo& info);

}  // namespace trovix
