// Video access: every function that the open and close call.
#include "core/open/fallbacks/missing_access.h"
#include "video/subpicture/subpicture_stream.h"
#include "video/video_state.h"

namespace trovix {
namespace {
constexpr const char* kVideo = "Video streams";
}  // namespace

Status init_video(mpegInInfo& info) { return report_missing_access(info, kVideo); }
Status setup_video(mpegInInfo& info) { return report_missing_access(info, kVideo); }
Status find_video_frames(mpegInInfo& info) { return report_missing_access(info, kVideo); }
Status find_video_frames_es(mpegInInfo& info) { return report_missing_access(info, kVideo); }
Status next_picture_header(mpegInInfo& info, HeaderSearch) { return report_missing_access(info, kVideo); }
Status alloc_picture_buffers(mpegInInfo& info) { return report_missing_access(info, kVideo); }
void free_picture_buffers(mpegInInfo&) {}
Status init_video_decoder(mpegInInfo& info) { return report_missing_access(info, kVideo); }
void release_video_decoder(mpegInInfo& info) {
    if (info.context->video) info.context->video->decoder.stream.reset();
}
Status seek_frame(mpegInInfo& info, int32_t) { return report_missing_access(info, kVideo); }
void install_memory_index(mpegInInfo&) {}
Status init_subpic_stream(mpegInInfo& info) { return warn_missing_access(info, "Subpictures"); }

}  // namespace trovix
