// Where a track's frames and audio samples lie in time, and which packets lead to them.
#pragma once

#include <optional>

#include "modules/demux_core/track.h"

namespace trovix::demux {

/// Fills the display order, the durations and the extent of a track other than audio. `stated_period` is the
/// container's frame period in ticks, or 0. False when no sample is shown.
bool lay_out_frames(Track& track, double stated_period);

/// The samples that a decoder gives before and after the audio proper.
struct AudioPadding {
    int64_t leading = 0;
    int64_t trailing = 0;
    /// The samples that the container says are shown, 0 where it doesn't say. It cuts the last packet only.
    int64_t stated_count = 0;
};

/// The same for audio, whose packets hold `lengths` samples each. The samples follow one another without
/// gaps, whatever the packets' rounded times say.
bool lay_out_audio(Track& track, const std::vector<int64_t>& lengths, AudioPadding padding);

/// A place in a track, and where delivery must start to reach it.
struct Location {
    size_t frame = 0;   ///< The target in display order.
    size_t target = 0;  ///< The target and the start in reading order.
    size_t start = 0;
    int64_t target_time = 0;
    int64_t start_time = 0;
};

enum class KeyFrameChoice { none, next, previous };

/// These two give nothing beyond the end of the track. A time before its start counts as the start.
std::optional<Location> locate_frame(const Track& track, int64_t frame, KeyFrameChoice choice = {});
std::optional<Location> locate_time(const Track& track, int64_t time, KeyFrameChoice choice = {});

/// A sample's time; for audio the exact one that follows from the samples before it.
int64_t start_time_of(const Track& track, size_t sample);

/// The number of the frame that shows a sample, or else of the next frame.
size_t frame_number_of(const Track& track, size_t sample);

constexpr KeyFrameChoice key_frame_choice(bool next, bool previous) {
    if (next) return KeyFrameChoice::next;
    return previous ? KeyFrameChoice::previous : KeyFrameChoice::none;
}

}  // namespace trovix::demux
