// SR mode: whole groups of pictures, read ahead on a thread.
#pragma once

#include <trovix/importer_info.h>

#include "core/host/status.h"
#include "video/gop/gop_record.h"

namespace trovix {

struct GopReader {
    std::array<gop_record, 2> gop_slots;
    int current_gop_slot = 0;  ///< The slot that feeds the decoder.
    gop_record gop_current;    ///< The copy of the group whose frames are being delivered.
    int32_t sr_entry = 0;      ///< The current frame's entry in it.
};

/// Reads the next group into a slot and puts a copy of its record into the fifo. A group without time stamps
/// begins at `start`, or with `seek` has its I picture there.
Status read_gop(mpegInInfo& info, int slot, int64_t start, bool previous_anchor_ok, int32_t number,
                bool seek);
/// Makes the other slot hold the group that follows the given slot's.
Status switch_to_next_gop(mpegInInfo& info, int slot);
/// Moves a slot's group into the other slot.
void move_gop_record(mpegInInfo& info, int from_slot);
void clear_gop_record(gop_record& record);
/// Takes the oldest copy out of the fifo into `gop_current`; false when there is none.
bool take_gop_from_fifo(mpegInInfo& info);
/// Before a seek: waits for the thread, and drops the fifo's copies and what was read of the next group.
void forget_read_gops(mpegInInfo& info);

Status create_gop_reader(mpegInInfo& info);
/// Harmless when there is none.
void destroy_gop_reader(mpegInInfo& info);
/// Returns once the read-ahead thread is idle; only then may the video reader be touched.
void wait_for_read_ahead(mpegInInfo& info);

void select_video_functions_sr(mpegInInfo& info);
/// The operations of a raw AVC reader, which hands out coded pictures.
void select_video_functions_avc_sr_raw(mpegInInfo& info);
Status build_video_index_sr(mpegInInfo& info);

}  // namespace trovix
