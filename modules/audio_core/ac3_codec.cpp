// AC-3 (ATSC A/52) and E-AC-3 (its Annex E).
#include <algorithm>

#include "modules/audio_core/audio_codec.h"
#include "modules/audio_core/frame_probes.h"
#include "parsers/ac3/ac3_header.h"

namespace trovix::adec {
namespace {

// A request for more channels than this is dropped in set_settings; the limit also keeps the count
// within the uint8_t of channels_.
constexpr uint32_t kMaxChannels = 8;

/// The sizes of the three settings records tell them apart.
bool is_settings_size(uint32_t size) {
    return size == sizeof(dd_decoder_settings) || size == sizeof(ddp_older_decoder_settings) ||
           size == sizeof(ddp_decoder_settings);
}

class Ac3Codec final : public AudioCodec {
public:
    explicit Ac3Codec(bool extensions) : extensions_(extensions) {}

    // The header may lie anywhere in the bytes, so each offset is tried until one parses; empty
    // input answers false. Nothing of the header is kept, since accept chooses the decoder from
    // the frames themselves.
    bool configure(ByteSpan bytes) override {
        SPL_AC3::AC3Hdr header;
        for (size_t at = 0; at < bytes.size(); ++at) {
            if (header.Parse(bytes.subspan(at))) return true;
        }
        return false;
    }

    // Other codes give no answer, which AudioDecoder::command turns into BUFSTREAM_NOT_SERVED.
    std::optional<CodecAnswer> command(uint32_t code, void* data, uint32_t size,
                                       AudioOutputRequest& request) override {
        if (code == DECODER_GET_SETTINGS) return CodecAnswer{.result = get_settings(data, size)};
        if (code == DECODER_SET_SETTINGS) return CodecAnswer{.result = set_settings(data, size, request)};
        return std::nullopt;
    }

    std::unique_ptr<FrameSplitter> make_splitter() override {
        return std::make_unique<SyncedFrameSplitter>(make_ac3_probe(), extensions_);
    }

    bool accept(CodedAudioFrame& frame) override {
        const bool eac3 = is_eac3_frame(frame.bytes);
        if (!extensions_ && eac3) {
            // Without its extensions the decoder keeps the AC-3 frames of a stream that has both.
            SPL_AC3::AC3Hdr header;
            // A dependent substream only adds to the frame before it and has no time of its own,
            // so it is passed over without output. Any other E-AC-3 frame is marked instead, and
            // silence takes its place in the timeline.
            if (header.Parse(frame.bytes) && header.IsDependentSubstream()) return false;
            frame.decodable = false;
        }
        // Swaps each pair of bytes in place, so that a sync word stored as 77 0B becomes 0B 77.
        // The last byte of an odd length stays where it is.
        if (is_byte_swapped_ac3(frame.bytes)) {
            for (size_t at = 0; at + 1 < frame.bytes.size(); at += 2)
                std::swap(frame.bytes[at], frame.bytes[at + 1]);
        }
        // The stream's first frame chooses, as it does for FFmpeg's tools; the decoders read both.
        if (codec_ == AV_CODEC_ID_NONE) codec_ = eac3 && extensions_ ? AV_CODEC_ID_EAC3 : AV_CODEC_ID_AC3;
        return true;
    }

    // The answer is the same for each frame once codec_ is set, so one backend serves the stream
    // until a restart.
    BackendSettings backend_for(const CodedAudioFrame&) const override { return {.codec = codec_}; }

private:
    uint32_t get_settings(void* data, uint32_t size) const {
        if (!data || !is_settings_size(size)) return 1;
        auto* record = static_cast<uint8_t*>(data);
        std::fill(record, record + size, 0);
        // The mode is written at the offset of dd_decoder_settings whatever the size, which relies
        // on the three records sharing that offset. Only the channel count has a place of its own
        // in ddp_decoder_settings.
        record[offsetof(dd_decoder_settings, output_mode)] = output_mode_;
        if (size == sizeof(ddp_decoder_settings)) {
            record[offsetof(ddp_decoder_settings, channels)] = channels_;
        } else {
            record[offsetof(dd_decoder_settings, keep_stream_channels)] = channels_ == 0;
            record[offsetof(dd_decoder_settings, channels)] = channels_;
        }
        return 0;
    }

    uint32_t set_settings(const void* data, uint32_t size, AudioOutputRequest& request) {
        if (!data || !is_settings_size(size)) return 1;
        const ByteSpan record(static_cast<const uint8_t*>(data), size);
        request = dd_output_request(record);
        // The mode is remembered only when it yielded a format, so get_settings does not report
        // one that was not applied.
        if (request.format) output_mode_ = record[offsetof(dd_decoder_settings, output_mode)];
        // With 6 channels in force, a request for 10 is cleared: channels_ stays 6, the caller
        // sees no channel request, and the result is still 0.
        if (request.channels && *request.channels > kMaxChannels) request.channels.reset();
        channels_ = static_cast<uint8_t>(request.channels.value_or(channels_));
        return 0;
    }

    bool extensions_;
    // Chosen once by accept and kept over restarts, so a later frame of the other kind does not
    // change the decoder.
    AVCodecID codec_ = AV_CODEC_ID_NONE;
    uint8_t output_mode_ = DD_OUTPUT_DEFAULT;
    uint8_t channels_ = 0;  ///< 0: those of the stream.
};

}  // namespace

std::unique_ptr<AudioCodec> make_ac3_codec(bool extensions) { return std::make_unique<Ac3Codec>(extensions); }

}  // namespace trovix::adec
