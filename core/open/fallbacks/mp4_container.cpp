#include "core/instance/container_openers.h"
#include "core/open/fallbacks/missing_access.h"

namespace trovix {

Status open_mp4_container(mpegInInfo& info) { return report_missing_access(info, "An MP4 or MOV file"); }

}  // namespace trovix
