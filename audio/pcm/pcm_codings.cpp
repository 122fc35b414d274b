#include "audio/pcm/pcm_codings.h"

#include <array>
#include <cstring>

namespace trovix {
namespace {

constexpr std::array<uint8_t, 256> kReversedBits = [] {
    std::array<uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned reversed = 0;
        for (unsigned bit = 0; bit < 8; ++bit) reversed |= ((i >> bit) & 1u) << (7 - bit);
        table[i] = static_cast<uint8_t>(reversed);
    }
    return table;
}();

/// ITU-T G.711 expansions to 16-bit linear samples.
constexpr int16_t alaw_to_linear(uint8_t code) {
    const unsigned a = code ^ 0x55u;
    int value = static_cast<int>((a & 0x0F) << 4);
    const unsigned segment = (a & 0x70) >> 4;
    if (segment == 0) {
        value += 8;
    } else if (segment == 1) {
        value += 0x108;
    } else {
        value = (value + 0x108) << (segment - 1);
    }
    return static_cast<int16_t>((a & 0x80) ? value : -value);
}

constexpr int16_t mulaw_to_linear(uint8_t code) {
    // The negative zero is given as -1, so that it stays apart from the positive one.
    if (code == 0x7F) return -1;
    const unsigned u = ~code & 0xFFu;
    const int value = static_cast<int>((((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4));
    return static_cast<int16_t>((u & 0x80) ? 0x84 - value : value - 0x84);
}

template <int16_t (*Expand)(uint8_t)>
constexpr std::array<int16_t, 256> kExpansion = [] {
    std::array<int16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) table[i] = Expand(static_cast<uint8_t>(i));
    return table;
}();

void put16(uint8_t* out, int16_t value) {
    const auto bits = static_cast<uint16_t>(value);
    out[0] = static_cast<uint8_t>(bits & 0xFF);
    out[1] = static_cast<uint8_t>(bits >> 8);
}

/// Big-endian samples of `Bytes` bytes, written low byte first.
template <unsigned Bytes>
void reverse_samples(const uint8_t* coded, uint8_t* out, uint32_t channels) {
    for (uint32_t c = 0; c < channels; ++c, coded += Bytes, out += Bytes) {
        for (unsigned i = 0; i < Bytes; ++i) out[i] = coded[Bytes - 1 - i];
    }
}

template <unsigned Bytes>
void copy_samples(const uint8_t* coded, uint8_t* out, uint32_t channels) {
    std::memcpy(out, coded, size_t{Bytes} * channels);
}

void flip_samples(const uint8_t* coded, uint8_t* out, uint32_t channels) {
    for (uint32_t c = 0; c < channels; ++c) out[c] = static_cast<uint8_t>(coded[c] + 128);
}

template <const std::array<int16_t, 256>& Table>
void expand_samples(const uint8_t* coded, uint8_t* out, uint32_t channels) {
    for (uint32_t c = 0; c < channels; ++c) put16(out + 2 * c, Table[coded[c]]);
}

/// DVD LPCM of 20 and 24 bits: a pair of sample frames holds the upper 16 bits of every channel of the
/// first, then of the second, then the low parts of the first and of the second. A 4-bit low part of 20
/// bits goes to the upper half of output byte 0, so that the output is the sample left-justified in 24 bits.
template <unsigned LowBits>
void dvd_pair(const uint8_t* coded, uint8_t* out, uint32_t channels) {
    const uint32_t samples = 2 * channels;
    const uint8_t* low = coded + 2 * samples;
    for (uint32_t s = 0; s < samples; ++s) {
        uint8_t* sample = out + 3 * s;
        sample[2] = coded[2 * s];
        sample[1] = coded[2 * s + 1];
        if constexpr (LowBits == 8) {
            sample[0] = low[s];
        } else {
            sample[0] = static_cast<uint8_t>((s % 2 == 0 ? low[s / 2] : low[s / 2] << 4) & 0xF0);
        }
    }
}

/// HDMV LPCM: big-endian samples over an even number of coded channels; an odd channel count's last coded
/// channel carries nothing.
template <unsigned Bytes>
void hdmv_samples(const uint8_t* coded, uint8_t* out, uint32_t channels) {
    reverse_samples<Bytes>(coded, out, channels);
}

/// SMPTE 302M: per channel pair, two sample fields of 16, 20 or 24 bits, each followed by 4 AES3 bits
/// (validity, user, channel status, frame), least significant bit first.
template <unsigned Bits>
void aes3_pairs(const uint8_t* coded, uint8_t* out, uint32_t channels) {
    constexpr unsigned kUnitBytes = (2 * (Bits + 4)) / 8;
    for (uint32_t pair = 0; pair < channels / 2; ++pair, coded += kUnitBytes) {
        uint64_t unit = 0;
        for (unsigned i = 0; i < kUnitBytes; ++i) unit = unit << 8 | coded[i];
        const auto a = static_cast<uint32_t>(unit >> (Bits + 8));  // The first sample field.
        const auto b = static_cast<uint32_t>(unit & ((uint64_t{1} << (Bits + 8)) - 1));
        const auto rev = [](uint32_t byte) { return kReversedBits[byte & 0xFF]; };
        if constexpr (Bits == 16) {
            *out++ = rev(a >> 8);
            *out++ = rev(a);
            *out++ = rev(b >> 12);
            *out++ = rev(b >> 4);
        } else {
            *out++ = rev((a >> 16) & (Bits == 20 ? 0x0F : 0xFF));
            *out++ = rev(a >> 8);
            *out++ = rev(a);
            *out++ = rev((b >> 20) & (Bits == 20 ? 0x0F : 0xFF));
            *out++ = rev(b >> 12);
            *out++ = rev(b >> 4);
        }
    }
}

// Indexed by PcmCodingId.
constexpr PcmCoding kCodings[] = {
    {"DVD LPCM 16 bit", 1, 2, 1, 2, false, reverse_samples<2>},
    {"DVD LPCM 20 bit", 2, 5, 1, 3, false, dvd_pair<4>},
    {"DVD LPCM 24 bit", 2, 6, 1, 3, false, dvd_pair<8>},
    {"HDMV LPCM 16 bit", 1, 2, 1, 2, true, hdmv_samples<2>},
    {"HDMV LPCM 24 bit", 1, 3, 1, 3, true, hdmv_samples<3>},
    {"AES3 16 bit", 1, 5, 2, 2, false, aes3_pairs<16>},
    {"AES3 20 bit", 1, 6, 2, 3, false, aes3_pairs<20>},
    {"AES3 24 bit", 1, 7, 2, 3, false, aes3_pairs<24>},
    {"PCM 8 bit", 1, 1, 1, 1, false, copy_samples<1>},
    {"PCM 16 bit", 1, 2, 1, 2, false, copy_samples<2>},
    {"PCM 24 bit", 1, 3, 1, 3, false, copy_samples<3>},
    {"PCM 32 bit", 1, 4, 1, 4, false, copy_samples<4>},
    {"PCM 64 bit", 1, 8, 1, 8, false, copy_samples<8>},
    {"unsigned PCM 8 bit", 1, 1, 1, 1, false, flip_samples},
    {"big-endian PCM 16 bit", 1, 2, 1, 2, false, reverse_samples<2>},
    {"big-endian PCM 24 bit", 1, 3, 1, 3, false, reverse_samples<3>},
    {"big-endian PCM 32 bit", 1, 4, 1, 4, false, reverse_samples<4>},
    {"big-endian PCM 64 bit", 1, 8, 1, 8, false, reverse_samples<8>},
    {"A-law", 1, 1, 1, 2, false, expand_samples<kExpansion<alaw_to_linear>>},
    {"mu-law", 1, 1, 1, 2, false, expand_samples<kExpansion<mulaw_to_linear>>},
};
static_assert(std::size(kCodings) == static_cast<size_t>(PcmCodingId::mulaw) + 1);

}  // namespace

const PcmCoding& pcm_coding(PcmCodingId id) { return kCodings[static_cast<size_t>(id)]; }

PcmLayout PcmLayout::of(const PcmCoding& coding, uint32_t channels) {
    const uint32_t coded_channels = coding.pads_odd_channels ? (channels + 1) & ~1u : channels;
    return PcmLayout{.coding = &coding,
                     .channels = channels,
                     .coded_group_bytes = coded_channels * coding.bytes_numerator / coding.bytes_denominator,
                     .out_frame_bytes = channels * coding.out_bytes};
}

size_t convert_pcm_groups(const PcmLayout& layout, const uint8_t* coded, size_t coded_bytes, uint8_t* out) {
    if (layout.coded_group_bytes == 0) return 0;
    const size_t groups = coded_bytes / layout.coded_group_bytes;
    const uint32_t out_group = layout.out_group_bytes();
    for (size_t g = 0; g < groups; ++g) {
        layout.coding->convert(coded + g * layout.coded_group_bytes, out + g * out_group, layout.channels);
    }
    if (!layout.order.empty()) {
        const uint32_t sample_bytes = layout.coding->out_bytes;
        uint8_t frame[64];
        for (size_t f = 0; f < groups * layout.coding->group_samples; ++f) {
            uint8_t* at = out + f * layout.out_frame_bytes;
            std::memcpy(frame, at, layout.out_frame_bytes);
            for (uint32_t c = 0; c < layout.channels; ++c) {
                std::memcpy(at + c * sample_bytes, frame + layout.order[c] * sample_bytes, sample_bytes);
            }
        }
    }
    return groups;
}

uint8_t reversed_bits(uint8_t byte) { return kReversedBits[byte]; }

}  // namespace trovix
