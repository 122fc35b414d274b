#include "modules/ffmpeg/backend.h"

#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/os/os.h"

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

namespace {

// FFmpeg's libraries bring in libraries that register types when they are loaded and cannot give them back
// (GLib's type system among them): loading and unloading them again and again, as the decoder probe does,
// loses memory each time. They stay once a module has brought them in; the modules themselves come and go.
const bool g_backend_pinned = [] {
    for (const void* address :
         {reinterpret_cast<const void*>(&avcodec_version), reinterpret_cast<const void*>(&avformat_version),
          reinterpret_cast<const void*>(&avutil_version), reinterpret_cast<const void*>(&swscale_version),
          reinterpret_cast<const void*>(&swresample_version)}) {
        library_pin(address);
    }
    return true;
}();

}  // namespace

}  // namespace trovix::ffmpeg
