// The video ranges and seeks of the containers that are positioned by sample or time.
#pragma once

#include <trovix/importer_info.h>

#include "platform/host/status.h"

namespace trovix {

Status init_video_asf(mpegInInfo& info);

Status init_video_range_mp4(mpegInInfo& info);
Status init_video_range_dmf(mpegInInfo& info);
Status init_video_range_asf(mpegInInfo& info);

Status seek_frame_mp4(mpegInInfo& info, int32_t frame);
Status seek_frame_dmf(mpegInInfo& info, int32_t frame);
Status seek_frame_asf(mpegInInfo& info, int32_t frame);

Status seek_video_time_mp4(mpegInInfo& info, int64_t time);
Status seek_video_time_dmf(mpegInInfo& info, int64_t time);
Status seek_video_time_asf(mpegInInfo& info, int64_t time);

}  // namespace trovix
