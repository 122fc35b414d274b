// The probe of `mpegInGetInfo`: the stream tables and the first headers, without a scan.
#include "importer/open/open_file.h"
#include "video/video_state.h"

namespace trovix {

Status probe_video(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    info.picture_time = kNoTime;
    if (!make_video_state(info) || init_video(info) != kOk) {
        info.video_present = 0;
        return kFailed;
    }
    // The sequence header of VC-1 comes with the container's description.
    if (info.vc1_present) return kOk;
    const container_kind_flags& kind = context.source.kind;
    const int64_t start = kind.is_dmf                  ? info.video_start_time
                          : kind.is_mp4 || kind.is_asf ? 0
                                                       : context.video->timeline.video_start_byte;
    if (!context.readers.video.seek_stream_reader(start)) return kFailed;
    if (next_picture_header(info, HeaderSearch::sequence_header) != kOk) return kFailed;
    next_picture_header(info);
    return kOk;
}

}  // namespace trovix
