// Rates, sizes and channel layouts of AC-3 and E-AC-3 syncframes (ATSC A/52 and its Annex E). The header
// parser and the importer's own frame stepping both read them from here.
#pragma once

#include <bit>
#include <cstdint>

namespace trovix::SPL_AC3 {

/// bsid 0 to 10 is the AC-3 syntax, 11 to 16 that of E-AC-3; larger values are not decodable.
constexpr uint32_t kLargestAC3Bsid = 10;
constexpr uint32_t kLargestEAC3Bsid = 16;

/// In E-AC-3, fscod 3 means that fscod2 gives a reduced rate, and the frame has six blocks.
constexpr uint32_t kReducedRateFscod = 3;
constexpr uint32_t kLargestFrameSizeCode = 37;
constexpr uint32_t kSamplesPerBlock = 256;
constexpr uint32_t kAC3Blocks = 6;
constexpr uint32_t kSixBlocksCode = 3;

enum StreamType : uint8_t { kIndependent = 0, kDependent = 1, kConvertedAC3 = 2 };

/// Hz by fscod (A/52 5.4.1.3), or by fscod2 when fscod is 3 (Annex E, Table E2.3); 0 for a reserved code.
constexpr uint32_t sample_rate_of(uint32_t fscod, uint32_t fscod2 = kReducedRateFscod) {
    constexpr uint32_t kRates[] = {48000, 44100, 32000};
    if (fscod < kReducedRateFscod) return kRates[fscod];
    return fscod == kReducedRateFscod && fscod2 < kReducedRateFscod ? kRates[fscod2] / 2 : 0;
}

/// The nominal bit rate of frmsizecod in kbit/s (A/52 Table 5.18); 0 above 37.
constexpr uint32_t nominal_kbps_of(uint32_t frmsizecod) {
    constexpr uint32_t kRates[] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                   192, 224, 256, 320, 384, 448, 512, 576, 640};
    return frmsizecod <= kLargestFrameSizeCode ? kRates[frmsizecod / 2] : 0;
}

/// Bytes of an AC-3 syncframe, twice the words of A/52 Table 5.18; 0 for a reserved code. At 44.1 kHz the odd
/// codes carry one word more, so that the frames average the nominal rate.
constexpr uint32_t ac3_frame_bytes(uint32_t fscod, uint32_t frmsizecod) {
    const uint32_t kbps = nominal_kbps_of(frmsizecod);
    switch (kbps == 0 ? kReducedRateFscod : fscod) {
        case 0: return 2 * (2 * kbps);
        case 1: return 2 * (kbps * 320 / 147 + (frmsizecod & 1));
        case 2: return 2 * (3 * kbps);
        default: return 0;
    }
}

/// Audio blocks in an E-AC-3 syncframe by numblkscod (Annex E, Table E2.4).
constexpr uint32_t blocks_of(uint32_t numblkscod) {
    constexpr uint32_t kBlocks[] = {1, 2, 3, 6};
    return kBlocks[numblkscod & 3];
}

/// Full-bandwidth channels of acmod (A/52 Table 5.8).
constexpr uint32_t full_bandwidth_channels_of(uint32_t acmod) {
    constexpr uint32_t kChannels[] = {2, 1, 2, 3, 3, 4, 4, 5};
    return kChannels[acmod & 7];
}

/// The custom channel map locations (Annex E, Table E2.5, location 0 in the most significant bit) that the
/// channels of acmod take: left, centre, right, left surround, right surround.
constexpr uint16_t chanmap_locations_of(uint32_t acmod) {
    constexpr uint16_t kLocations[] = {0x00, 0x08, 0x14, 0x1C, 0x16, 0x1E, 0x17, 0x1F};
    return static_cast<uint16_t>(kLocations[acmod & 7] << 11);
}

/// Channels that a dependent substream's chanmap adds to a program of acmod. Locations 5, 6, 9, 10, 11 and 13
/// are pairs; the others, LFE2 at location 14 among them, are single channels.
constexpr uint32_t chanmap_added_channels(uint16_t chanmap, uint32_t acmod) {
    constexpr uint16_t kPairs = 0x0674;
    const auto added = static_cast<uint16_t>(chanmap & ~chanmap_locations_of(acmod));
    return static_cast<uint32_t>(std::popcount(added) + std::popcount(static_cast<uint16_t>(added & kPairs)));
}

}  // namespace trovix::SPL_AC3
