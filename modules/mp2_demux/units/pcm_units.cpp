/*
 * Makes one unit of each PES payload of PCM audio, with the audio header put before the samples.
 * The header comes from the packet's private header and is kept until the unit is finished, when
 * the format read from it turns the byte count into samples. Formats are described in groups, the
 * smallest run of bytes that holds whole samples of all channels. For DVD LPCM the start of a unit
 * also corrects the time stamp and marks the bytes that belong to the packet before.
 */
#include "modules/mp2_demux/units/pcm_units.h"

namespace trovix::mp2 {
namespace {

// The audio header is the end of this private header, from byte 4 on; the access unit pointer
// stands at bytes 2 and 3.
constexpr size_t kDvdPrivateHeaderSize = 7;
constexpr size_t kDvdAudioHeaderSize = 3;
constexpr size_t kPcmHeaderSize = 4;

/// The DVD-Video specification's LPCM header: quantisation, frequency and channels in its second byte.
std::optional<PcmFormat> dvd_lpcm_format(ByteSpan audio) {
    static constexpr uint32_t kFrequencies[] = {48000, 96000, 44100, 32000};
    const uint32_t quantisation = audio[1] >> 6;
    if (quantisation == 3) return {};
    const uint16_t channels = static_cast<uint16_t>((audio[1] & 7) + 1);
    const bool is_16_bits = quantisation == 0;
    // 20- and 24-bit samples come in pairs: the high 16 bits of both, then the low bits of both.
    return PcmFormat{.sample_rate = kFrequencies[audio[1] >> 4 & 3],
                     .channels = channels,
                     .bits = static_cast<uint16_t>(16 + 4 * quantisation),
                     .group_bytes = channels * (is_16_bits          ? 2u
                                                : quantisation == 1 ? 5u
                                                                    : 6u),
                     .group_samples = is_16_bits ? 1u : 2u};
}

/// The Blu-ray LPCM header: payload size, channel layout, frequency and sample size.
std::optional<PcmFormat> hdmv_lpcm_format(ByteSpan header) {
    // A 0 marks a reserved layout, which is refused below.
    static constexpr uint16_t kChannels[16] = {0, 1, 0, 2, 3, 3, 4, 4, 5, 6, 7, 8, 0, 0, 0, 0};
    const uint16_t channels = kChannels[header[2] >> 4];
    const uint32_t frequency = header[2] & 15;
    const uint32_t bits = header[3] >> 6;
    const uint32_t rate = frequency == 1 ? 48000 : frequency == 4 ? 96000 : frequency == 5 ? 192000 : 0;
    if (channels == 0 || rate == 0 || bits == 0) return {};
    // An odd number of channels is stored with one more as filling: three channels of 24 bits take
    // 4 * 3 = 12 bytes a sample, though `channels` still says 3.
    const uint32_t coded_channels = (channels + 1u) & ~1u;
    // Size codes 2 and 3 both give 24 bits, as both take three bytes a sample.
    return PcmFormat{.sample_rate = rate,
                     .channels = channels,
                     .bits = static_cast<uint16_t>(bits == 1 ? 16 : 24),
                     .group_bytes = coded_channels * (bits == 1 ? 2u : 3u),
                     .group_samples = 1};
}

/// SMPTE 302M 5.2: the AES3 header; each pair of channels takes 5, 6 or 7 bytes a sample.
std::optional<PcmFormat> aes3_format(ByteSpan header) {
    const uint16_t channels = static_cast<uint16_t>(2 * ((header[2] >> 6) + 1));
    const uint32_t bits_code = header[3] >> 4 & 3;
    if (bits_code == 3) return {};
    // Each sample carries four more bits, so a pair at 16 bits takes 2 * 20 bits, 5 bytes. Four
    // channels at 20 bits make a group of 2 * 6 = 12 bytes.
    return PcmFormat{.sample_rate = 48000,
                     .channels = channels,
                     .bits = static_cast<uint16_t>(16 + 4 * bits_code),
                     .group_bytes = channels / 2u * (5 + bits_code),
                     .group_samples = 1,
                     .big_endian = false};
}

class PcmFramer final : public UnitFramer {
public:
    PcmFramer(Codec codec, bool is_elementary) : codec_(codec), marks_(is_elementary) {}

    void add(const Packet& packet, std::vector<AccessUnit>& units) override {
        if (packet.starts) {
            // Must come before `start_unit`, which overwrites the private header that the finished
            // unit's format is read from.
            finish(units);
            start_unit(packet);
        } else if (unit_) {
            unit_->bytes.insert(unit_->bytes.end(), packet.payload.begin(), packet.payload.end());
        }
    }

    void finish(std::vector<AccessUnit>& units) override {
        if (!unit_) return;
        const std::optional<PcmFormat> format = read_pcm_format(codec_, private_header_);
        if (format && format->group_bytes > 0) {
            // Neither the header nor the bytes that complete the packet before count. With 1211
            // bytes, 3 of header and 4 extra, 1204 remain: 100 whole groups of 12 bytes, or 200
            // samples per channel at 24 bits stereo. An incomplete group at the end is not
            // counted.
            const size_t samples_bytes = unit_->bytes.size() - unit_->header.size() - unit_->extra;
            unit_->facts.samples =
                static_cast<uint32_t>(samples_bytes / format->group_bytes * format->group_samples);
            unit_->facts.sample_rate = format->sample_rate;
        }
        units.push_back(std::move(*unit_));
        unit_.reset();
    }

    void reset(uint32_t) override { unit_.reset(); }

private:
    void start_unit(const Packet& packet) {
        // Copied first, because `header` is a view into this member.
        private_header_.assign(packet.private_header.begin(), packet.private_header.end());
        const ByteSpan header = pcm_audio_header(codec_, private_header_);
        marks_.clear();
        marks_.add(packet, 0, 0);
        const ChunkMarks::Place place = marks_.place(0, true);
        unit_ = AccessUnit{.header = Bytes(header.begin(), header.end()),
                           .packet_position = place.packet_position,
                           .byte_position = place.byte_position,
                           .pts = place.pts,
                           .dts = place.dts,
                           .facts = {.key = true}};
        unit_->bytes = unit_->header;
        unit_->bytes.insert(unit_->bytes.end(), packet.payload.begin(), packet.payload.end());
        if (codec_ == Codec::dvd_lpcm) place_dvd_samples(packet);
    }

    /// The first access unit pointer (counted from its own last byte) shows where the samples of the time
    /// stamp begin; what stands before them in a group of its own completes the packet before.
    void place_dvd_samples(const Packet& packet) {
        const std::optional<PcmFormat> format = read_pcm_format(codec_, private_header_);
        if (!format || private_header_.size() < kDvdPrivateHeaderSize) return;
        const uint32_t pointer = big_endian<2>(private_header_, 2);
        // The pointer counts from the last byte of itself, so 1 leads to the audio header and 4 to
        // the first payload byte. Smaller values count as the start of the payload.
        const uint32_t first_frame =
            pointer >= 1 + kDvdAudioHeaderSize ? pointer - 1 - kDvdAudioHeaderSize : 0;
        // A pointer beyond this payload changes nothing. The check also keeps `extra` below the
        // payload size, on which the subtraction in `finish` relies.
        if (first_frame >= packet.payload.size()) return;
        // In 16-bit stereo, pointer 406 gives `first_frame` 402: 2 extra bytes, then 100 groups.
        // The time stamp belongs to the sample behind them and goes back by 100 samples to fit the
        // start of the unit.
        unit_->extra = first_frame % format->group_bytes;
        const uint32_t groups_before = first_frame / format->group_bytes;
        if (unit_->pts >= 0) {
            unit_->pts -= static_cast<int64_t>(groups_before) * format->group_samples * kTicksPerSecond /
                          format->sample_rate;
        }
    }

    Codec codec_;
    ChunkMarks marks_;
    Bytes private_header_;
    std::optional<AccessUnit> unit_;
};

}  // namespace

std::optional<PcmFormat> read_pcm_format(Codec codec, ByteSpan header) {
    // A shorter DVD header would come back from `pcm_audio_header` as its first bytes, which could
    // then pass for an audio header.
    if (codec == Codec::dvd_lpcm && header.size() < kDvdPrivateHeaderSize) return {};
    return read_pcm_audio_header(codec, pcm_audio_header(codec, header));
}

// Takes the audio header alone, such as `AccessUnit::header` holds, whereas `read_pcm_format`
// takes the whole private header.
std::optional<PcmFormat> read_pcm_audio_header(Codec codec, ByteSpan audio_header) {
    if (codec == Codec::dvd_lpcm && audio_header.size() >= kDvdAudioHeaderSize)
        return dvd_lpcm_format(audio_header);
    if (codec == Codec::hdmv_lpcm && audio_header.size() >= kPcmHeaderSize)
        return hdmv_lpcm_format(audio_header);
    if (codec == Codec::aes3 && audio_header.size() >= kPcmHeaderSize) return aes3_format(audio_header);
    return {};
}

// The result is a view into `header` and lives no longer than its bytes.
ByteSpan pcm_audio_header(Codec codec, ByteSpan header) {
    if (codec == Codec::dvd_lpcm && header.size() >= kDvdPrivateHeaderSize)
        return header.subspan(kDvdPrivateHeaderSize - kDvdAudioHeaderSize);
    return header.first(std::min(header.size(), kPcmHeaderSize));
}

std::unique_ptr<UnitFramer> make_pcm_framer(Codec codec, bool is_elementary) {
    if (!is_pcm(codec)) return nullptr;
    return std::make_unique<PcmFramer>(codec, is_elementary);
}

}  // namespace trovix::mp2
