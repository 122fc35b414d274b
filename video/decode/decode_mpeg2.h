// The decode operations of MPEG-1/2 video.
#pragma once

#include <trovix/importer_info.h>

#include "instance/context/function_table.h"

namespace trovix {

Status decode_next_picture_mpeg2(mpegInInfo& info, int32_t wanted, bool deliver);
Status start_decode_mpeg2(mpegInInfo& info, const start_request& request);
void redeliver_picture_mpeg2(mpegInInfo& info);

// Chosen over the pair above when the mpeg2_no_reorder option is set; redeliver_picture then stays
// the empty function that select_video_functions installs first.
Status decode_next_picture_no_reorder_mpeg2(mpegInInfo& info, int32_t wanted, bool deliver);
Status start_decode_no_reorder_mpeg2(mpegInInfo& info, const start_request& request);

}  // namespace trovix
