// SR mode: whole groups of pictures, read ahead on a thread.
#pragma once

#include <trovix/importer_info.h>

#include "core/host/status.h"

namespace trovix {

struct GopReader {};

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
