// The decoder of FFmpeg's libavcodec, one coded unit at a time.
#pragma once

#include <span>

#include "modules/ffmpeg/backend.h"
#include "modules/video_core/coded_unit.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace trovix::vdec {

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

/// Gives each picture as soon as its unit is complete, in the order of the stream, and decodes with the
/// default IDCT, as FFmpeg's tools do. Throws std::bad_alloc.
class BackendDecoder {
public:
    /// `threads` above 1 decode slices in parallel, which gives the same pictures.
    BackendDecoder(AVCodecID codec, int threads);

    /// The picture of one unit, whose bytes are `prefix` and then `unit`; null when it could not be decoded.
    FramePtr decode(std::span<const uint8_t> prefix, std::span<const uint8_t> unit);
    /// Forgets the reference pictures, as before a jump in the stream.
    void flush();

private:
    ffmpeg::CodecContextPtr context_;
    ffmpeg::PacketPtr packet_;
    Bytes input_;
    int64_t last_tag_ = 0;
};

}  // namespace trovix::vdec
