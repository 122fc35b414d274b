#include "audio/pcm/packet_pcm_header.h"

namespace trovix {
namespace {

/// HDMV LPCM's channel assignment for 3/2 channels with LFE, and for one channel.
constexpr uint32_t kHdmvSurroundLfe = 9;

/// DVD-Video LPCM: emphasis, mute and frame number, then quantisation, frequency and channels, then the
/// dynamic range.
const char* read_dvd_lpcm(ByteSpan audio, PacketPcmFormat& format) {
    // DVD-Video LPCM is sampled at 48 or 96 kHz.
    static constexpr uint32_t kRates[] = {48000, 96000};
    static constexpr PcmCodingId kCodings[] = {PcmCodingId::dvd16, PcmCodingId::dvd20, PcmCodingId::dvd24};
    const uint32_t quantisation = audio[1] >> 6;
    const uint32_t frequency = (audio[1] >> 4) & 3;
    if (quantisation == 3) return "Invalid PCM quantization";
    if (frequency > 1) return "Invalid PCM frequency";
    format = PacketPcmFormat{.coding = kCodings[quantisation],
                             .channels = (audio[1] & 7) + 1u,
                             .sample_rate = kRates[frequency],
                             .bits = 16 + 4 * quantisation};
    return nullptr;
}

/// HDMV LPCM: the payload size, then the channel assignment and the frequency, then the sample size.
const char* read_hdmv_lpcm(ByteSpan header, PacketPcmFormat& format) {
    static constexpr uint32_t kChannels[16] = {0, 1, 0, 2, 3, 3, 4, 4, 5, 6, 7, 8, 0, 0, 0, 0};
    const uint32_t assignment = header[2] >> 4;
    const uint32_t frequency = header[2] & 15;
    const uint32_t rate = frequency == 1 ? 48000 : frequency == 4 ? 96000 : frequency == 5 ? 192000 : 0;
    const uint32_t depth = header[3] >> 6;
    if (depth == 0) return "Unsupported HDMV LPCM quantization";
    if (kChannels[assignment] == 0) return "Unsupported HDMV LPCM number of channels";
    if (rate == 0) return "Unsupported HDMV LPCM sampling rate";
    format = PacketPcmFormat{.coding = depth == 1 ? PcmCodingId::hdmv16 : PcmCodingId::hdmv24,
                             .channels = kChannels[assignment],
                             .sample_rate = rate,
                             .bits = depth == 1   ? 16u
                                     : depth == 2 ? 20u
                                                  : 24u,
                             .assignment = assignment};
    // 3/2 with LFE is coded L R C Ls Rs LFE; the LFE goes fourth, as in every other 5.1 of this library.
    if (assignment == kHdmvSurroundLfe) format.order = {0, 1, 2, 5, 3, 4};
    return nullptr;
}

/// SMPTE 302M 5.2: the payload size, the channels, the channel identification, the sample size.
const char* read_aes3_302m(ByteSpan header, PacketPcmFormat& format) {
    static constexpr PcmCodingId kCodings[] = {PcmCodingId::aes3_16, PcmCodingId::aes3_20,
                                               PcmCodingId::aes3_24};
    const uint32_t depth = (header[3] >> 4) & 3;
    if (depth == 3) return "Unsupported AES3 quantization";
    format = PacketPcmFormat{.coding = kCodings[depth],
                             .channels = 2 * ((header[2] >> 6) + 1u),
                             .sample_rate = 48000,
                             .bits = 16 + 4 * depth};
    return nullptr;
}

}  // namespace

size_t packet_pcm_header_bytes(PacketPcmKind kind) { return kind == PacketPcmKind::dvd_lpcm ? 3 : 4; }

const char* read_packet_pcm_header(PacketPcmKind kind, ByteSpan header, PacketPcmFormat& format) {
    if (header.size() < packet_pcm_header_bytes(kind)) return "The audio header is cut short";
    switch (kind) {
        case PacketPcmKind::dvd_lpcm: return read_dvd_lpcm(header, format);
        case PacketPcmKind::hdmv_lpcm: return read_hdmv_lpcm(header, format);
        case PacketPcmKind::aes3_302m: return read_aes3_302m(header, format);
    }
    return "Unsupported AES3 type";
}

}  // namespace trovix
