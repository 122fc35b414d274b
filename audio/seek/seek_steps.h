// The steps that the seeks by sample of all formats and containers share.
#pragma once

#include <functional>

#include "instance/context/context.h"

namespace trovix {

/// The time at which the host's sample number lies.
double time_of_sample(const mpegInInfo& info, int64_t sample);

/// The byte at which a sample would lie, a little early, if the file had one bit rate.
int64_t estimate_sample_position(const mpegInInfo& info, int64_t sample);

/// Calls `usable` for `position` and then for ever earlier ones, the last being `audio_start_byte`, until it
/// answers true. False when it never does.
bool back_off_until(const mpegInInfo& info, int64_t position, const std::function<bool(int64_t)>& usable);

/// The frames that a restarted decoder is given before the one that holds a sample, so that it comes out
/// as it does when reading in order; 0 where nothing is decoded.
int64_t audio_preroll_wanted(const mpegInInfo& info);

/// The frames to decode before the one that holds the sample at `target`, so that it comes out as it does
/// when reading in order; no more than the stream has before it.
int32_t audio_preroll_frames(const mpegInInfo& info, double target);

/// Ends a seek that has put the reader on a frame: drops `drop` samples and delivers `count`, if there is a
/// destination. Answers what the seek is to answer.
int32_t deliver_from_frame(mpegInInfo& info, uint8_t* destination, int64_t drop, int32_t count);

}  // namespace trovix
