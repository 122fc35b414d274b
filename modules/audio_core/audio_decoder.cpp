/*
 * Turns the bytes a host pushes into blocks of samples that it polls for. take() feeds the
 * splitter; each DECODER_STATUS then pulls frames through the codec's accept, the libavcodec
 * backend and the converter into pending_, and copies whole sample frames from there to the host's
 * block. Input is refused while pending_ holds samples, so the host has to set an output block and
 * alternate pushing with polling. A restart discards the splitter, backend, converter and pending
 * samples, but keeps the requested format and the stream's layout.
 */
#include "modules/audio_core/audio_decoder.h"

#include <algorithm>
#include <cstring>

#include "platform/host/status.h"

namespace trovix::adec {
namespace {

constexpr uint32_t kMaxChannels = 8;
constexpr uint32_t kMaxSampleRate = 768000;
/// The samples of an AAC frame, for silence where nothing tells the length of a frame.
constexpr uint32_t kFallbackSamples = 1024;

// Null data gives an empty record whatever size says.
ByteSpan record_of(const void* data, uint32_t size) {
    return data ? ByteSpan(static_cast<const uint8_t*>(data), size) : ByteSpan();
}

/// Writes the address of a record of ours where the caller asked for it; 1 when there is no record.
uint32_t hand_out(const void* record, void* data, uint32_t size) {
    // What is copied is the pointer, so size is measured against a pointer and not against the
    // record. A null pointer is written out too before the answer 1.
    if (!data || size < sizeof record) return 1;
    std::memcpy(data, &record, sizeof record);
    return record ? 0 : 1;
}

// Rounds to the nearest sample, with a 64-bit product against overflow: 1024 samples from 44100 to
// 48000 Hz become 1115. An unknown rate of 0 returns the count unchanged, which also avoids
// dividing by it.
uint32_t rescaled(uint32_t samples, uint32_t from_rate, uint32_t to_rate) {
    if (from_rate == 0 || from_rate == to_rate) return samples;
    return static_cast<uint32_t>((uint64_t{samples} * to_rate + from_rate / 2) / from_rate);
}

}  // namespace

// splitter_ is made from codec_, so codec_ has to be declared before it in the class.
AudioDecoder::AudioDecoder(std::unique_ptr<AudioCodec> codec)
    : codec_(std::move(codec)), splitter_(codec_->make_splitter()) {}

// Answers how many bytes were consumed; the caller has to offer the rest again. During
// configuration the bytes go to the codec whole, and 0 means that it did not recognise them.
uint32_t AudioDecoder::take(ByteSpan bytes) {
    if (configuring_) return codec_->configure(bytes) ? static_cast<uint32_t>(bytes.size()) : 0;
    if (pending_start_ < pending_.size() || bytes.empty()) return 0;
    const size_t held = splitter_->buffered();
    if (held >= kMaxBufferedBytes) return 0;
    const ByteSpan taken = bytes.first(std::min(bytes.size(), kMaxBufferedBytes - held));
    splitter_->push(taken);
    input_ended_ = false;
    return static_cast<uint32_t>(taken.size());
}

uint32_t AudioDecoder::end_input() {
    splitter_->finish();
    input_ended_ = true;
    // Only a codec whose frames may merely fill the decoder's delay can still have samples inside
    // the backend. The answer 1 tells the host to go on polling.
    const bool holds_back = backend_ && !backend_->is_drained() && !codec_->every_frame_gives_samples();
    return pending_start_ < pending_.size() || splitter_->buffered() > 0 || holds_back ? 1 : 0;
}

uint32_t AudioDecoder::room() const {
    if (pending_start_ < pending_.size()) return 0;
    // The inner minimum keeps the unsigned difference from wrapping when the splitter holds more
    // than the limit.
    return static_cast<uint32_t>(kMaxBufferedBytes - std::min(kMaxBufferedBytes, splitter_->buffered()));
}

uint32_t AudioDecoder::command(uint32_t value, uint32_t code, void* data, uint32_t size) {
    (void)value;  // The option word is the importer's, and asks nothing of our decoders.
    switch (code) {
        case DECODER_RESET: {
            // The codec goes first, because restart makes the new splitter from the codec's state.
            const uint32_t result = codec_->reset(record_of(data, size));
            restart();
            return result;
        }
        case DECODER_RESTART: restart(); return 0;
        case DECODER_INIT_FRAME_PARSER: {
            // This command alone ends the configuration phase; until it comes, take() hands all
            // bytes to the codec. A refused record leaves the output format as it was, but the
            // decoder restarts all the same.
            configuring_ = false;
            AudioOutputRequest request;
            const uint32_t result = codec_->init_frame_parser(record_of(data, size), request);
            if (result == 0) apply(request);
            restart();
            return result;
        }
        case DECODER_SET_OUTPUT: return set_output(data, size);
        case DECODER_SET_OPTIONS: return 0;
        case DECODER_STATUS:
            // Only the failure bit may answer a step that could not be made.
            return without_exceptions<uint32_t>(AUDIO_DECODER_FAILED, [&] { return status(); });
        case DECODER_FRAME_INFO: return frame_info(data, size);
        case AUDIO_DECODER_BEGIN_CONFIGURATION: configuring_ = true; return 0;
        case AUDIO_DECODER_SET_STREAM: return set_stream(data, size);
        default: break;
    }
    AudioOutputRequest request;
    const auto answer = codec_->command(code, data, size, request);
    if (!answer) return BUFSTREAM_NOT_SERVED;
    apply(request);
    if (answer->restart) restart();
    return answer->result;
}

uint32_t AudioDecoder::status() {
    // The field that brought the capacity also reports the bytes written. It is cleared first, so
    // that a step ended by an exception reports none; the capacity itself was saved by set_output.
    if (output_block_) output_block_->size = 0;
    uint32_t written = 0;
    bool failed = false;
    while (output_) {
        const uint32_t frame_bytes = pending_layout_.sample_frame_bytes();
        if (pending_start_ < pending_.size() && frame_bytes > 0) {
            // Rounded down to whole sample frames: 1000 free bytes with 12-byte frames give 996.
            // What does not fit stays in pending_ for the next call.
            const uint32_t room = (output_capacity_ - written) / frame_bytes * frame_bytes;
            const size_t count = std::min<size_t>(room, pending_.size() - pending_start_);
            if (count == 0) break;
            std::memcpy(output_ + written, pending_.data() + pending_start_, count);
            written += static_cast<uint32_t>(count);
            pending_start_ += count;
            if (pending_start_ < pending_.size()) break;  // The output is full.
            continue;
        }
        drop_pending();
        // A frame is decoded only when its samples can begin to be written.
        if (written > 0 && output_capacity_ - written < frame_bytes) break;
        if (!decode_next_frame()) {
            // failed_ stays set until a restart, so a failure met after samples were written,
            // which answers DECODER_OUTPUT_READY, still shows in a later call that writes none.
            failed = failed_;
            break;
        }
    }
    if (output_block_) output_block_->size = written;
    if (written > 0) return DECODER_OUTPUT_READY;
    return failed ? AUDIO_DECODER_FAILED : 0;
}

void AudioDecoder::restart() {
    splitter_ = codec_->make_splitter();
    backend_.reset();
    converter_.reset();
    drop_pending();
    has_frame_info_ = false;
    input_ended_ = false;
    failed_ = false;
}

bool AudioDecoder::decode_next_frame() {
    for (;;) {
        auto frame = splitter_->next();
        // Only after end_input is an empty splitter a reason to fetch what the backend holds back;
        // before that, more bytes may follow.
        if (!frame) return input_ended_ && drain_backend();
        if (!codec_->accept(*frame)) continue;
        if (!frame->decodable) {
            append_silence_for(*frame);
            return true;
        }
        return decode_frame(*frame);
    }
}

bool AudioDecoder::decode_frame(const CodedAudioFrame& frame) {
    BackendSettings settings = codec_->backend_for(frame);
    // Other settings mean a new decoder, and the converter goes with the old one. A priming frame
    // is decoded only here, before the first frame the new decoder gets.
    if (!backend_ || settings != backend_settings_) {
        backend_.reset();
        converter_.reset();
        if (settings.codec != AV_CODEC_ID_NONE) backend_ = std::make_unique<BackendAudioDecoder>(settings);
        backend_settings_ = std::move(settings);
        if (const Bytes* priming = codec_->priming_frame(frame); backend_ && priming)
            backend_->prime(*priming);
    }
    if (!backend_ || !backend_->is_open()) {
        failed_ = true;
        return false;
    }

    decoded_.clear();
    const bool accepted = backend_->decode(frame.bytes, decoded_);
    if (decoded_.empty()) {
        // A rejected frame becomes silence, so that the output keeps its length. One that was
        // accepted without giving samples may just be filling the delay, and silence for it would
        // lengthen the output.
        if (!accepted || codec_->every_frame_gives_samples()) append_silence_for(frame);
        return true;
    }
    return convert_decoded(frame);
}

bool AudioDecoder::convert_decoded(const CodedAudioFrame& frame) {
    const AVFrame& first = *decoded_.front();
    // Unless the host has set a layout, the first decoded frame fixes it for the stream. If that
    // frame is at 44100 Hz, a later one at 48000 Hz is converted to 44100.
    if (stream_channels_ == 0) {
        stream_channels_ = static_cast<uint32_t>(first.ch_layout.nb_channels);
        stream_rate_ = static_cast<uint32_t>(first.sample_rate);
    }
    pending_layout_ = layout_for(static_cast<uint32_t>(first.ch_layout.nb_channels),
                                 static_cast<uint32_t>(first.sample_rate));
    uint32_t samples = 0;
    for (const FramePtr& decoded : decoded_) {
        if (!converter_.convert(*decoded, pending_layout_, pending_)) {
            // Frames converted earlier in this round are dropped too, since the silence stands for
            // the whole coded frame.
            drop_pending();
            append_silence_for(frame);
            return true;
        }
        samples += static_cast<uint32_t>(decoded->nb_samples);
    }
    last_samples_ = rescaled(samples, static_cast<uint32_t>(first.sample_rate), pending_layout_.sample_rate);
    // Samples that the decoder held back leave the record that of the last frame.
    if (frame.bytes.empty()) return true;

    // Without a rate from the frame header, it follows from size and duration: 384 bytes for 1536
    // samples at 48000 Hz make 96000 bits per second.
    frame_info_ =
        audio_frame_info{.sample_rate = static_cast<uint32_t>(first.sample_rate),
                         .bit_rate = frame.bit_rate ? frame.bit_rate
                                                    : static_cast<uint32_t>(uint64_t{frame.bytes.size()} * 8 *
                                                                            first.sample_rate / samples),
                         .channels = static_cast<uint32_t>(first.ch_layout.nb_channels),
                         .samples = samples,
                         .sbr_mode = codec_->sbr_mode(frame, first)};
    has_frame_info_ = true;
    return true;
}

bool AudioDecoder::drain_backend() {
    if (!backend_) return false;
    decoded_.clear();
    backend_->drain(decoded_);
    // The empty frame marks these samples as belonging to no coded frame, so convert_decoded
    // leaves frame_info_ alone.
    return !decoded_.empty() && convert_decoded({});
}

void AudioDecoder::append_silence_for(const CodedAudioFrame& frame) {
    pending_layout_ = layout_for(frame.channels ? frame.channels : 2, frame.sample_rate);
    // With no rate known from either the stream or the frame, silence has no length and none is
    // added.
    if (pending_layout_.sample_rate == 0) return;
    // The length is the frame's own at the output rate, else that of the last decoded output, else
    // the fallback.
    const uint32_t samples = frame.samples
                                 ? rescaled(frame.samples, frame.sample_rate, pending_layout_.sample_rate)
                             : last_samples_ ? last_samples_
                                             : kFallbackSamples;
    append_silence(kind_, size_t{samples} * pending_layout_.channels, pending_);
}

// A channel count requested by the host outranks the stream's, and the stream's outranks the
// frame's. The rate is never requested, only known from the stream or the frame.
OutputLayout AudioDecoder::layout_for(uint32_t frame_channels, uint32_t frame_rate) const {
    const uint32_t stream_channels = stream_channels_ ? stream_channels_ : frame_channels;
    return {.kind = kind_,
            .channels = requested_channels_ ? requested_channels_ : stream_channels,
            .sample_rate = stream_rate_ ? stream_rate_ : frame_rate};
}

void AudioDecoder::apply(const AudioOutputRequest& request) {
    const SampleKind kind = request.format ? sample_kind_of(*request.format).value_or(kind_) : kind_;
    // A request for 0 channels returns to the stream's own count; one above the limit changes
    // nothing, and neither does an unknown format.
    const uint32_t channels =
        request.channels && *request.channels <= kMaxChannels ? *request.channels : requested_channels_;
    if (kind == kind_ && channels == requested_channels_) return;
    kind_ = kind;
    requested_channels_ = channels;
    drop_pending();  // Samples of the format before are of no use to the host any longer.
}

void AudioDecoder::drop_pending() {
    pending_.clear();
    pending_start_ = 0;
}

uint32_t AudioDecoder::set_output(void* data, uint32_t size) {
    // Null detaches the output and succeeds, while a record that is too small detaches it and
    // answers 1. Without an output, status() decodes nothing.
    if (!data || size < sizeof(audio_output_block)) {
        output_block_ = nullptr;
        output_ = nullptr;
        output_capacity_ = 0;
        return data ? 1 : 0;
    }
    // The block is kept by address and written at each status, so it has to outlive its use here.
    output_block_ = static_cast<audio_output_block*>(data);
    output_ = output_block_->buffer;
    output_capacity_ = output_ ? output_block_->size : 0;
    return 0;
}

uint32_t AudioDecoder::set_stream(const void* data, uint32_t size) {
    audio_stream_layout layout;
    if (!data || size < sizeof layout) return 1;
    std::memcpy(&layout, data, sizeof layout);
    if (layout.channels == 0 || layout.channels > kMaxChannels || layout.sample_rate == 0 ||
        layout.sample_rate > kMaxSampleRate) {
        return 1;
    }
    // Pending samples were converted to the old layout and would be misread under the new one.
    // Repeating the same layout keeps them.
    if (layout.channels != stream_channels_ || layout.sample_rate != stream_rate_) drop_pending();
    stream_channels_ = layout.channels;
    stream_rate_ = layout.sample_rate;
    codec_->set_stream(layout);
    return 0;
}

uint32_t AudioDecoder::frame_info(void* data, uint32_t size) const {
    // The host gets the address of frame_info_, which later frames overwrite in place. Until a
    // frame has been decoded after a restart, the answer is 1.
    return hand_out(has_frame_info_ ? &frame_info_ : nullptr, data, size);
}

}  // namespace trovix::adec
