// What every kind of seek works out, and how it ends.
#pragma once

#include <trovix/importer_info.h>

#include "instance/context/function_table.h"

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
    bool positioned = false;  ///< The video reader stands at the key picture already.
    /// Where the first picture that the seek does not need begins, for a decoder that gives its pictures in
    /// display order and may be drained there; -1 when not known.
    int64_t needed_end = -1;
    /// The first pictures from the key picture on, in coded order, none of which is shown and of which each
    /// that nothing refers to is shown before the target: the decoder may leave those undecoded.
    uint32_t pass_over = 0;
    /// No picture is shown at the frame's time: the target is the picture shown before it, repeated.
    bool repeats_earlier = false;
};

/// Publishes the plan's key and target times and positions, for the splitter family too.
void publish_plan(mpegInInfo& info, const SeekPlan& plan);
/// Publishes the plan's times and, unless the instance is a splitter's, decodes and delivers the target. The
/// video reader stands at the key picture.
Status finish_seek(mpegInInfo& info, const SeekPlan& plan);

/// Scan mode: finds the key picture and the count of pictures up to the frame shown at `time`. A frame in a
/// gap of the pictures' times of up to a second takes the picture shown before the gap.
Status plan_scan_seek(mpegInInfo& info, int32_t frame, int64_t time, SeekPlan& plan);
/// Frames are found by the pictures' times, as scan mode finds them in a multiplex: a picture whose time is
/// not its frame's shows that the times have a gap.
bool finds_frames_by_time(const mpegInInfo& info);
/// The delivered picture is not known to be the frame's: its time is another frame's, or the decoder gave
/// none.
bool shown_off_its_frame(const mpegInInfo& info, int32_t frame);

// The ways to position other than the scan.
Status seek_frame_index(mpegInInfo& info, int32_t frame);
/// Index mode numbers the coded pictures one after the other. Where the temporal references of a group have a
/// gap (a picture lost from it), the anchor picture behind the gap is the frame that follows, though the
/// decoder, counting by temporal reference, held it for a later one.
bool holds_anchor_behind_gap(mpegInInfo& info, int32_t frame);
Status locate_frame_index(mpegInInfo& info, int32_t frame);
Status seek_frame_fixed_size(mpegInInfo& info, int32_t frame, int64_t size);
Status seek_frame_external(mpegInInfo& info, int32_t frame);
Status seek_frame_user_io(mpegInInfo& info, int32_t frame);

}  // namespace trovix
