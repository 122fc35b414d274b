#include "audio/pcm/pcm_codings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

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

/// Microsoft ADPCM: the predictor coefficients by predictor index and the step adaptation by code, in the
/// units of 1/256.
constexpr int32_t kMsCoefficients[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                           {240, 0}, {460, -208}, {392, -232}};
constexpr int32_t kMsAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                       768, 614, 512, 409, 307, 230, 230, 230};
constexpr uint32_t kMsHeaderBytes = 7;  ///< Per channel.

int16_t read_i16(const uint8_t* bytes) { return static_cast<int16_t>(bytes[0] | bytes[1] << 8); }

uint32_t ms_adpcm_samples(size_t block_bytes, uint32_t channels) {
    if (channels == 0 || block_bytes < size_t{kMsHeaderBytes} * channels) return 0;
    return static_cast<uint32_t>(2 + 2 * (block_bytes - size_t{kMsHeaderBytes} * channels) / channels);
}

struct MsChannel {
    int32_t coefficient1 = 0, coefficient2 = 0, delta = 0, sample1 = 0, sample2 = 0;

    int16_t expand(unsigned code) {
        const int32_t prediction = (sample1 * coefficient1 + sample2 * coefficient2) / 256;
        const int32_t value =
            std::clamp(prediction + delta * (code >= 8 ? int32_t(code) - 16 : int32_t(code)), -32768, 32767);
        sample2 = sample1;
        sample1 = value;
        // The step grows by at most 768/256 a code: a run of large codes in damaged data keeps it where the
        // next product still fits.
        delta = std::clamp(kMsAdaptation[code] * delta / 256, 16, INT32_MAX / 768);
        return static_cast<int16_t>(value);
    }
};

/// A block's header holds a predictor index, the delta and two samples of each channel; its codes follow,
/// high nibble first, alternating between the channels of a stereo block.
bool decode_ms_adpcm(const uint8_t* coded, size_t block_bytes, uint8_t* out, uint32_t channels) {
    const uint32_t frames = ms_adpcm_samples(block_bytes, channels);
    if (frames == 0) return false;
    std::vector<MsChannel> state(channels);
    for (uint32_t c = 0; c < channels; ++c) {
        const uint8_t predictor = coded[c];
        if (predictor >= std::size(kMsCoefficients)) return false;
        state[c].coefficient1 = kMsCoefficients[predictor][0];
        state[c].coefficient2 = kMsCoefficients[predictor][1];
        state[c].delta = read_i16(coded + channels + 2 * c);
        state[c].sample1 = read_i16(coded + 3 * channels + 2 * c);
        state[c].sample2 = read_i16(coded + 5 * channels + 2 * c);
    }
    uint8_t* at = out;
    for (uint32_t c = 0; c < channels; ++c, at += 2) put16(at, static_cast<int16_t>(state[c].sample2));
    for (uint32_t c = 0; c < channels; ++c, at += 2) put16(at, static_cast<int16_t>(state[c].sample1));
    const uint8_t* codes = coded + size_t{kMsHeaderBytes} * channels;
    const size_t code_bytes = block_bytes - size_t{kMsHeaderBytes} * channels;
    // More than two channels alternate between the first two channels' states, as their codes do.
    const uint32_t second = channels == 2 ? 1 : 0;
    uint8_t* const end = out + size_t{frames} * channels * 2;
    for (size_t i = 0; i < code_bytes && end - at >= 4; ++i, at += 4) {
        put16(at, state[0].expand(codes[i] >> 4));
        put16(at + 2, state[second].expand(codes[i] & 0x0F));
    }
    // A block of more than two channels is not laid out as whole frames of codes: the frames that the count
    // promises beyond the codes are silent.
    std::fill(at, end, uint8_t{0});
    return true;
}

/// IMA ADPCM (IMA Digital Audio Focus and Technical Working Groups, Recommended Practices, 1992).
constexpr int32_t kImaSteps[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int32_t kImaIndexSteps[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr uint32_t kImaHeaderBytes = 4;  ///< Per channel.
constexpr uint32_t kImaGroupBytes = 4;   ///< Per channel: 8 codes.

uint32_t ima_adpcm_samples(size_t block_bytes, uint32_t channels) {
    if (channels == 0 || block_bytes < size_t{kImaHeaderBytes} * channels) return 0;
    const size_t groups =
        (block_bytes - size_t{kImaHeaderBytes} * channels) / (size_t{kImaGroupBytes} * channels);
    return static_cast<uint32_t>(1 + 8 * groups);
}

struct ImaChannel {
    int32_t predictor = 0;
    int32_t index = 0;

    int16_t expand(unsigned code) {
        // The difference (code + 1/2) x step / 4 in one product, rounded down once: the shifted sum of the
        // reference decoder rounds each of its terms down and can come out a little smaller.
        const int32_t step = kImaSteps[index];
        const int32_t difference = ((2 * int32_t(code & 7) + 1) * step) >> 3;
        predictor = std::clamp((code & 8) ? predictor - difference : predictor + difference, -32768, 32767);
        index = std::clamp(index + kImaIndexSteps[code & 7], 0, 88);
        return static_cast<int16_t>(predictor);
    }
};

/// A block's header holds the first sample and the step index of each channel; then come groups of 4 bytes
/// of each channel in turn, 8 codes low nibble first, for 8 frames.
bool decode_ima_adpcm(const uint8_t* coded, size_t block_bytes, uint8_t* out, uint32_t channels) {
    const uint32_t frames = ima_adpcm_samples(block_bytes, channels);
    if (frames == 0) return false;
    std::vector<ImaChannel> state(channels);
    for (uint32_t c = 0; c < channels; ++c) {
        const uint8_t* header = coded + size_t{kImaHeaderBytes} * c;
        if (header[2] > 88) return false;
        state[c] = {read_i16(header), header[2]};
        put16(out + 2 * c, static_cast<int16_t>(state[c].predictor));
    }
    const size_t frame_bytes = size_t{2} * channels;
    const uint8_t* group = coded + size_t{kImaHeaderBytes} * channels;
    for (uint32_t g = 0; g < (frames - 1) / 8; ++g) {
        for (uint32_t c = 0; c < channels; ++c, group += kImaGroupBytes) {
            uint8_t* at = out + (1 + size_t{g} * 8) * frame_bytes + 2 * c;
            for (uint32_t i = 0; i < kImaGroupBytes; ++i, at += 2 * frame_bytes) {
                put16(at, state[c].expand(group[i] & 0x0F));
                put16(at + frame_bytes, state[c].expand(group[i] >> 4));
            }
        }
    }
    return true;
}

/// IMA ADPCM as QuickTime lays it down ('ima4'): chunks of 34 bytes, one for each channel in turn, each a
/// big-endian word whose 9 high bits are the predictor and whose 7 low bits the step index, then 64 codes
/// low nibble first. The predictor itself is not a sample. A chunk's difference is the IMA reference's sum
/// of shifted steps.
constexpr uint32_t kQtChunkBytes = 34;
constexpr uint32_t kQtChunkSamples = 64;

uint32_t ima_qt_samples(size_t block_bytes, uint32_t channels) {
    const size_t chunk_set = size_t{kQtChunkBytes} * channels;
    if (channels == 0 || block_bytes < chunk_set) return 0;
    return static_cast<uint32_t>(block_bytes / chunk_set * kQtChunkSamples);
}

int16_t expand_ima_qt(ImaChannel& state, unsigned code) {
    const int32_t step = kImaSteps[state.index];
    int32_t difference = step >> 3;
    if (code & 4) difference += step;
    if (code & 2) difference += step >> 1;
    if (code & 1) difference += step >> 2;
    state.predictor =
        std::clamp((code & 8) ? state.predictor - difference : state.predictor + difference, -32768, 32767);
    state.index = std::clamp(state.index + kImaIndexSteps[code & 7], 0, 88);
    return static_cast<int16_t>(state.predictor);
}

bool decode_ima_qt(const uint8_t* coded, size_t block_bytes, uint8_t* out, uint32_t channels) {
    const uint32_t frames = ima_qt_samples(block_bytes, channels);
    if (frames == 0) return false;
    const size_t frame_bytes = size_t{2} * channels;
    for (uint32_t set = 0; set < frames / kQtChunkSamples; ++set) {
        for (uint32_t c = 0; c < channels; ++c, coded += kQtChunkBytes) {
            const uint32_t word = uint32_t{coded[0]} << 8 | coded[1];
            ImaChannel state{static_cast<int16_t>(word & 0xFF80), static_cast<int32_t>(word & 0x7F)};
            if (state.index > 88) return false;
            uint8_t* at = out + size_t{set} * kQtChunkSamples * frame_bytes + 2 * c;
            for (uint32_t i = 2; i < kQtChunkBytes; ++i, at += 2 * frame_bytes) {
                put16(at, expand_ima_qt(state, coded[i] & 0x0F));
                put16(at + frame_bytes, expand_ima_qt(state, coded[i] >> 4));
            }
        }
    }
    return true;
}

/// AES3 subframes (SMPTE 331M): eight 32-bit words a sample, one for each of up to eight channels; the
/// audio bits of a word are moved together, and its 16 or 24 most significant ones kept. A stream said to
/// have more channels has no words for the others: they are silent.
template <unsigned Bytes>
void aes3_subframes(const uint8_t* coded, uint8_t* out, uint32_t channels) {
    constexpr uint32_t kSubframes = 8;
    if (channels > kSubframes) std::fill_n(out + kSubframes * Bytes, (channels - kSubframes) * Bytes, 0);
    for (uint32_t c = 0; c < channels && c < kSubframes; ++c, coded += 4) {
        const uint32_t word =
            uint32_t{coded[0]} << 24 | uint32_t{coded[1]} << 16 | uint32_t{coded[2]} << 8 | coded[3];
        const uint32_t audio = ((word & 0xFFFF0F0Fu) << 12) | ((word >> 4) & 0x0F0F0F00u);
        if constexpr (Bytes == 2) {
            *out++ = static_cast<uint8_t>(audio >> 16);
            *out++ = static_cast<uint8_t>(audio >> 8);
        } else {
            *out++ = static_cast<uint8_t>(audio >> 24);
            *out++ = static_cast<uint8_t>(audio >> 16);
            *out++ = static_cast<uint8_t>(audio >> 8);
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
    {"AES3 subframes 16 bit", 1, 0, 1, 2, false, aes3_subframes<2>, nullptr, nullptr, nullptr, 32},
    {"AES3 subframes 24 bit", 1, 0, 1, 3, false, aes3_subframes<3>, nullptr, nullptr, nullptr, 32},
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
    {"Microsoft ADPCM", 0, 0, 1, 2, false, nullptr, ms_adpcm_samples, decode_ms_adpcm,
     "Invalid ADPCM predictor value"},
    {"IMA ADPCM", 0, 0, 1, 2, false, nullptr, ima_adpcm_samples, decode_ima_adpcm,
     "Invalid IMA ADPCM step index"},
    {"QuickTime IMA ADPCM", 0, 0, 1, 2, false, nullptr, ima_qt_samples, decode_ima_qt,
     "Invalid IMA ADPCM step index"},
};
static_assert(std::size(kCodings) == static_cast<size_t>(PcmCodingId::ima_adpcm_qt) + 1);

}  // namespace

const PcmCoding& pcm_coding(PcmCodingId id) { return kCodings[static_cast<size_t>(id)]; }

std::optional<PcmCodingId> pcm_coding_of_size(uint32_t bits, bool big_endian, bool unsigned_8_bit) {
    switch (bits) {
        case 8: return unsigned_8_bit ? PcmCodingId::flip8 : PcmCodingId::copy8;
        case 16: return big_endian ? PcmCodingId::swap16 : PcmCodingId::copy16;
        case 20:
        case 24: return big_endian ? PcmCodingId::swap24 : PcmCodingId::copy24;
        case 32: return big_endian ? PcmCodingId::swap32 : PcmCodingId::copy32;
        case 64: return big_endian ? PcmCodingId::swap64 : PcmCodingId::copy64;
        default: return std::nullopt;
    }
}

PcmLayout PcmLayout::of(const PcmCoding& coding, uint32_t channels) {
    const uint32_t coded_channels = coding.pads_odd_channels ? (channels + 1) & ~1u : channels;
    return PcmLayout{.coding = &coding,
                     .channels = channels,
                     .coded_group_bytes = coding.fixed_group_bytes ? coding.fixed_group_bytes
                                                                   : coded_channels * coding.bytes_numerator /
                                                                         coding.bytes_denominator,
                     .group_samples = coding.group_samples,
                     .out_frame_bytes = channels * coding.out_bytes};
}

PcmLayout PcmLayout::of_blocks(const PcmCoding& coding, uint32_t channels, uint32_t block_bytes) {
    const uint32_t samples = coding.block_samples ? coding.block_samples(block_bytes, channels) : 0;
    return PcmLayout{.coding = &coding,
                     .channels = channels,
                     .coded_group_bytes = samples > 0 ? block_bytes : 0,
                     .group_samples = samples,
                     .out_frame_bytes = channels * coding.out_bytes};
}

size_t convert_pcm_groups(const PcmLayout& layout, const uint8_t* coded, size_t coded_bytes, uint8_t* out) {
    if (layout.coded_group_bytes == 0) return 0;
    const size_t groups = coded_bytes / layout.coded_group_bytes;
    const uint32_t out_group = layout.out_group_bytes();
    for (size_t g = 0; g < groups; ++g) {
        const uint8_t* group = coded + g * layout.coded_group_bytes;
        if (!layout.coding->decode_block) {
            layout.coding->convert(group, out + g * out_group, layout.channels);
        } else if (!layout.coding->decode_block(group, layout.coded_group_bytes, out + g * out_group,
                                                layout.channels)) {
            return g;
        }
    }
    if (!layout.order.empty()) {
        const uint32_t sample_bytes = layout.coding->out_bytes;
        uint8_t frame[64];
        for (size_t f = 0; f < groups * layout.group_samples; ++f) {
            uint8_t* at = out + f * layout.out_frame_bytes;
            std::memcpy(frame, at, layout.out_frame_bytes);
            for (uint32_t c = 0; c < layout.channels; ++c) {
                std::memcpy(at + c * sample_bytes, frame + layout.order[c] * sample_bytes, sample_bytes);
            }
        }
    }
    return groups;
}

bool convert_short_block(const PcmLayout& layout, const uint8_t* coded, size_t coded_bytes, uint8_t* out) {
    return layout.short_block_samples(coded_bytes) > 0 &&
           layout.coding->decode_block(coded, coded_bytes, out, layout.channels);
}

uint8_t reversed_bits(uint8_t byte) { return kReversedBits[byte]; }

}  // namespace trovix
