#include "modules/video_core/backend_decoder.h"

#include <algorithm>
#include <new>
#include <utility>

namespace trovix::vdec {

BackendDecoder::BackendDecoder(AVCodecID codec, int threads, uint32_t codec_tag,
                               std::span<const uint8_t> extradata, CodedSize coded_size)
    : codec_(codec), codec_tag_(codec_tag), packet_(ffmpeg::make_packet()) {
    ffmpeg::silence_backend();
    const AVCodec* decoder = avcodec_find_decoder(codec);
    if (!decoder) return;
    context_.reset(avcodec_alloc_context3(decoder));
    if (!context_) throw std::bad_alloc();
    // Pictures leave in the order in which they were coded, each with its own unit.
    context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context_->codec_tag = codec_tag;
    if (!extradata.empty()) {
        context_->extradata =
            static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context_->extradata) throw std::bad_alloc();
        std::copy(extradata.begin(), extradata.end(), context_->extradata);
        context_->extradata_size = static_cast<int>(extradata.size());
    }
    if (coded_size.width > 0 && coded_size.height > 0 && coded_size.width <= INT16_MAX &&
        coded_size.height <= INT16_MAX) {
        context_->coded_width = context_->width = static_cast<int>(coded_size.width);
        context_->coded_height = context_->height = static_cast<int>(coded_size.height);
    }
    context_->thread_count = threads;
    context_->thread_type = FF_THREAD_SLICE;
    if (avcodec_open2(context_.get(), decoder, nullptr) < 0) context_.reset();
}

FramePtr BackendDecoder::decode(std::span<const uint8_t> prefix, std::span<const uint8_t> unit) {
    if (!context_) return nullptr;
    const size_t size = prefix.size() + unit.size();
    if (size == 0 || size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return nullptr;
    input_.assign(prefix.begin(), prefix.end());
    input_.insert(input_.end(), unit.begin(), unit.end());
    input_.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);

    FramePtr picture = send_and_receive();
    // The VC-1 decoder settles its delay on the first frame that it decodes, and keeps that frame back
    // when told to give each picture at once; from a flush on it gives them at once. The first unit is then
    // decoded again.
    const bool first = !std::exchange(decoded_any_, true);
    if (!picture && first) {
        flush();
        picture = send_and_receive();
    }
    return picture;
}

FramePtr BackendDecoder::send_and_receive() {
    // The tag tells this unit's picture from any that the decoder might still hold.
    const int64_t tag = ++last_tag_;
    packet_->data = input_.data();
    packet_->size = static_cast<int>(input_.size() - AV_INPUT_BUFFER_PADDING_SIZE);
    packet_->pts = packet_->dts = tag;
    // A unit that the decoder refuses gives no picture; the drain below then finds none.
    avcodec_send_packet(context_.get(), packet_.get());
    av_packet_unref(packet_.get());

    FramePtr picture;
    for (;;) {
        FramePtr frame(av_frame_alloc());
        if (!frame) throw std::bad_alloc();
        if (avcodec_receive_frame(context_.get(), frame.get()) < 0) break;
        if (frame->pts == tag) picture = std::move(frame);
    }
    return picture;
}

void BackendDecoder::flush() {
    if (context_) avcodec_flush_buffers(context_.get());
}

}  // namespace trovix::vdec
