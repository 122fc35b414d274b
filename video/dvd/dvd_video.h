#pragma once

#include <trovix/importer_info.h>

#include "platform/host/status.h"

namespace trovix {

/// Builds the title's cell table: where its pictures lie.
Status open_dvd_title(mpegInInfo& info);
/// Finds the first pictures of the title whose cells are built, and says why when there are none.
Status init_dvd_title_video(mpegInInfo& info);

}  // namespace trovix
