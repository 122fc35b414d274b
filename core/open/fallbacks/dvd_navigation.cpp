#include "core/dvd/dvd_title.h"
#include "core/open/fallbacks/missing_access.h"

namespace trovix {

Status FindStreams_IFO(mpegInInfo& info) { return report_missing_access(info, "A DVD information file"); }

}  // namespace trovix
