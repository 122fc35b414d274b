/*
 * Lays a track's scanned samples out in time, then answers where a frame or a time lies in it.
 * Laying out must come first, since the lookups search the display order, counts and extent that
 * it fills. Audio is placed by counting samples, other tracks by their time stamps. A lookup goes
 * from a time to a frame number, then to a sample in reading order, and from there back to where
 * delivery must start.
 */
#include "modules/demux_core/timeline.h"

#include <algorithm>
#include <cmath>

namespace trovix::demux {
namespace {

constexpr double kCommonFrameRates[] = {24, 24000 / 1001.0, 25,  30,  30000 / 1001.0, 48, 50,
                                        60, 60000 / 1001.0, 100, 120, 120000 / 1001.0};
constexpr double kPeriodOfSingleFrame = kTicksPerSecond / 25.0;
/// Matroska and ASF round their times to milliseconds.
constexpr double kTimeRounding = kTicksPerMillisecond;

double nominal_period(const Track& track, double stated_period) {
    const size_t steps = track.display_order.size() - 1;
    const auto span = static_cast<double>(track.shown(steps).time - track.shown(0).time);
    // A single frame has no steps, and its list of durations would be empty, so there would be no
    // median to read below.
    if (span <= 0) return stated_period > 0 ? stated_period : kPeriodOfSingleFrame;

    std::vector<int64_t> durations;
    for (size_t frame = 0; frame < steps; ++frame) durations.push_back(track.shown(frame).duration);
    const auto median = durations.begin() + static_cast<ptrdiff_t>(steps / 2);
    std::ranges::nth_element(durations, median);
    if (stated_period > 0 && std::abs(static_cast<double>(*median) - stated_period) <= kTimeRounding) {
        return stated_period;
    }

    // The error is summed over the whole span, which tells close rates apart: 100 steps in 3337 ms
    // lie 0.3 ms from 30000/1001 but 3.7 ms from 30. If no rate comes within a millisecond, the
    // average step is used.
    const auto drift = [&](double rate) { return std::abs(span - double(steps) * kTicksPerSecond / rate); };
    const double nearest_rate = *std::ranges::min_element(kCommonFrameRates, {}, drift);
    return drift(nearest_rate) <= kTimeRounding ? kTicksPerSecond / nearest_rate : span / double(steps);
}

int64_t ticks_of_samples(const Track& track, int64_t count) {
    return rounded(static_cast<double>(count) * kTicksPerSecond / track.audio.sample_rate);
}

/// The leading pictures of an open group need the group before it, so the key frame must not be shown later.
size_t key_frame_for(const Track& track, size_t target) {
    // Ends at sample 0 even if that is no key frame. A picture of time 3 that is stored after a
    // key frame of time 5 passes it over and goes on to an earlier one.
    size_t key = target;
    while (key > 0 && !(track.samples[key].key && track.samples[key].time <= track.samples[target].time))
        --key;
    return key;
}

// Going back ends at frame 0, key or not, while going forward past the last key frame gives
// nothing.
std::optional<size_t> choose_key_frame(const Track& track, size_t frame, KeyFrameChoice choice) {
    if (choice == KeyFrameChoice::previous) {
        while (frame > 0 && !track.shown(frame).key) --frame;
    } else if (choice == KeyFrameChoice::next) {
        while (frame < track.display_order.size() && !track.shown(frame).key) ++frame;
    }
    return frame < track.display_order.size() ? std::optional(frame) : std::nullopt;
}

/// The frame that is on show at a time. One that begins within half a frame counts as begun.
size_t frame_at(const Track& track, int64_t time) {
    const auto time_of = [&](uint32_t sample) { return track.samples[sample].time; };
    const auto later = std::ranges::upper_bound(track.display_order, time, {}, time_of);
    if (later == track.display_order.begin()) return 0;
    const auto frame = static_cast<size_t>(later - track.display_order.begin()) - 1;
    if (later == track.display_order.end()) return frame;
    // The smaller of the two keeps a long frame on show until just before its end. With frames
    // every 40 ms, a time of 19 ms gives the frame at 0, and 20 ms the one at 40.
    const int64_t tolerance = std::min(track.shown(frame).duration, rounded(track.frame_period)) / 2;
    return time_of(*later) - time <= tolerance ? frame + 1 : frame;
}

std::optional<Location> locate_audio_time(const Track& track, int64_t time) {
    time = std::max(time, track.extent.start_time);
    const double seconds = static_cast<double>(time - track.extent.start_time) / kTicksPerSecond;
    const int64_t sample = rounded(seconds * track.audio.sample_rate);
    if (sample > track.extent.count) return std::nullopt;

    const auto first_sample = [&](uint32_t packet) { return track.samples[packet].units_before; };
    // The packet before the first one that starts later holds the sample: with packets of 1024
    // samples from 0 on, sample 1500 lies in packet 1.
    const auto later = std::ranges::upper_bound(track.display_order, sample, {}, first_sample);
    auto location = locate_frame(track, std::max<int64_t>(later - track.display_order.begin() - 1, 0));
    if (location) location->target_time = time;
    return location;
}

}  // namespace

bool lay_out_frames(Track& track, double stated_period) {
    track.display_order.reserve(track.samples.size());
    for (size_t index = 0; index < track.samples.size(); ++index) {
        // Taken before the sample itself is added: shown, hidden, shown gives 0, 1, 1.
        track.samples[index].units_before = std::ssize(track.display_order);
        if (track.samples[index].shown) track.display_order.push_back(static_cast<uint32_t>(index));
    }
    if (track.display_order.empty()) return false;
    // Pictures that are shown in the order they are stored, as most are, are in order already.
    const auto time_of = [&](uint32_t index) { return track.samples[index].time; };
    if (!std::ranges::is_sorted(track.display_order, {}, time_of))
        std::ranges::stable_sort(track.display_order, {}, time_of);

    const size_t last = track.display_order.size() - 1;
    for (size_t frame = 0; frame < last; ++frame) {
        Sample& sample = track.samples[track.display_order[frame]];
        // A subtitle ends when it says so, not when the next one begins.
        if (track.kind == TrackKind::subtitle && sample.duration > 0) continue;
        sample.duration = track.shown(frame + 1).time - sample.time;
    }
    Sample& final_sample = track.samples[track.display_order[last]];
    if (track.kind == TrackKind::video) {
        // Must follow the loop, as the nominal period is worked out from the durations set there.
        // The last frame has no successor to end it.
        track.frame_period = nominal_period(track, stated_period);
        final_sample.duration = rounded(track.frame_period);
    }
    track.extent = {std::ssize(track.display_order), track.shown(0).time,
                    final_sample.time + final_sample.duration};
    return true;
}

bool lay_out_audio(Track& track, const std::vector<int64_t>& lengths, AudioPadding padding) {
    const auto first_shown = std::ranges::find(track.samples, true, &Sample::shown) - track.samples.begin();
    int64_t hidden = 0;
    for (ptrdiff_t packet = 0; packet < first_shown; ++packet) hidden += lengths[static_cast<size_t>(packet)];

    // Numbers below 0 are priming, so that the audio proper begins at 0. With 2112 leading samples
    // and packets of 1024, the packets start at -2112, -1088 and -64, and the third is the first
    // one shown.
    int64_t next_sample = -std::max(padding.leading, hidden);
    track.display_order.reserve(track.samples.size());
    for (size_t packet = 0; packet < track.samples.size(); ++packet) {
        Sample& sample = track.samples[packet];
        sample.units_before = next_sample;
        sample.duration = ticks_of_samples(track, lengths[packet]);
        sample.key = true;
        // Once the count has reached 0, a hidden packet takes up no room, and what follows closes
        // the gap.
        if (sample.shown || next_sample < 0) next_sample += lengths[packet];
        sample.shown = sample.shown && next_sample > 0;
        if (sample.shown) track.display_order.push_back(static_cast<uint32_t>(packet));
    }
    if (track.display_order.empty()) return false;

    int64_t count = std::max<int64_t>(next_sample - padding.trailing, 1);
    // A stated count may shorten the last packet but not remove it: for 10240 samples in packets
    // of 1024, 10000 is accepted and 9000 ignored.
    if (padding.stated_count > 0 && count - padding.stated_count > 0 &&
        count - padding.stated_count < lengths.back())
        count = padding.stated_count;
    const Sample& first = track.shown(0);
    // The first shown packet may begin with priming samples; its negative count then moves the
    // start to after them.
    const int64_t start = std::max<int64_t>(first.time - ticks_of_samples(track, first.units_before), 0);
    track.extent = {count, start, start + ticks_of_samples(track, count)};
    return true;
}

std::optional<Location> locate_frame(const Track& track, int64_t frame, KeyFrameChoice choice) {
    const auto chosen = choose_key_frame(
        track, static_cast<size_t>(std::clamp<int64_t>(frame, 0, std::ssize(track.display_order) - 1)),
        choice);
    // The clamped index makes a negative frame the first. The unclamped number is checked here, so
    // that one past the end isn't taken for the last frame.
    if (frame >= std::ssize(track.display_order) || !chosen) return std::nullopt;

    Location location{.frame = *chosen, .target = track.display_order[*chosen]};
    location.start = track.kind == TrackKind::video ? key_frame_for(track, location.target) : location.target;
    // Hidden packets ahead of the first shown one are delivered too, to prime the decoder.
    if (track.kind == TrackKind::audio && location.frame == 0) location.start = 0;
    location.target_time = std::max(start_time_of(track, location.target), track.extent.start_time);
    location.start_time = start_time_of(track, location.start);
    return location;
}

std::optional<Location> locate_time(const Track& track, int64_t time, KeyFrameChoice choice) {
    if (track.kind == TrackKind::audio) return locate_audio_time(track, time);
    if (time > track.extent.end_time + rounded(track.frame_period)) return std::nullopt;
    return locate_frame(track, static_cast<int64_t>(frame_at(track, time)), choice);
}

int64_t start_time_of(const Track& track, size_t sample) {
    if (track.kind != TrackKind::audio) return track.samples[sample].time;
    return track.extent.start_time + ticks_of_samples(track, track.samples[sample].units_before);
}

size_t frame_number_of(const Track& track, size_t sample) {
    const auto time_of = [&](uint32_t index) { return track.samples[index].time; };
    // A hidden sample isn't in the list, so the search goes by time and not by index.
    const auto found = std::ranges::lower_bound(track.display_order, track.samples[sample].time, {}, time_of);
    return static_cast<size_t>(found - track.display_order.begin());
}

}  // namespace trovix::demux
