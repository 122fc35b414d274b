/*
 * Reads one audio stream's packets into memory, then runs them through libavcodec as often as
 * needed, each time with a new decoder. The constructor does the first run from packet 0 and keeps
 * only how many samples came out behind each packet, as running totals. These totals number the
 * samples for both packet_of and from, so a restarted decode can be addressed by positions of the
 * full one. Restarted decodes are made on demand and kept per packet.
 */
#include "tests/roads/restarted_decode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace trovix::test {
namespace {

/// A sample of libavcodec's output as a 16-bit one, rounded and clipped as ffmpeg's conversion does.
int16_t to_s16(const AVFrame& frame, int channel, int index) {
    // Planar formats hold one plane per channel, packed ones hold all channels interleaved in
    // plane 0. In packed stereo, index 3 of channel 1 is element 3 * 2 + 1 = 7.
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int channels = frame.ch_layout.nb_channels;
    const uint8_t* plane = frame.extended_data[planar ? channel : 0];
    const int at = planar ? index : index * channels + channel;
    const auto clipped = [](double value) {
        // Full scale 1.0 becomes 32768, one more than 16 bits hold, so it is clipped to 32767.
        return static_cast<int16_t>(std::clamp<long>(std::lrint(value), -32768, 32767));
    };
    // The planar formats map to their packed twins here, so one case serves both layouts.
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_S16: return reinterpret_cast<const int16_t*>(plane)[at];
        case AV_SAMPLE_FMT_S32:
            return static_cast<int16_t>(reinterpret_cast<const int32_t*>(plane)[at] >> 16);
        case AV_SAMPLE_FMT_FLT: return clipped(reinterpret_cast<const float*>(plane)[at] * 32768.0f);
        case AV_SAMPLE_FMT_DBL: return clipped(reinterpret_cast<const double*>(plane)[at] * 32768.0);
        default:
            throw std::runtime_error("restarted decode: a sample format of libavcodec not converted here");
    }
}

/// Decodes `packets` with a decoder opened afresh; `take` is given each frame and the packet it came of.
template <class Take>
void decode(const AVCodecParameters& parameters, const std::vector<Bytes>& packets, size_t first, Take take) {
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    // An unknown codec leaves the context null and ends in the same error as a failed open.
    if (!context || avcodec_parameters_to_context(context, &parameters) < 0 ||
        avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        throw std::runtime_error("restarted decode: libavcodec cannot open the audio decoder");
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto drain = [&](size_t from) {
        // Reads until the decoder has no frame left, since one packet may yield none, one or
        // several. Frames count for the packet sent last, even when the decoder held them back
        // from an earlier one.
        while (avcodec_receive_frame(context, frame) == 0) {
            take(*frame, from);
            av_frame_unref(frame);
        }
    };
    for (size_t i = first; i < packets.size(); ++i) {
        // av_new_packet adds the zeroed padding behind the data that libavcodec's decoders may
        // read into; the plain vector has none.
        av_new_packet(packet, static_cast<int>(packets[i].size()));
        std::memcpy(packet->data, packets[i].data(), packets[i].size());
        // A packet that the decoder refuses gives nothing, as it gives nothing to ffmpeg.
        avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        drain(i);
    }
    // The null packet makes the decoder give up the frames it still holds. They are credited to
    // the last packet, so the totals include them.
    avcodec_send_packet(context, nullptr);
    drain(packets.empty() ? 0 : packets.size() - 1);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

}  // namespace

RestartedDecodes::RestartedDecodes(const std::string& path) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        throw std::runtime_error("restarted decode: libavformat cannot open " + path);
    const int index = avformat_find_stream_info(format, nullptr) >= 0
                          ? av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
                          : -1;
    if (index >= 0) {
        // The parameters are copied because closing the input frees the stream's own, and later
        // decodes still need them.
        parameters_ = avcodec_parameters_alloc();
        avcodec_parameters_copy(parameters_, format->streams[index]->codecpar);
        channels_ = parameters_->ch_layout.nb_channels;
        AVPacket* packet = av_packet_alloc();
        while (packet && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index)
                packets_.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    // A file without an audio stream arrives here with index -1 and no packets, after the input
    // has been closed.
    if (packets_.empty() || channels_ < 1) throw std::runtime_error("restarted decode: no audio in " + path);
    // The samples of each packet, from a decode from the first one.
    std::vector<int64_t> given(packets_.size(), 0);
    decode(*parameters_, packets_, 0,
           [&](const AVFrame& frame, size_t from) { given[from] += frame.nb_samples; });
    // One entry more than there are packets: counts of 0, 1024 and 1024 give starts of 0, 0, 1024
    // and 2048.
    starts_.push_back(0);
    for (const int64_t samples : given) starts_.push_back(starts_.back() + samples);
}

RestartedDecodes::~RestartedDecodes() { avcodec_parameters_free(&parameters_); }

int RestartedDecodes::packet_of(int64_t sample) const {
    // A packet that gave nothing has equal start and end and is passed over: with starts 0, 0,
    // 1024, sample 0 belongs to packet 1. Negative samples and those at or past the total give -1.
    for (size_t i = 0; i + 1 < starts_.size(); ++i) {
        if (sample >= starts_[i] && sample < starts_[i + 1]) return static_cast<int>(i);
    }
    return -1;
}

// The returned reference stays good while further decodes are added, as std::map does not move its
// elements.
const Bytes& RestartedDecodes::decode_from(int packet) {
    auto found = decoded_.find(packet);
    if (found != decoded_.end()) return found->second;
    Bytes samples;
    decode(*parameters_, packets_, size_t(packet), [&](const AVFrame& frame, size_t) {
        for (int i = 0; i < frame.nb_samples; ++i) {
            for (int channel = 0; channel < channels_; ++channel) {
                const int16_t value = to_s16(frame, channel, i);
                // Low byte first whatever the host's byte order: -2 becomes FE FF.
                samples.push_back(static_cast<uint8_t>(value & 0xFF));
                samples.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
            }
        }
    });
    return decoded_.emplace(packet, std::move(samples)).first->second;
}

Bytes RestartedDecodes::from(int packet, int64_t sample, int64_t count) {
    // A sample before the packet's own start cannot come from a decoder started there, so the
    // result is empty, as for a packet out of range.
    if (packet < 0 || size_t(packet) >= packets_.size() || sample < starts_[size_t(packet)]) return {};
    const Bytes& decoded = decode_from(packet);
    const size_t frame_bytes = size_t(channels_) * 2;
    // The first sample of the restarted decode counts as the packet's start. In stereo, with a
    // start of 1024, sample 1034 lies at byte 10 * 4 = 40.
    const size_t begin = size_t(sample - starts_[size_t(packet)]) * frame_bytes;
    if (begin >= decoded.size()) return {};
    const size_t end = std::min(decoded.size(), begin + size_t(count) * frame_bytes);
    return Bytes(decoded.begin() + ptrdiff_t(begin), decoded.begin() + ptrdiff_t(end));
}

}  // namespace trovix::test
