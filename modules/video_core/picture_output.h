// What the two decoder engines do alike with the pictures they hand out: where each is written as it comes
// out, the status bits it is handed out with, and on how many threads the backend and the writer work.
#pragma once

#include <trovix/module/video_decoder.h>

#include <cstdint>
#include <memory>
#include <optional>

extern "C" {
#include <libavutil/frame.h>
}

#include "modules/video_core/picture_writer.h"

namespace trovix::vdec {

/// The status of a decoder whose input has ended and that has handed out every picture.
inline constexpr uint32_t kDrainedStatus =
    uint32_t{VIDEO_STATUS_COMPLETE} | VIDEO_STATUS_STOP | VIDEO_STATUS_DRAINED;
/// The most threads that one decoder decodes on.
inline constexpr uint32_t kMaxDecoderThreads = 16;

/// libavcodec marked the picture as decoded with errors.
inline bool damaged(const AVFrame& frame) {
    return frame.decode_error_flags != 0 || (frame.flags & AV_FRAME_FLAG_CORRUPT) != 0;
}

class PictureOutput {
public:
    explicit PictureOutput(int threads) : threads_(threads) {}

    /// DECODER_SET_OUTPUT: the `frame_desc` that each picture is written into as it comes out; none for no
    /// record. Answers 1 for a short record.
    uint32_t set_output(const void* data, uint32_t size);
    /// VIDEO_SET_THREAD_COUNT: the writer takes the count at once, a backend made before at the next restart.
    uint32_t set_threads(uint32_t threads, bool has_backend);

    struct HandOut {
        bool write = false;  ///< Into the output that the caller set, as the picture comes out.
        bool passed_over =
            false;  ///< Not decoded, as the caller said it would not copy it: valid all the same.
    };
    /// The status bits of a picture as it is handed out (`frame` null where it was not decoded). One that
    /// could not be written is not valid, so that no earlier picture is shown in its place.
    uint32_t status_of(const AVFrame* frame, bool is_damaged, uint32_t header_status, HandOut how);

    /// At a restart: a backend made for another thread count is made again, any other flushed.
    template <class Backend>
    void restart(std::unique_ptr<Backend>& backend) {
        if (rebuild_backend_) {
            backend.reset();
            rebuild_backend_ = false;
        } else if (backend) {
            backend->flush();
        }
    }

    int threads() const { return threads_; }
    PictureWriter& writer() { return writer_; }

private:
    PictureWriter writer_;
    std::optional<frame_desc> output_;
    int threads_;
    bool rebuild_backend_ = false;
};

}  // namespace trovix::vdec
