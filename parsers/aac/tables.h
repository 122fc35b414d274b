// The numeric tables of ISO/IEC 14496-3 that AAC and SBR syntax needs: sampling frequencies, scale factor
// bands, the Huffman codebooks of AAC and SBR (Annex 4.A), and the limits of the SBR frequency bands.
#pragma once

#include <cstdint>
#include <span>

#include "parsers/aac/huffman_codebook.h"

namespace trovix::SPL_AAC {

/// Indexes 0 to 12 of sampling_frequency_index have a frequency; 13 and 14 are reserved and 15 is an escape.
constexpr uint8_t kSamplingFrequencyIndexCount = 13;
constexpr uint8_t kExplicitFrequencyIndex = 15;

/// Hz, 96000 for index 0 down to 7350 for index 12; 0 for the indexes above.
uint32_t GetSamplingFrequency(uint8_t index);

/// swb_offset of a window (4.5.4): where each scale factor band starts, and at the end the window length.
struct ScalefactorBands {
    std::span<const uint16_t> swb_offset;

    uint8_t count() const { return static_cast<uint8_t>(swb_offset.size() - 1); }
    uint16_t width(size_t band) const { return swb_offset[band + 1] - swb_offset[band]; }
};

/// For a sampling_frequency_index below `kSamplingFrequencyIndexCount`.
ScalefactorBands GetLongWindowBands(uint8_t sampling_frequency_index);
ScalefactorBands GetShortWindowBands(uint8_t sampling_frequency_index);
/// PRED_SFB_MAX, the number of bands with prediction in AAC Main.
uint8_t GetPredSfbMax(uint8_t sampling_frequency_index);

/// The scale factor codebook; values are the differences −60 to 60.
extern const HuffmanCodebook kScalefactorCodebook;

/// A spectrum codebook: each codeword stands for `dimension` values.
struct SpectralCodebook {
    const HuffmanCodebook& codewords;
    uint8_t dimension;  ///< 4 or 2.
    bool is_signed;     ///< Otherwise a sign bit follows each value that is not 0.
    uint8_t largest;    ///< Of the absolute values; in codebook 11, 16 is the escape.

    /// The values of an index, most significant first, are its digits in base `largest` + 1 (unsigned) or
    /// 2 × `largest` + 1 (signed).
    uint8_t base() const { return is_signed ? 2 * largest + 1 : largest + 1; }
};

constexpr uint8_t kFirstSpectralCodebook = 1;
constexpr uint8_t kEscapeCodebook = 11;
constexpr uint8_t kEscapeValue = 16;

/// For codebooks 1 to 11.
const SpectralCodebook& GetSpectralCodebook(uint8_t codebook);

/// SBR envelope and noise floor codebooks, named as the standard names them: time (t) or frequency
/// (f) direction, level or balance (bal), in steps of 1.5 or 3.0 dB.
extern const HuffmanCodebook t_huffman_env_1_5dB;
extern const HuffmanCodebook f_huffman_env_1_5dB;
extern const HuffmanCodebook t_huffman_env_bal_1_5dB;
extern const HuffmanCodebook f_huffman_env_bal_1_5dB;
extern const HuffmanCodebook t_huffman_env_3_0dB;
extern const HuffmanCodebook f_huffman_env_3_0dB;
extern const HuffmanCodebook t_huffman_env_bal_3_0dB;
extern const HuffmanCodebook f_huffman_env_bal_3_0dB;
extern const HuffmanCodebook t_huffman_noise_3_0dB;
extern const HuffmanCodebook t_huffman_noise_bal_3_0dB;

/// The lowest start and stop QMF bands of SBR at one output sampling frequency, and the start band offsets
/// of bs_start_freq (4.6.18.3.2.1).
struct SbrFrequencyLimits {
    uint32_t sampling_frequency;
    uint8_t startMin;
    uint8_t stopMin;
    std::span<const int8_t, 16> start_offsets;

    uint8_t k0(uint8_t bs_start_freq) const {
        return static_cast<uint8_t>(startMin + start_offsets[bs_start_freq]);
    }
};

/// Null for a frequency at which SBR has no band tables.
const SbrFrequencyLimits* FindSbrFrequencyLimits(uint32_t sbr_sampling_frequency);

}  // namespace trovix::SPL_AAC
