// What the codecs and containers whose access is not built yet answer in the meantime.
#pragma once

#include <trovix/importer_info.h>

#include "core/host/status.h"

namespace trovix {

/// Reports that `what` cannot be read by this version, and fails.
Status not_supported_yet(const mpegInInfo& info, const char* what);

}  // namespace trovix
