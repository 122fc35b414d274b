// What every kind of seek works out, and how it ends.
#pragma once

#include <trovix/importer_info.h>

#include "core/instance/function_table.h"

namespace trovix {

/// A key picture, or the picture that is sought.
struct SeekPoint {
    int64_t time = -1;
    int64_t position = 0;
    int64_t published_time = -1;  ///< Its GOP time code where the stream has one.
};

struct SeekPlan {
    SeekPoint key;
    SeekPoint target;
    start_request request;
};

/// Publishes the plan's times and, unless the instance is a splitter's, decodes and delivers the target. The
/// video reader stands at the key picture, or in SR mode the GOP slots have been primed.
Status finish_seek(mpegInInfo& info, const SeekPlan& plan);

/// SR mode: reads groups from the key picture at which the video reader stands, and finishes the seek at the
/// frame shown `distance` frames after that picture (before it, when negative).
Status seek_in_gops(mpegInInfo& info, int64_t key_time, int32_t distance);

enum class SoughtBy { frame, time };
/// The same for the frame that is shown at `target_time`. `sought_by` chooses the text of a failure.
Status seek_time_in_gops(mpegInInfo& info, int64_t key_time, int64_t target_time, SoughtBy sought_by);

}  // namespace trovix
