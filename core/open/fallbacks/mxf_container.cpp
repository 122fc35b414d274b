#include "core/instance/container_openers.h"
#include "core/open/fallbacks/missing_access.h"

namespace trovix {

Status open_mxf_container(mpegInInfo& info) { return report_missing_access(info, "An MXF file"); }

}  // namespace trovix
