// Rates and frame sizes of MPEG audio (ISO/IEC 11172-3 2.4.2.3, ISO/IEC 13818-3 2.4.2.3, and the MPEG-2.5
// extension to lower rates). The header parser and the importer's own frame stepping both read them here.
#pragma once

#include <cstdint>

namespace trovix::SPL_AES {

/// The two bits after the 11-bit sync.
enum MpegVersion : uint8_t { kMpeg25 = 0, kReservedVersion = 1, kMpeg2 = 2, kMpeg1 = 3 };
/// The two layer bits.
enum LayerCode : uint8_t { kReservedLayer = 0, kLayerIII = 1, kLayerII = 2, kLayerI = 3 };

constexpr uint32_t kFreeFormatIndex = 0;
constexpr uint32_t kForbiddenBitRateIndex = 15;
constexpr uint32_t kReservedSamplingFrequency = 3;

/// kbit/s by bitrate_index; 0 for free format, the forbidden index and reserved codes.
constexpr uint32_t bit_rate_kbps_of(uint32_t version, uint32_t layer, uint32_t bitrate_index) {
    constexpr uint16_t kMpeg1Rates[3][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // Layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // Layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // Layer III
    };
    constexpr uint16_t kLowRates[2][15] = {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},  // Layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // Layers II and III
    };
    if (version == kReservedVersion || layer == kReservedLayer || bitrate_index >= kForbiddenBitRateIndex ||
        version > kMpeg1 || layer > kLayerI)
        return 0;
    if (version == kMpeg1) return kMpeg1Rates[kLayerI - layer][bitrate_index];
    return kLowRates[layer == kLayerI ? 0 : 1][bitrate_index];
}

/// Hz by sampling_frequency; 0 for reserved codes.
constexpr uint32_t sample_rate_of(uint32_t version, uint32_t sampling_frequency) {
    constexpr uint32_t kMpeg1Rates[] = {44100, 48000, 32000};
    if (sampling_frequency >= kReservedSamplingFrequency || version == kReservedVersion || version > kMpeg1)
        return 0;
    const uint32_t divisor = version == kMpeg1 ? 1 : version == kMpeg2 ? 2 : 4;
    return kMpeg1Rates[sampling_frequency] / divisor;
}

/// Samples of one channel in a frame.
constexpr uint32_t samples_per_frame_of(uint32_t version, uint32_t layer) {
    if (layer == kLayerI) return 384;
    return layer == kLayerIII && version != kMpeg1 ? 576 : 1152;
}

/// Bytes of a frame, header included; 0 when the rates make none.
constexpr uint32_t frame_bytes_of(uint32_t version, uint32_t layer, uint32_t bit_rate, uint32_t sample_rate,
                                  bool padding) {
    if (sample_rate == 0) return 0;
    if (layer == kLayerI) {
        constexpr uint32_t kSlotBytes = 4;
        const uint64_t slots = uint64_t{12} * bit_rate / sample_rate;
        return slots == 0 ? 0 : static_cast<uint32_t>(kSlotBytes * (slots + padding));
    }
    const uint64_t bytes = uint64_t{samples_per_frame_of(version, layer) / 8} * bit_rate / sample_rate;
    return bytes == 0 ? 0 : static_cast<uint32_t>(bytes + padding);
}

}  // namespace trovix::SPL_AES
