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

Status next_picture_header_h264(mpegInInfo& info, HeaderSearch) {
    return not_supported_yet(info, "AVC video");
}
Status next_picture_header_hevc(mpegInInfo& info, HeaderSearch) {
    return not_supported_yet(info, "HEVC video");
}
Status next_picture_header_prores(mpegInInfo& info, HeaderSearch) {
    return not_supported_yet(info, "ProRes video");
}
Status next_picture_header_mpeg4(mpegInInfo& info, HeaderSearch) {
    return not_supported_yet(info, "MPEG-4 Part 2 video");
}
Status next_picture_header_j2k(mpegInInfo& info, HeaderSearch) {
    return not_supported_yet(info, "Motion JPEG 2000 video");
}
Status next_picture_header_mjpeg(mpegInInfo& info, HeaderSearch) {
    return not_supported_yet(info, "Motion JPEG video");
}
Status find_dv_header(mpegInInfo& info, HeaderSearch) { return not_supported_yet(info, "DV video"); }

Status init_video_stream(mpegInInfo& info) { return not_supported_yet(info, "Video in MP4/MOV files"); }
Status init_video_asf(mpegInInfo& info) { return not_supported_yet(info, "Video in ASF files"); }
Status init_video_range_mp4(mpegInInfo& info) { return not_supported_yet(info, "Video in MP4/MOV files"); }
Status init_video_range_dmf(mpegInInfo& info) {
    return not_supported_yet(info, "Video in AVI/Matroska files");
}
Status init_video_range_asf(mpegInInfo& info) { return not_supported_yet(info, "Video in ASF files"); }
Status seek_frame_mp4(mpegInInfo& info, int32_t) {
    return not_supported_yet(info, "Seeking in MP4/MOV files");
}
Status seek_frame_dmf(mpegInInfo& info, int32_t) {
    return not_supported_yet(info, "Seeking in AVI/Matroska files");
}
Status seek_frame_asf(mpegInInfo& info, int32_t) { return not_supported_yet(info, "Seeking in ASF files"); }
Status seek_video_time_mp4(mpegInInfo& info, int64_t) {
    return not_supported_yet(info, "Seeking in MP4/MOV files");
}
Status seek_video_time_dmf(mpegInInfo& info, int64_t) {
    return not_supported_yet(info, "Seeking in AVI/Matroska files");
}
Status seek_video_time_asf(mpegInInfo& info, int64_t) {
    return not_supported_yet(info, "Seeking in ASF files");
}

Status read_mj2_frame(mpegInInfo& info) { return not_supported_yet(info, "Reading Motion JPEG 2000 frames"); }
Status read_mjpeg_frame(mpegInInfo& info) { return not_supported_yet(info, "Reading Motion JPEG frames"); }
Status read_raw_dv_frame(mpegInInfo& info) { return not_supported_yet(info, "Reading DV frames"); }
void parse_dv_header(mpegInInfo&, ByteSpan) {}

}  // namespace trovix
