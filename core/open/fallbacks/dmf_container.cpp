#include "core/instance/container_openers.h"
#include "core/open/fallbacks/missing_access.h"

namespace trovix {

Status open_dmf_container(mpegInInfo& info) { return report_missing_access(info, "An AVI or Matroska file"); }

}  // namespace trovix
