// FFmpeg's libavcodec for codecs whose pictures it puts in display order itself, on frame threads.
#pragma once

#include <deque>
#include <span>

#include "modules/ffmpeg/backend.h"
#include "modules/video_core/backend_decoder.h"
#include "modules/video_core/coded_picture.h"

namespace trovix::vdec {

/// Each coded picture goes in with a tag, which comes back as the `pts` of its frame. While all threads are
/// busy, sending waits for the oldest of them. Throws std::bad_alloc.
class ThreadedBackend {
public:
    /// `threads` of 1 decodes on the caller's thread.
    ThreadedBackend(AVCodecID codec, int threads);

    /// Sends `prefix` and then `picture` as one packet; the frames that came out go to `out`. With `skip`
    /// the packet's picture is not decoded, if nothing refers to it; its parameter sets are read all the
    /// same.
    void send(std::span<const uint8_t> prefix, std::span<const uint8_t> picture, int64_t tag,
              std::deque<FramePtr>& out, bool skip = false);
    /// Starts handing out what is held, once the last picture has been sent.
    void end_input();
    /// After `end_input`, the next frame, waiting until it is out; null when none is left.
    FramePtr next_held();
    /// Forgets the pictures it holds, and any end of input; keeps the parameter sets.
    void flush();
    bool ended() const { return ended_; }

private:
    void receive(std::deque<FramePtr>& out);

    ffmpeg::CodecContextPtr context_;
    ffmpeg::PacketPtr packet_;
    Bytes input_;
    bool ended_ = false;
    bool exhausted_ = false;
};

}  // namespace trovix::vdec
