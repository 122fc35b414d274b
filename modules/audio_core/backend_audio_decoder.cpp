/*
 * Runs coded frames through a libavcodec decoder, one packet in and any number of sample frames
 * out. The constructor opens the context; when that fails `context_` stays null and the other
 * methods do nothing with it. `decode` and `drain` both send and then let `receive` empty the
 * decoder, so that it can accept the next packet. `drained_` ties them together: after a drain the
 * context must be flushed before it takes input again.
 */
#include "modules/audio_core/backend_audio_decoder.h"

#include <cstring>
#include <new>

namespace trovix::adec {

BackendAudioDecoder::BackendAudioDecoder(const BackendSettings& settings) : packet_(ffmpeg::make_packet()) {
    ffmpeg::silence_backend();
    open(settings, settings.extradata);
    // A configuration that the decoder refuses may still come with the stream, as LATM's does.
    if (!context_ && !settings.extradata.empty()) open(settings, {});
}

void BackendAudioDecoder::open(const BackendSettings& settings, ByteSpan extradata) {
    const AVCodec* decoder = avcodec_find_decoder(settings.codec);
    if (!decoder) return;
    context_.reset(avcodec_alloc_context3(decoder));
    if (!context_) throw std::bad_alloc();
    if (!extradata.empty()) {
        const size_t size = extradata.size();
        // libavcodec frees extradata with the context, so it must come from its own allocator,
        // with zeroed padding that its bit readers may run into.
        context_->extradata = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context_->extradata) throw std::bad_alloc();
        std::memcpy(context_->extradata, extradata.data(), size);
        context_->extradata_size = static_cast<int>(size);
    }
    context_->sample_rate = static_cast<int>(settings.sample_rate);
    // With 0 channels the layout stays unset, for the decoder to find in the stream.
    if (settings.channels)
        av_channel_layout_default(&context_->ch_layout, static_cast<int>(settings.channels));
    context_->block_align = static_cast<int>(settings.block_align);
    context_->bit_rate = settings.bit_rate;
    context_->bits_per_coded_sample = static_cast<int>(settings.bits_per_coded_sample);
    context_->codec_tag = settings.codec_tag;
    if (avcodec_open2(context_.get(), decoder, nullptr) < 0) context_.reset();
}

bool BackendAudioDecoder::decode(ByteSpan frame, std::vector<FramePtr>& out) {
    // The bound keeps the size with its padding within an int, the type of `packet_->size`.
    if (!context_ || frame.empty() || frame.size() > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return false;
    if (drained_) {
        // A decoder that was sent the null packet refuses further input until it is flushed.
        avcodec_flush_buffers(context_.get());
        drained_ = false;
    }
    input_.assign(frame.begin(), frame.end());
    input_.resize(frame.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet_->data = input_.data();
    packet_->size = static_cast<int>(frame.size());
    // A frame that the decoder refuses gives no samples; the drain below then finds none.
    bool accepted = avcodec_send_packet(context_.get(), packet_.get()) == 0;
    av_packet_unref(packet_.get());
    receive(out, accepted);
    return accepted;
}

void BackendAudioDecoder::prime(ByteSpan frame) {
    std::vector<FramePtr> dropped;
    decode(frame, dropped);
    if (context_) avcodec_flush_buffers(context_.get());
}

void BackendAudioDecoder::drain(std::vector<FramePtr>& out) {
    if (!context_ || drained_) return;
    drained_ = true;
    bool accepted = avcodec_send_packet(context_.get(), nullptr) == 0;
    receive(out, accepted);
}

void BackendAudioDecoder::receive(std::vector<FramePtr>& out, bool& accepted) {
    for (;;) {
        FramePtr decoded = ffmpeg::make_frame();
        const int received = avcodec_receive_frame(context_.get(), decoded.get());
        if (received < 0) {
            // EAGAIN (wants input) and EOF (fully drained) are the normal ends of the loop;
            // another error turns `accepted` false, though frames already appended to `out` stay
            // there.
            accepted = accepted && (received == AVERROR(EAGAIN) || received == AVERROR_EOF);
            return;
        }
        if (decoded->nb_samples > 0) out.push_back(std::move(decoded));
    }
}

}  // namespace trovix::adec
