// An audio decoder module as the library uses it: loaded from build/bin, driven through its entry points.
#pragma once

#include <gtest/gtest.h>
#include <trovix/module/audio_decoder.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/media.h"

namespace trovix::test {

/// Owns a decoder bufstream and speaks to it in the contract's terms.
class AudioDecoder {
public:
    explicit AudioDecoder(bufstream* stream) : stream_(stream) {}
    AudioDecoder(AudioDecoder&& other) noexcept : stream_(std::exchange(other.stream_, nullptr)) {}
    AudioDecoder& operator=(AudioDecoder&&) = delete;
    ~AudioDecoder();

    uint32_t command(uint32_t code, uint32_t value = 0, void* data = nullptr, uint32_t size = 0) const {
        return stream_->auxinfo(stream_, value, code, data, size);
    }
    template <class Record>
    uint32_t send(uint32_t code, const Record& record) const {
        return command(code, 0, const_cast<Record*>(&record), sizeof record);
    }
    uint32_t copy(const uint8_t* bytes, size_t count) const {
        return stream_->copy(stream_, const_cast<uint8_t*>(bytes), static_cast<uint32_t>(count));
    }
    uint32_t end_input() const { return stream_->copy(stream_, nullptr, 0); }

    /// The record of the last frame, or none.
    std::optional<audio_frame_info> frame_info() const;

    /// The set-up of the contract: the options, the stream's first header or configuration, the layout that
    /// the host was told (when given), then the frame parser with its record (when given).
    bool set_up(const Bytes& configuration, std::optional<audio_stream_layout> layout = std::nullopt,
                const Bytes& record = {}) const;

    /// Offers bytes and collects what comes out, as the library does for each coded frame: an output of
    /// `output_bytes` before every push, then the status, until the bytes are taken and nothing more comes.
    Bytes decode(const uint8_t* bytes, size_t count, size_t output_bytes = 1 << 20) const;
    Bytes decode(const Bytes& bytes) const { return decode(bytes.data(), bytes.size()); }
    /// The end of the input, and what it lets out.
    Bytes drain() const;

private:
    bufstream* stream_;
};

/// dlopen of qv_<base>.so in the folder where the build puts the library and its modules.
class AudioModule {
public:
    /// `create` is the module's creation entry, `getter` its version getter.
    AudioModule(const std::string& base, const char* create, const char* getter);
    AudioModule(const AudioModule&) = delete;
    AudioModule& operator=(const AudioModule&) = delete;
    ~AudioModule();

    AudioDecoder create() const;
    /// The version text that the module's query answers.
    std::string version() const;

private:
    void* handle_;
    create_decoder_fn create_ = nullptr;
    api_ext_getter_fn getter_ = nullptr;
};

/// The modules, by the codec families that they decode.
struct ModuleName {
    const char* base;
    const char* create;
    const char* getter;
};
inline constexpr ModuleName kMpaModule{"mpa_adec", "createDecoderMpegAudio", "MPEGin_Audio_GetAPIExt"};
inline constexpr ModuleName kAacModule{"aac_adec", "createDecoderAAC", "AACin_Audio_GetAPIExt"};
inline constexpr ModuleName kDdModule{"dd_adec", "open_DDin_Audio_stream", "DDin_Audio_GetAPIExt"};
inline constexpr ModuleName kDdpModule{"ddp_adec", "createDecoderDDP", "DDPin_Audio_GetAPIExt"};
inline constexpr ModuleName kAmrModule{"amr_adec", "open_AMRin_Audio_stream", "AMRin_Audio_GetAPIExt"};
inline constexpr ModuleName kWmaModule{"wma_adec", "open_WMAin_Audio_stream_ex", "WMAin_Audio_GetAPIExt"};

inline AudioModule load(const ModuleName& name) { return AudioModule(name.base, name.create, name.getter); }

/// The format block that the library hands over from the first frame of a stream: its first 84 bytes.
inline Bytes first_header(const std::vector<Bytes>& frames) {
    const Bytes& first = frames.front();
    return Bytes(first.begin(), first.begin() + std::min<ptrdiff_t>(84, ssize(first)));
}

/// The audio packets of a file as libavformat's demuxer gives them, with the stream's parameters.
struct DemuxedAudio {
    std::vector<Bytes> packets;
    uint32_t codec_tag = 0;
    uint32_t channels = 0;
    uint32_t sample_rate = 0;
    uint32_t block_align = 0;
    uint32_t bits_per_coded_sample = 0;
    int64_t bit_rate = 0;
    Bytes extradata;
};
DemuxedAudio demux_audio(const std::string& path);

/// The DECODER_RESET record that configures the WMA decoder for a stream.
audio_wma_format wma_format_of(const DemuxedAudio& stream);

/// Whether frames decoded one at a time are what ffmpeg decodes, where ffmpeg drops the frames that it cannot
/// decode: each frame is either the next samples of `reference` or silence that ffmpeg lacks. Counts the
/// frames of such silence.
testing::AssertionResult matches_with_silence(const std::vector<Bytes>& frames, const Bytes& reference,
                                              size_t* silent_frames = nullptr);

/// The largest difference between two streams of 16-bit samples of one size.
int largest_difference(const Bytes& a, const Bytes& b);

/// Bytes of one sample of every channel in 16 bits.
inline size_t s16_frame_bytes(uint32_t channels) { return size_t{channels} * 2; }

}  // namespace trovix::test
