#include "core/instance/container_openers.h"
#include "core/open/fallbacks/missing_access.h"

namespace trovix {

Status open_asf_container(mpegInInfo& info) { return report_missing_access(info, "An ASF or WMV file"); }

}  // namespace trovix
