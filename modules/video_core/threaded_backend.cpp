#include "modules/video_core/threaded_backend.h"

#include <new>

extern "C" {
#include <libavutil/error.h>
}

namespace trovix::vdec {

ThreadedBackend::ThreadedBackend(AVCodecID codec, int threads) : packet_(ffmpeg::make_packet()) {
    ffmpeg::silence_backend();
    const AVCodec* decoder = avcodec_find_decoder(codec);
    if (!decoder) return;
    context_.reset(avcodec_alloc_context3(decoder));
    if (!context_) throw std::bad_alloc();
    context_->thread_count = threads;
    context_->thread_type = FF_THREAD_FRAME;
    // Every picture comes out, also one whose references were lost: whether it is right is ours to say.
    context_->flags2 |= AV_CODEC_FLAG2_SHOW_ALL;
    // The window that the stream names, to the sample, as ITU-T H.264 7.4.2.1.1 and H.265 7.4.3.2.1 say.
    context_->flags |= AV_CODEC_FLAG_UNALIGNED;
    if (avcodec_open2(context_.get(), decoder, nullptr) < 0) context_.reset();
}

void ThreadedBackend::send(std::span<const uint8_t> prefix, std::span<const uint8_t> picture, int64_t tag,
                           std::deque<FramePtr>& out, bool skip) {
    if (!context_ || ended_) return;
    const size_t size = prefix.size() + picture.size();
    if (size == 0 || size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return;
    input_.assign(prefix.begin(), prefix.end());
    input_.insert(input_.end(), picture.begin(), picture.end());
    input_.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);

    packet_->data = input_.data();
    packet_->size = static_cast<int>(size);
    packet_->pts = packet_->dts = tag;
    // The decoder copies the packet, since it is not reference-counted. A packet that it refuses gives no
    // picture. The frame threads take the setting with the packet.
    context_->skip_frame = skip ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    while (avcodec_send_packet(context_.get(), packet_.get()) == AVERROR(EAGAIN)) {
        const size_t before = out.size();
        receive(out);
        if (out.size() == before) break;
    }
    context_->skip_frame = AVDISCARD_DEFAULT;
    av_packet_unref(packet_.get());
    receive(out);
}

void ThreadedBackend::end_input() {
    if (!context_ || ended_) return;
    ended_ = true;
    exhausted_ = avcodec_send_packet(context_.get(), nullptr) < 0;
}

FramePtr ThreadedBackend::next_held() {
    if (!context_ || !ended_ || exhausted_) return nullptr;
    FramePtr frame(av_frame_alloc());
    if (!frame) throw std::bad_alloc();
    if (avcodec_receive_frame(context_.get(), frame.get()) == 0) return frame;
    exhausted_ = true;
    return nullptr;
}

void ThreadedBackend::flush() {
    if (context_) avcodec_flush_buffers(context_.get());
    ended_ = exhausted_ = false;
}

void ThreadedBackend::receive(std::deque<FramePtr>& out) {
    for (;;) {
        FramePtr frame(av_frame_alloc());
        if (!frame) throw std::bad_alloc();
        if (avcodec_receive_frame(context_.get(), frame.get()) < 0) return;
        out.push_back(std::move(frame));
    }
}

}  // namespace trovix::vdec
