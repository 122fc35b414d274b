#pragma once

#include <trovix/importer_info.h>

#include "core/host/status.h"

namespace trovix {

/// Builds the title's cell table and finds its first pictures, frame count and times.
Status open_dvd_title(mpegInInfo& info);

}  // namespace trovix
