/*
 * Keeps the caller's output record and thread count, and works out the status bits for each
 * picture handed out, writing the picture on the way if asked to.
 */
#include "modules/video_core/picture_output.h"

#include <algorithm>

#include "modules/video_core/decoder_records.h"

namespace trovix::vdec {

uint32_t PictureOutput::set_output(const void* data, uint32_t size) {
    if (!data || size == 0) {
        output_.reset();
        return 0;
    }
    frame_desc frame;
    if (!read_record(data, size, frame)) return 1;
    output_ = frame;
    return 0;
}

uint32_t PictureOutput::set_threads(uint32_t threads, bool has_backend) {
    // Out-of-range counts are brought into range, not refused: 0 becomes 1 and 40 becomes 16.
    const int count = static_cast<int>(std::clamp(threads, 1U, kMaxDecoderThreads));
    if (count != threads_ && has_backend) rebuild_backend_ = true;
    threads_ = count;
    writer_.set_threads(count);
    return 0;
}

uint32_t PictureOutput::status_of(const AVFrame* frame, bool is_damaged, uint32_t header_status,
                                  HandOut how) {
    uint32_t status = uint32_t{DECODER_OUTPUT_READY} | VIDEO_STATUS_COMPLETE | VIDEO_STATUS_TIME_READY |
                      VIDEO_STATUS_NEW_PICTURE | header_status;
    if (how.passed_over) return status | VIDEO_STATUS_PICTURE_VALID;
    bool valid = frame != nullptr;
    // Without an output record the picture stays valid and unwritten. A failed write takes away
    // the valid bit but does not set the error bit, which speaks of decoding only.
    if (valid && how.write && output_ && output_->planes[0]) valid = writer_.write(*frame, *output_);
    if (valid) status |= VIDEO_STATUS_PICTURE_VALID;
    if (!frame || is_damaged) status |= VIDEO_STATUS_ERRORS;
    return status;
}

}  // namespace trovix::vdec
