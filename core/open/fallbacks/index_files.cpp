// The index files beside a media file.
#include "core/open/fallbacks/missing_access.h"
#include "core/open/open_file.h"

namespace trovix {

Status open_with_index_files(mpegInInfo& info, const Path&, const Path&) {
    info.context->host.warn("Index files cannot be read by this version of the library; the file is indexed");
    return kFailed;
}

Status save_index_files(mpegInInfo& info, const Path&, const Path&) {
    info.context->host.warn("Index files cannot be written by this version of the library");
    return kFailed;
}

Status reopen_index_files(mpegInInfo& info) { return report_missing_access(info, "Index files"); }

}  // namespace trovix
