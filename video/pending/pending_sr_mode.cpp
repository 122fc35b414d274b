// DVD subpictures: what they answer until this version has them. A subpicture stream is left out of the
// open.
#include "core/instance/context.h"
#include "video/pending/pending_codecs.h"
#include "video/subpicture/subpicture_stream.h"
#include "video/video_state.h"

namespace trovix {

Status init_subpic_stream(mpegInInfo& info) {
    info.subpic_present = 0;
    return not_supported_yet(info, "A subpicture stream");
}
Status init_subpic_decoder(mpegInInfo& info) {
    if (info.subpic_present) {
        not_supported_yet(info, "A subpicture stream");
        info.subpic_present = 0;
    }
    return kOk;
}
void follow_step_with_subpictures(mpegInInfo&, int64_t) {}
void follow_seek_with_subpictures(mpegInInfo&, int64_t) {}

}  // namespace trovix
