// Samples come a frame or packet at a time, and requests have any size: what is left over waits here.
#pragma once

#include <trovix/importer_info.h>

#include "platform/host/host_memory.h"
#include "platform/host/ticks.h"

namespace trovix {

class SampleBuffer {
public:
    /// Drops the leftover and gives room for the next samples; empty, with a message, when there is no
    /// memory.
    std::span<uint8_t> prepare(const Host& host, size_t bytes);
    /// The first `bytes` of that room now hold whole sample frames, the first of them at `time` (negative:
    /// none).
    void publish(size_t bytes, double time) {
        leftover_ = storage_.span().first(bytes);
        leftover_time_ = time;
    }
    /// Removes up to `samples` sample frames from the front and answers them.
    std::span<const uint8_t> take(const mpegInInfo& info, int64_t samples);

    bool empty() const { return leftover_.empty(); }
    double leftover_time() const { return leftover_time_; }
    void clear() { leftover_ = {}; }

private:
    HostBuffer storage_;
    std::span<const uint8_t> leftover_;
    double leftover_time_ = kNoTime;
};

/// Publishes the next samples, possibly none, in the instance's sample buffer. It must make progress in the
/// stream.
using SampleSource = Status (*)(mpegInInfo& info);

/// Serves a request from the leftover, then from the source, and completes it with silence at the end of the
/// stream. Keeps `current_sample`, `bytes_returned` and `first_sample_pts`. Answers `count`, or -1.
int32_t deliver_samples(mpegInInfo& info, SampleSource source, uint8_t* destination, int32_t count);

/// Drops that many samples, or all that are left, without touching `current_sample`; false for a failure.
bool discard_samples(mpegInInfo& info, SampleSource source, int64_t count);

}  // namespace trovix
