// The subpicture stream and its decoder.
#pragma once

#include <trovix/importer_info.h>

#include "core/host/status.h"
#include "core/host/ticks.h"
#include "core/stream/bufstream_handle.h"

namespace trovix {

struct SubpictureState {
    BufstreamPtr decoder;
    int32_t subpic_current_stream = 0;  ///< The selection that the reader follows.
    int64_t subpic_next_time = kNoTime;
};

Status init_subpic_stream(mpegInInfo& info);
/// The last step of making the video decoder; nothing unless a DVD subpicture stream is selected.
Status init_subpic_decoder(mpegInInfo& info);
void release_subpic_decoder(mpegInInfo& info);

/// These two follow a changed selection and draw the subpicture of that time into the delivered picture.
void follow_step_with_subpictures(mpegInInfo& info, int64_t delivered_time);
void follow_seek_with_subpictures(mpegInInfo& info, int64_t delivered_time);

}  // namespace trovix
