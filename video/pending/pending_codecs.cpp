// The picture readers, set-ups and seeks of the codecs and containers that a later version brings. Each fails
// with a text that names what is missing, so that the open goes on without the video or reports it.
#include "video/pending/pending_codecs.h"

#include "core/instance/context.h"
#include "video/containers/container_video.h"
#include "video/decode/decode_codecs.h"
#include "video/dvd/dvd_video.h"
#include "video/headers/picture_header.h"

namespace trovix {

Status not_supported_yet(const mpegInInfo& info, const char* what) {
    return host_of(info).fail("%s is not supported by this version", what);
}

Status next_picture_header_j2k(mpegInInfo& info, HeaderSearch) {
    return not_supported_yet(info, "Motion JPEG 2000 video");
}
Status next_picture_header_mjpeg(mpegInInfo& info, HeaderSearch) {
    return not_supported_yet(info, "Motion JPEG video");
}
Status find_dv_header(mpegInInfo& info, HeaderSearch) { return not_supported_yet(info, "DV video"); }

Status init_video_asf(mpegInInfo& info) { return not_supported_yet(info, "Video in ASF files"); }
Status init_video_range_asf(mpegInInfo& info) { return not_supported_yet(info, "Video in ASF files"); }
Status seek_frame_asf(mpegInInfo& info, int32_t) { return not_supported_yet(info, "Seeking in ASF files"); }
Status seek_video_time_asf(mpegInInfo& info, int64_t) {
    return not_supported_yet(info, "Seeking in ASF files");
}

Status read_mj2_frame(mpegInInfo& info) { return not_supported_yet(info, "Reading Motion JPEG 2000 frames"); }
Status read_mjpeg_frame(mpegInInfo& info) { return not_supported_yet(info, "Reading Motion JPEG frames"); }
Status read_raw_dv_frame(mpegInInfo& info) { return not_supported_yet(info, "Reading DV frames"); }
void parse_dv_header(mpegInInfo&, ByteSpan) {}

Status open_dvd_title(mpegInInfo& info) { return not_supported_yet(info, "Video of DVD titles"); }

}  // namespace trovix
