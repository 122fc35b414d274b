// The frames of raw DV, an elementary stream of frames of one size (IEC 61834, SMPTE 314M and 370M): counted
// from the length of the data and found by multiplication.
#include "instance/context/context.h"
#include "video/setup/video_setup.h"
#include "video/video_state.h"

namespace trovix {

Status init_video_range_raw_dv(mpegInInfo& info) {
    VideoState& video = video_of(info);
    VideoTimeline& timeline = video.timeline;
    const int64_t size = video.format.dv_frame_size;
    const SourceFile& source = info.context->source;
    const int64_t end = source.last_data_byte > 0 ? source.last_data_byte + 1 : info.file_length;
    if (size <= 0 || info.frame_rate <= 0) return kFailed;
    // A frame that the end of the file cuts short is not counted.
    const int64_t frames = (end - timeline.video_start_byte) / size;
    if (frames < 1 || frames > INT32_MAX) return host_of(info).fail("The DV file holds no whole frame");
    timeline.fixed_frame_stream = 1;
    timeline.fixed_frame_size = size;
    timeline.video_end_byte = timeline.video_start_byte + frames * size;
    info.frame_count = static_cast<uint32_t>(frames);
    info.video_start_time = 0;
    info.video_end_time = timeline.frame_duration * frames;
    return kOk;
}

}  // namespace trovix
