// The SBR header and the frequency band tables derived from it: ISO/IEC 14496-3, 4.6.18.3.2.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "parsers/base/bitstream_reader.h"

namespace trovix::SPL_AAC {

/// sbr_header() after bs_header_flag. The defaults are the values that the standard gives to absent extras.
struct SbrHeader {
    uint8_t bs_amp_res = 1;
    uint8_t bs_start_freq = 0;
    uint8_t bs_stop_freq = 0;
    uint8_t bs_xover_band = 0;
    uint8_t bs_header_extra_1 = 0;
    uint8_t bs_header_extra_2 = 0;
    uint8_t bs_freq_scale = 2;
    uint8_t bs_alter_scale = 1;
    uint8_t bs_noise_bands = 2;
    uint8_t bs_limiter_bands = 2;
    uint8_t bs_limiter_gains = 2;
    uint8_t bs_interpol_freq = 1;
    uint8_t bs_smoothing_mode = 1;

    /// An extra that is absent takes its default, whatever an earlier header said.
    void Read(SPL::BitstreamReader& reader);
};

/// The QMF band borders of the master, high and low resolution and noise floor tables.
struct SbrFrequencyBands {
    static constexpr size_t kMaxBands = 64;
    static constexpr size_t kMaxLowBands = 24;
    static constexpr size_t kMaxNoiseBands = 5;

    uint8_t k0 = 0;  ///< The first and the last border of the master table.
    uint8_t k2 = 0;
    uint8_t N_master = 0;
    std::array<uint8_t, kMaxBands + 1> f_master{};
    uint8_t N_high = 0;
    std::array<uint8_t, kMaxBands + 1> f_high{};
    uint8_t N_low = 0;
    std::array<uint8_t, kMaxLowBands + 1> f_low{};
    uint8_t NQ = 0;
    std::array<uint8_t, kMaxNoiseBands + 1> f_noise{};

    /// N_low or N_high, by bs_freq_res.
    uint8_t BandsOfResolution(uint32_t bs_freq_res) const { return bs_freq_res != 0 ? N_high : N_low; }
};

/// All tables at the SBR output sampling frequency (twice the AAC core's); false when the header breaks the
/// limits of the standard or SBR has no tables at that frequency.
bool ComputeSbrTables(const SbrHeader& header, uint32_t sbr_sampling_frequency, SbrFrequencyBands& bands);

/// k0, k2 and the master table alone.
bool ComputeMasterBandTable(const SbrHeader& header, uint32_t sbr_sampling_frequency,
                            SbrFrequencyBands& bands);

/// The widths of `widths.size()` bands that divide the QMF bands `start` to `end` geometrically, computed in
/// single precision step by step as the standard does, since the checks depend on the rounding.
void ComputeBandWidths(uint8_t start, uint8_t end, std::span<uint8_t> widths);

/// The band count of the upper region of a master table in two regions.
int32_t ComputeRegionBands(float bands_per_octave, uint8_t k1, uint8_t k2, bool bs_alter_scale);

/// Ascending, in place (Shell sort with the gaps 1, 4, 13, ...).
void shell_sort_u8(std::span<uint8_t> values);

}  // namespace trovix::SPL_AAC
