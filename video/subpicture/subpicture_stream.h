// The subpicture stream and its decoder.
#pragma once

#include <trovix/importer_info.h>
#include <trovix/mpegin.h>

#include "platform/host/status.h"
#include "platform/host/ticks.h"
#include "platform/stream/bufstream_handle.h"
#include "video/subpicture/seen_chunks.h"

namespace trovix {

struct SubpictureState {
    BufstreamPtr decoder;
    int32_t subpic_current_stream = 0;  ///< The selection that the reader follows.
    int64_t subpic_next_time = kNoTime;
    int64_t subpic_clock = kNoTime;     ///< The time of the picture delivered last.
    int64_t subpic_start_position = 0;  ///< Where the reader finds the first unit again.
    int64_t subpic_end_position = 0;
    /// What the reader has yet to follow of the video: while the host neither draws subpictures nor reads
    /// their units, a seek (or a changed selection) is only noted, and the search for the unit shown waits
    /// until either is asked for.
    enum class Pending : uint8_t { none, seek, restart };
    Pending pending = Pending::none;
    int64_t pending_time = kNoTime;  ///< The time that the noted seek or restart goes to.
    /// The chunks that the reader has passed since the selected stream was last followed from its start.
    SeenSubpictureChunks seen;
};

Status init_subpic_stream(mpegInInfo& info);
/// The unit that the subpicture reader stands in, for the host.
Status get_next_subpic_chunk(mpegInInfo& info, subpic_info& record);
/// The last step of making the video decoder; nothing unless a DVD subpicture stream is selected.
Status init_subpic_decoder(mpegInInfo& info);
void release_subpic_decoder(mpegInInfo& info);

/// Hands the unit that the reader stands in to the decoder, with its time.
Status copy_subpic_packet(mpegInInfo& info);
/// Feeds the decoder the units that begin by `time` and has it draw what is shown then into the delivered
/// picture.
Status send_subpic_until(mpegInInfo& info, int64_t time);
/// Restarts the decoder with the unit shown at `time`.
Status seek_subpic_time(mpegInInfo& info, int64_t time);
/// Follows a changed selection from the start of the stream, then seeks to the subpicture clock.
Status reset_subpic_after_seek(mpegInInfo& info);
/// Carries out the seek or restart that `follow_video` noted while the host drew no subpictures.
Status follow_pending_seek(mpegInInfo& info);

/// These two follow a changed selection and draw the subpicture of that time into the delivered picture.
void follow_step_with_subpictures(mpegInInfo& info, int64_t delivered_time);
void follow_seek_with_subpictures(mpegInInfo& info, int64_t delivered_time);

}  // namespace trovix
