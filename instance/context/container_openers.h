// Each opener loads its demuxer, opens the file and fills the context's `demuxer` and `source`.
#pragma once

#include <trovix/importer_info.h>

#include <memory>

#include "platform/host/status.h"

namespace trovix {

/// The MP4 demuxer's own refusal of a file.
constexpr auto kFileRefused = static_cast<Status>(3);

Status open_mpeg_container(mpegInInfo& info);
/// Another MPEG demuxer over the file of an instance that `open_mpeg_container` opened, made as that one was,
/// for a reader that is to read beside the others; null when it cannot be had. It reports nothing.
std::shared_ptr<class Demuxer> open_second_mpeg_demuxer(const mpegInInfo& info);
Status open_mp4_container(mpegInInfo& info);
Status open_mxf_container(mpegInInfo& info);
Status open_dmf_container(mpegInInfo& info);
Status open_asf_container(mpegInInfo& info);

}  // namespace trovix
