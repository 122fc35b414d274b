// Codes of the DTS Coherent Acoustics core frame header and of the extension substream (ETSI TS 102 114).
#pragma once

#include <bit>
#include <cstdint>

namespace trovix::SPL_DTS {

/// Hz by SFREQ (Table 5-5); 0 for an invalid code.
constexpr uint32_t core_sample_rate_of(uint32_t sfreq) {
    constexpr uint32_t kRates[16] = {0,     8000,  16000, 32000, 0,     0,     11025,
                                     22050, 44100, 0,     0,     12000, 24000, 48000};
    return kRates[sfreq & 15];
}

/// Bits per second by RATE (Table 5-7); 0 for open, variable and lossless, whose rate follows from the frame.
constexpr uint32_t core_bit_rate_of(uint32_t rate) {
    constexpr uint32_t kRates[32] = {32000,   56000,   64000,   96000,   112000,  128000,  192000,  224000,
                                     256000,  320000,  384000,  448000,  512000,  576000,  640000,  768000,
                                     960000,  1024000, 1152000, 1280000, 1344000, 1408000, 1411200, 1472000,
                                     1536000, 1920000, 2048000, 3072000, 3840000};
    return kRates[rate & 31];
}

/// Channels of AMODE (Table 5-4), the LFE channel not counted; the user-defined codes give 1.
constexpr uint32_t core_channels_of(uint32_t amode) {
    constexpr uint32_t kChannels[] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};
    return amode < 16 ? kChannels[amode] : 1;
}

/// Bits of the source PCM by PCMR (Table 5-17); 0 for the invalid codes.
constexpr uint32_t source_bits_of(uint32_t pcmr) {
    constexpr uint32_t kBits[] = {16, 16, 20, 20, 0, 24, 24, 0};
    return kBits[pcmr & 7];
}

/// Hz by nuRefClockCode; 0 for the reserved code.
constexpr uint32_t reference_clock_of(uint32_t code) {
    constexpr uint32_t kClocks[] = {32000, 44100, 48000, 0};
    return kClocks[code & 3];
}

/// Hz by nuMaxSampleRate of an asset descriptor.
constexpr uint32_t asset_sample_rate_of(uint32_t code) {
    constexpr uint32_t kRates[] = {8000,   16000,  32000, 64000, 128000, 22050, 44100,  88200,
                                   176400, 352800, 12000, 24000, 48000,  96000, 192000, 384000};
    return kRates[code & 15];
}

/// Channels of a speaker mask of the extension substream: centre, left and right, left and right surround,
/// LFE, centre surround, left and right height, left and right rear surround, centre height, overhead, left
/// and right centre, left and right wide, left and right side surround, LFE2, left and right height side,
/// centre height rear, left and right height rear. Each bit of a pair stands for two channels.
constexpr uint32_t speaker_mask_channels(uint32_t mask) {
    constexpr uint32_t kPairs = 0xAE66;
    return static_cast<uint32_t>(std::popcount(mask & 0xFFFF) + std::popcount(mask & kPairs));
}

}  // namespace trovix::SPL_DTS
