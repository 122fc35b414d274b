// The picture readers, set-ups and seeks of the codecs and containers that a later version brings. Each fails
// with a text that names what is missing, so that the open goes on without the video or reports it.
#include "video/pending/pending_codecs.h"

#include "core/instance/context.h"
#include "video/containers/container_video.h"
#include "video/decode/decode_codecs.h"
#include "video/headers/picture_header.h"

namespace trovix {

Status not_supported_yet(const mpegInInfo& info, const char* what) {
    return host_of(info).fail("%s is not supported by this version", what);
}

}  // namespace trovix
