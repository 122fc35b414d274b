// The decoder of FFmpeg's libavcodec, one coded unit at a time.
#pragma once

#include <span>

#include "modules/ffmpeg/backend.h"
#include "modules/video_core/coded_unit.h"

namespace trovix::vdec {

using ffmpeg::FramePtr;

struct CodedSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

/// Gives each picture as soon as its unit is complete, in the order of the stream, and decodes with the
/// default IDCT, as FFmpeg's tools do. Throws std::bad_alloc.
class BackendDecoder {
public:
    /// `threads` above 1 decode slices in parallel, which gives the same pictures. The coded size is for
    /// codecs whose stream does not state it (VC-1 of the simple and main profiles); 0 when it does.
    BackendDecoder(AVCodecID codec, int threads, uint32_t codec_tag = 0,
                   std::span<const uint8_t> extradata = {}, CodedSize coded_size = {});

    /// The picture of one unit, whose bytes are `prefix` and then `unit`; null when it could not be decoded.
    FramePtr decode(std::span<const uint8_t> prefix, std::span<const uint8_t> unit);
    /// Forgets the reference pictures, as before a jump in the stream.
    void flush();
    AVCodecID codec() const { return codec_; }
    uint32_t codec_tag() const { return codec_tag_; }
    /// Whether libavcodec took the codec; it may refuse to open without its extra data.
    bool is_open() const { return context_ != nullptr; }

private:
    /// Sends the input as one packet and takes the pictures out; the one of this packet, or null.
    FramePtr send_and_receive();

    AVCodecID codec_;
    uint32_t codec_tag_;
    ffmpeg::CodecContextPtr context_;
    ffmpeg::PacketPtr packet_;
    Bytes input_;
    int64_t last_tag_ = 0;
    bool decoded_any_ = false;
};

}  // namespace trovix::vdec
