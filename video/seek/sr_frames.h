// SR mode's side of stepping and seeking.
#pragma once

#include <trovix/importer_info.h>

#include "platform/host/status.h"
#include "video/seek/seek_plan.h"

namespace trovix {

/// Where a seek's frame lies, for the groups that are read from the key picture on.
struct GopTarget {
    int64_t time = 0;   ///< The frame's display time, when it is found by time.
    int64_t start = 0;  ///< The time of the first group when it has no time stamps.
    bool seek = false;  ///< `start` is the time of the first group's I picture rather than of its entry 0.
    bool by_display = false;     ///< It is found by its display offset from the first group's entry 0.
    int32_t display_offset = 0;  ///< From the first group's I picture.
};

/// Reads the group at which the video reader stands and the one after it, further while the frame lies
/// beyond them, and plans its decoding.
Status seek_in_gops(mpegInInfo& info, const GopTarget& target, SeekPlan& plan);
/// Delivers the planned frame: black for an entry that cannot be decoded, else decoded from the key picture.
Status finish_sr_seek(mpegInInfo& info, const SeekPlan& plan);
/// Moves to the next frame's entry and delivers it (or with `deliver` false only decodes it). kEnd, without a
/// message, where a file without known totals has no group after the last.
Status step_sr_frame(mpegInInfo& info, bool deliver);

}  // namespace trovix
