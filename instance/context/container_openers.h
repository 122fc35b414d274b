// Each opener loads its demuxer, opens the file and fills the context's `demuxer` and `source`.
#pragma once

#include <trovix/importer_info.h>

#include "platform/host/status.h"

namespace trovix {

/// The MP4 demuxer's own refusal of a file.
constexpr auto kFileRefused = static_cast<Status>(3);

Status open_mpeg_container(mpegInInfo& info);
Status open_mp4_container(mpegInInfo& info);
Status open_mxf_container(mpegInInfo& info);
Status open_dmf_container(mpegInInfo& info);
Status open_asf_container(mpegInInfo& info);

}  // namespace trovix
