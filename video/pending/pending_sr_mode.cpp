// The AVC GOP readers of SR mode, which need the importer's H.264 header parser: until this version has
// them, they fail with a clear text.
#include "core/instance/context.h"
#include "video/gop/gop_reader.h"
#include "video/pending/pending_codecs.h"
#include "video/video_state.h"

namespace trovix {

Status read_gop_avc(mpegInInfo& info, gop_record&, int64_t) {
    return not_supported_yet(info, "Reading whole groups of AVC pictures (SR mode)");
}
Status parse_avc_external_frames(mpegInInfo& info, gop_record&) {
    return not_supported_yet(info, "Reading whole groups of external AVC frames (SR mode)");
}

}  // namespace trovix
