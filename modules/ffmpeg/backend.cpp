#include "modules/ffmpeg/backend.h"

#include <mutex>

namespace trovix::ffmpeg {

PacketPtr make_packet() {
    PacketPtr packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    return packet;
}

FramePtr make_frame() {
    FramePtr frame(av_frame_alloc());
    if (!frame) throw std::bad_alloc();
    return frame;
}

// A log callback of ours would be left dangling when this module is unloaded before FFmpeg is.
void silence_backend() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (av_log_get_level() != AV_LOG_QUIET) av_log_set_level(AV_LOG_QUIET);
    });
}

}  // namespace trovix::ffmpeg
