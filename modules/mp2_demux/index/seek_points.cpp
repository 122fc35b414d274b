/*
 * Turns a target time into the unit where decoding has to begin, using the times, shown flags and
 * display order that work_out_times has filled in beforehand. Video searches for key units through
 * the display order; other streams are searched by their units directly, which must therefore
 * stand in rising time.
 */
#include <algorithm>

#include "modules/mp2_demux/index/unit_index.h"

namespace trovix::mp2 {
namespace {

std::optional<SeekPoint> video_seek_point(const StreamUnits& stream, int64_t target, KeySearch key) {
    const std::vector<UnitRecord>& units = stream.units;
    const std::vector<uint32_t>& order = stream.display_order;
    if (order.empty()) return {};
    const auto time_of = [&](uint32_t unit) { return units[unit].time; };
    const auto after = std::ranges::upper_bound(order, target, {}, time_of);
    const auto is_key = [&](uint32_t unit) { return units[unit].facts.key; };
    if (key == KeySearch::next) {
        const auto found =
            std::find_if(std::ranges::lower_bound(order, target, {}, time_of), order.end(), is_key);
        if (found == order.end()) return {};
        return SeekPoint{*found, time_of(*found), time_of(*found)};
    }
    if (key == KeySearch::previous) {
        auto found = std::find_if(std::make_reverse_iterator(after), order.rend(), is_key);
        // A display order that is not empty holds at least the stream's first key unit, so this
        // fallback finds one when no key unit lies at or before the target.
        const uint32_t unit = found != order.rend() ? *found : *std::ranges::find_if(order, is_key);
        return SeekPoint{unit, time_of(unit), time_of(unit)};
    }
    const uint32_t shown = after == order.begin() ? order.front() : *(after - 1);
    // Walks back in file order, beginning with the shown unit itself: if unit 12 is on screen and
    // the nearest suitable key unit is 8, decoding begins at 8 and the target stays as it was.
    for (uint32_t unit = shown + 1; unit-- > 0;) {
        if (units[unit].facts.key && units[unit].shown && units[unit].time <= units[shown].time)
            return SeekPoint{unit, units[unit].time, target};
    }
    return SeekPoint{*std::ranges::find_if(order, is_key), stream.start_time, target};
}

}  // namespace

std::optional<SeekPoint> seek_point_in(const StreamUnits& stream, int64_t target, KeySearch key) {
    const std::vector<UnitRecord>& units = stream.units;
    if (units.empty()) return {};
    if (stream.start_time != kNoTime) target = std::max(target, stream.start_time);
    const Codec codec = stream.stream->codec;
    if (is_video(codec)) return video_seek_point(stream, target, key);
    const auto after = std::ranges::upper_bound(units, target, {}, &UnitRecord::time);
    const auto shown = static_cast<uint32_t>(after == units.begin() ? 0 : after - units.begin() - 1);
    const uint32_t settle = is_framed_audio(codec) ? settling_frames(codec) : 0;
    // With one settling frame, a target inside unit 10 starts at unit 9; near the start it stops
    // at unit 0 instead of wrapping below zero.
    const uint32_t unit = shown >= settle ? shown - settle : 0;
    return SeekPoint{unit, units[unit].time, target};
}

}  // namespace trovix::mp2
