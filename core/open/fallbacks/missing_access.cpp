#include "core/open/fallbacks/missing_access.h"

namespace trovix {

Status report_missing_access(const mpegInInfo& info, const char* what) {
    return info.context->host.fail("%s cannot be read by this version of the library", what);
}

Status warn_missing_access(const mpegInInfo& info, const char* what) {
    info.context->host.warn(
        "%s cannot be read by this version of the library; the file is opened without them", what);
    return kFailed;
}

}  // namespace trovix
