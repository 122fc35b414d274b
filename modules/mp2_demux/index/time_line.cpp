#include "modules/mp2_demux/index/time_line.h"

#include <algorithm>
#include <cmath>

#include "parsers/mpeg2v/time_stamp_order.h"

namespace trovix::mp2 {
namespace {

constexpr double kDefaultFrameRate = 25;
/// How far B pictures may stand before the pictures that they follow in decoding.
constexpr int64_t kReorderWindow = kTicksPerSecond;

/// The commonest gap between successive times, for a stream whose headers state no rate.
int64_t measured_frame_ticks(const std::vector<UnitRecord>& units) {
    constexpr size_t kSample = 300;
    std::vector<int64_t> times;
    for (const UnitRecord& unit : units) {
        if (unit.pts >= 0) times.push_back(unit.pts);
        if (times.size() >= kSample) break;
    }
    std::ranges::sort(times);
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < times.size(); ++i)
        if (times[i] > times[i - 1]) gaps.push_back(times[i] - times[i - 1]);
    if (gaps.empty()) return 0;
    std::ranges::nth_element(gaps, gaps.begin() + static_cast<ptrdiff_t>(gaps.size() / 2));
    return gaps[gaps.size() / 2];
}

/// Picture order counts may leave gaps (H.264 counts fields): each unit's place among its period's.
void rank_orders(std::span<UnitRecord> period) {
    std::vector<int64_t> orders;
    for (const UnitRecord& unit : period)
        if (unit.facts.order >= 0) orders.push_back(unit.facts.order);
    std::ranges::sort(orders);
    orders.erase(std::unique(orders.begin(), orders.end()), orders.end());
    for (UnitRecord& unit : period) {
        if (unit.facts.order >= 0)
            unit.facts.order = std::ranges::lower_bound(orders, unit.facts.order) - orders.begin();
    }
}

/// Units without a time stamp take their period's: the time of the unit shown first in it, worked out from
/// a unit that has one and its place in display order.
void fill_missing_video_times(std::vector<UnitRecord>& units, int64_t frame_ticks, bool is_elementary) {
    int64_t next_base = is_elementary ? 0 : kNoTime;
    for (size_t first = 0; first < units.size();) {
        size_t end = first + 1;
        while (end < units.size() && !units[end].facts.starts_period) ++end;
        rank_orders(std::span(units).subspan(first, end - first));
        int64_t base = kNoTime;
        int64_t last_order = -1;
        for (size_t i = first; i < end; ++i) {
            const UnitRecord& unit = units[i];
            last_order = std::max(last_order, unit.facts.order);
            if (base == kNoTime && unit.pts >= 0 && unit.facts.order >= 0)
                base = unit.pts - unit.facts.order * frame_ticks;
        }
        if (base == kNoTime) base = next_base;
        int64_t previous = kNoTime;
        for (size_t i = first; i < end; ++i) {
            UnitRecord& unit = units[i];
            if (unit.pts >= 0) {
                unit.time = unit.pts;
            } else if (base != kNoTime && unit.facts.order >= 0) {
                unit.time = base + unit.facts.order * frame_ticks;
            } else if (previous != kNoTime) {
                unit.time = previous + frame_ticks;
            }
            previous = unit.time;
        }
        if (base != kNoTime) next_base = base + (last_order + 1) * frame_ticks;
        first = end;
    }
    // Units before the first time stamp of a multiplex count back from it.
    const auto timed = std::ranges::find_if(units, [](const UnitRecord& u) { return u.time != kNoTime; });
    if (timed == units.end()) return;
    for (auto unit = timed; unit != units.begin();) {
        --unit;
        unit->time = std::max<int64_t>(0, (unit + 1)->time - frame_ticks);
    }
}

/// Whether an MPEG-1/2 video stream is stamped with the times at which its pictures are decoded, as some
/// muxers do, rather than those at which they are shown.
bool stamped_in_decode_order(const std::vector<UnitRecord>& units) {
    constexpr size_t kPicturesLooked = 64;
    SPL_VES::TimeStampOrder order;
    for (size_t i = 0; i < units.size() && i < kPicturesLooked; ++i) {
        const auto verdict = order.Add(units[i].facts.picture_coding_type, units[i].pts);
        if (verdict != SPL_VES::TimeStampOrder::Verdict::kUnknown)
            return verdict == SPL_VES::TimeStampOrder::Verdict::kDecodeOrder;
    }
    return false;
}

/// Of a stream stamped in decode order, the first picture of each group of pictures carries the time at
/// which the group's first picture is shown; each picture is shown its temporal reference in frames later.
void time_groups_from_their_first_pictures(std::vector<UnitRecord>& units, int64_t frame_ticks) {
    int64_t next_base = kNoTime;
    for (size_t first = 0; first < units.size();) {
        size_t end = first + 1;
        while (end < units.size() && !units[end].facts.starts_period) ++end;
        const int64_t base = units[first].pts >= 0 ? units[first].pts : next_base;
        int64_t last_order = -1;
        int64_t previous = kNoTime;
        for (size_t i = first; i < end; ++i) {
            UnitRecord& unit = units[i];
            last_order = std::max(last_order, unit.facts.order);
            if (base != kNoTime && unit.facts.order >= 0) {
                unit.time = base + unit.facts.order * frame_ticks;
            } else if (previous != kNoTime) {
                unit.time = previous + frame_ticks;
            } else {
                unit.time = unit.pts;
            }
            previous = unit.time;
        }
        if (base != kNoTime) next_base = base + (last_order + 1) * frame_ticks;
        first = end;
    }
}

/// What follows a jump back in the file is moved to follow on. A jump back shows in the decoding times of
/// the units that carry a time stamp (the presentation time where no decoding time is given, ISO/IEC
/// 13818-1 2.7.5): those of a stream that runs on never go back. The times at which pictures are shown do
/// go back, wherever B pictures follow the picture that is shown after them, and by as much as the times
/// jump ahead between the two.
void join_jumps_back(std::vector<UnitRecord>& units, int64_t frame_ticks) {
    int64_t shift = 0;
    int64_t latest_end = kNoTime;
    int64_t latest_decoding = kNoTime;
    for (UnitRecord& unit : units) {
        if (unit.time == kNoTime) continue;
        unit.time += shift;
        if (unit.pts >= 0) {
            int64_t decoding = (unit.dts >= 0 ? unit.dts : unit.pts) + shift;
            if (latest_decoding != kNoTime && decoding + kReorderWindow < latest_decoding) {
                const int64_t moved = std::max<int64_t>(0, latest_end - unit.time);
                shift += moved;
                unit.time += moved;
                decoding += moved;
            }
            latest_decoding = std::max(latest_decoding, decoding);
        }
        latest_end = std::max(latest_end, unit.time + frame_ticks);
    }
}

void work_out_video_times(StreamUnits& stream, bool is_elementary) {
    std::vector<UnitRecord>& units = stream.units;
    const int64_t measured = measured_frame_ticks(units);
    const double rate = stream.frame_rate > 0 ? stream.frame_rate
                        : measured > 0        ? static_cast<double>(kTicksPerSecond) / measured
                                              : kDefaultFrameRate;
    stream.frame_rate = rate;
    stream.frame_ticks = std::max<int64_t>(1, rounded(kTicksPerSecond / rate));
    // A stream without any time stamp counts from 0, as an elementary stream does.
    const bool has_timestamps = std::ranges::any_of(units, [](const UnitRecord& u) { return u.pts >= 0; });
    const Codec codec = stream.stream->codec;
    const bool mpeg_video = codec == Codec::mpeg1_video || codec == Codec::mpeg2_video;
    if (mpeg_video && !is_elementary && stamped_in_decode_order(units)) {
        time_groups_from_their_first_pictures(units, stream.frame_ticks);
    } else {
        fill_missing_video_times(units, stream.frame_ticks, is_elementary || !has_timestamps);
    }
    join_jumps_back(units, stream.frame_ticks);

    const auto key = std::ranges::find_if(units, [](const UnitRecord& u) { return u.facts.key; });
    const int64_t first_shown = key != units.end() ? key->time : kNoTime;
    stream.display_order.clear();
    for (size_t i = 0; i < units.size(); ++i) {
        UnitRecord& unit = units[i];
        unit.shown = first_shown != kNoTime && i >= static_cast<size_t>(key - units.begin()) &&
                     unit.time >= first_shown;
        if (unit.shown) stream.display_order.push_back(static_cast<uint32_t>(i));
    }
    std::ranges::stable_sort(stream.display_order, {}, [&](uint32_t i) { return units[i].time; });
    for (size_t i = 0; i < stream.display_order.size(); ++i) {
        UnitRecord& unit = units[stream.display_order[i]];
        const int64_t gap = i + 1 < stream.display_order.size()
                                ? units[stream.display_order[i + 1]].time - unit.time
                                : stream.frame_ticks;
        unit.duration = gap > 0 && gap <= 4 * stream.frame_ticks ? gap : stream.frame_ticks;
    }
    for (UnitRecord& unit : units)
        if (!unit.shown) unit.duration = stream.frame_ticks;
    stream.shown_count = static_cast<uint32_t>(stream.display_order.size());
    if (stream.display_order.empty()) return;
    const UnitRecord& last = units[stream.display_order.back()];
    stream.start_time = first_shown;
    stream.end_time = last.time + last.duration;
}

/// A unit of audio without a time stamp follows the one before. One whose time stamp would take the times
/// back by more than a unit moves, and what follows with it.
void work_out_audio_times(StreamUnits& stream, bool is_elementary) {
    std::vector<UnitRecord>& units = stream.units;
    const auto ticks_of = [](const UnitRecord& unit) {
        return unit.facts.sample_rate > 0
                   ? static_cast<double>(unit.facts.samples) * kTicksPerSecond / unit.facts.sample_rate
                   : 0.0;
    };
    const auto timed = std::ranges::find_if(units, [](const UnitRecord& u) { return u.pts >= 0; });
    double next = 0;
    if (!is_elementary && timed != units.end()) {
        next = static_cast<double>(timed->pts);
        for (auto unit = units.begin(); unit != timed; ++unit) next -= ticks_of(*unit);
        next = std::max(0.0, next);
    }
    double shift = 0;
    for (UnitRecord& unit : units) {
        const double ticks = ticks_of(unit);
        double time = next;
        if (!is_elementary && unit.pts >= 0) {
            time = static_cast<double>(unit.pts) + shift;
            if (time + std::max(ticks, 1.0) < next) {
                shift += next - time;
                time = next;
            }
            time = std::max(time, next - std::max(ticks, 1.0));
        }
        unit.time = static_cast<int64_t>(std::llround(time));
        unit.duration = std::max<int64_t>(1, std::llround(ticks));
        next = time + ticks;
    }
    stream.shown_count = static_cast<uint32_t>(units.size());
    if (units.empty()) return;
    stream.start_time = units.front().time;
    stream.end_time = units.back().time + units.back().duration;
}

/// Subtitles and data keep their own times, held back where they would jump back.
void work_out_other_times(StreamUnits& stream) {
    int64_t latest = 0;
    for (UnitRecord& unit : stream.units) {
        unit.time = std::max(unit.pts >= 0 ? unit.pts : latest, latest);
        unit.duration = unit.facts.duration;
        latest = unit.time;
    }
    stream.shown_count = static_cast<uint32_t>(stream.units.size());
    if (stream.units.empty()) return;
    stream.start_time = stream.units.front().time;
    stream.end_time = 0;
    for (const UnitRecord& unit : stream.units)
        stream.end_time = std::max(stream.end_time, unit.time + unit.duration);
}

}  // namespace

void work_out_times(StreamUnits& stream, bool is_elementary) {
    const Codec codec = stream.stream->codec;
    if (is_video(codec)) return work_out_video_times(stream, is_elementary);
    if (is_framed_audio(codec) || is_pcm(codec)) return work_out_audio_times(stream, is_elementary);
    work_out_other_times(stream);
}

}  // namespace trovix::mp2
