// The steps that the range scans and index builds of all formats share.
#pragma once

#include <functional>

#include "core/instance/context.h"

namespace trovix {

/// Tells the host, unless it wants quiet searches.
void announce_search(const mpegInInfo& info, const char* text = "Searching for audio samples...");

/// Sets `audio_start_time` and `audio_sample_offset` for a stream whose first sample is at `first_time`:
/// audio that precedes the video is left out, unless the host keeps it.
void align_audio_start(mpegInInfo& info, double first_time);

/// Sets the total from the samples of the whole stream, less those that precede sample 0.
void set_stream_samples(mpegInInfo& info, int64_t samples);

/// Calls `measure` with the reader positioned ever further before `audio_end_byte`, until it answers a time
/// that is not negative; that time, or -1. `measure` reads on to the end of the data.
double scan_backward(mpegInInfo& info, const std::function<double()>& measure);

/// Appends entries to the audio index, reporting progress.
class AudioIndexWriter {
public:
    explicit AudioIndexWriter(mpegInInfo& info,
                              const char* print_format = "%u audio frames found, %d%% complete",
                              const char* status_format = "%u audio frames found, %d complete");

    /// 1 for the first frame at a packet position, and one more for each further one.
    uint32_t number_in_packet(int64_t packet_position) const;
    /// Fails when the entry cannot be stored, with a message, and when the host aborts.
    Status append(const audio_index_entry& entry);

private:
    mpegInInfo& info_;
    ScanProgress progress_;
    audio_index_entry last_{.packet_position = -1};
};

/// Gives the entries steady times, a frame apart, anchored on the first that has one.
Status retime_audio_index(mpegInInfo& info);

/// Takes the end time from the last of `count` entries, and aligns the start by the first.
Status take_range_from_index(mpegInInfo& info, uint32_t count);

}  // namespace trovix
