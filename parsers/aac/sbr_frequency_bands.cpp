/*
 * Turns an SBR header into the band borders that size the envelope and noise data.
 * ComputeSbrTables runs a chain in which each table is cut from the one before: the range k0 to k2
 * gives the master table, the crossover band trims it to the high table, every second border of
 * that makes the low table, and the noise table picks borders from the low one. Each stage writes
 * into SbrFrequencyBands and can refuse the header, which leaves a mix of new and old values
 * there, so the tables count only when the whole chain returns true.
 */
#include "parsers/aac/sbr_frequency_bands.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "parsers/aac/tables.h"

namespace trovix::SPL_AAC {
namespace {

constexpr uint8_t kHighestQmfBand = 64;
constexpr uint8_t kMaxMasterSpan = 48;
constexpr uint8_t kHighestStartBand = 32;
constexpr uint8_t kStopOffsetCount = 13;
constexpr float kAlterScaleWarp = 0.76904296875f;
constexpr uint8_t kBandsPerOctave[] = {12, 10, 8};  ///< By bs_freq_scale 1 to 3.

/// log2(i) in single precision, for the QMF bands 0 to 64 (log2(0) taken as 0).
float log2_of_band(uint8_t band) {
    // Built once, on the first call; entry 0 stays at the 0 it was initialised with.
    static const auto table = [] {
        std::array<float, kHighestQmfBand + 1> values{};
        for (size_t i = 1; i < values.size(); ++i) values[i] = static_cast<float>(std::log2(double(i)));
        return values;
    }();
    return table[band];
}

/// INT(v + 0.5) of the standard, for the values at or above 0 that it takes, with the addition done in the
/// precision of `v`.
template <class Real>
int32_t int_of_half_up(Real v) {
    return static_cast<int32_t>(std::floor(v + Real{0.5}));
}

/// 2 × the band count of an octave span, rounded as the standard rounds it.
int32_t band_pairs(float bands_per_octave, uint8_t from, uint8_t to, float warp = 1.0f) {
    // Halving before the rounding and doubling after it keeps the count even. One octave from 10
    // to 20 at 12 bands gives 6, so 12 bands; with the warp, an octave at 10 bands gives 3.85,
    // which rounds to 4 and makes 8.
    const float bands = (log2_of_band(to) - log2_of_band(from)) * 0.5f * bands_per_octave * warp;
    return 2 * int_of_half_up(bands);
}

/// The master table from k0 and the band widths of each region, one after the other.
void accumulate_master(SbrFrequencyBands& bands, std::span<const uint8_t> widths) {
    // A running sum: k0 = 10 with the widths 1, 1 and 2 gives the borders 10, 11, 12 and 14, one
    // more than there are bands.
    bands.f_master[0] = bands.k0;
    for (size_t i = 0; i < widths.size(); ++i) {
        bands.f_master[i + 1] = static_cast<uint8_t>(bands.f_master[i] + widths[i]);
    }
    bands.N_master = static_cast<uint8_t>(widths.size());
}

/// bs_freq_scale 0: bands of one or two QMF bands, the remainder spread from one end.
bool compute_linear_master(const SbrHeader& header, SbrFrequencyBands& bands) {
    const int32_t span = bands.k2 - bands.k0;
    const int32_t dk = header.bs_alter_scale ? 2 : 1;
    // An even count either way. A span of 7 gives 6 bands of one, or 4 bands of two.
    const int32_t count = header.bs_alter_scale ? 2 * ((span + 2) / 4) : 2 * (span / 2);
    if (count == 0 || count > int32_t{SbrFrequencyBands::kMaxBands}) return false;

    std::array<uint8_t, SbrFrequencyBands::kMaxBands> widths;
    std::fill_n(widths.begin(), count, static_cast<uint8_t>(dk));
    int32_t difference = span - count * dk;
    // Too much width is taken from the lowest bands upwards, missing width is added from the
    // highest downwards. For a span of 7, 6 bands of one become 1, 1, 1, 1, 1, 2, and 4 bands of
    // two become 1, 2, 2, 2.
    const int32_t step = difference < 0 ? 1 : -1;
    for (int32_t band = difference < 0 ? 0 : count - 1; difference != 0; band += step, difference += step) {
        // Keeps the correction inside the widths in use when there are fewer bands than steps to
        // spread.
        if (band < 0 || band >= count) return false;
        widths[band] = static_cast<uint8_t>(widths[band] - step);
    }
    accumulate_master(bands, std::span(widths).first(count));
    return true;
}

/// bs_freq_scale 1 to 3: logarithmic bands, in a second region above k1 = 2 × k0 when k2 / k0 > 2.2449.
bool compute_logarithmic_master(const SbrHeader& header, SbrFrequencyBands& bands) {
    const float per_octave = kBandsPerOctave[header.bs_freq_scale - 1];
    // The ratio test in integers, free of rounding: k0 = 20 gives two regions from k2 = 45 on, as
    // 450000 exceeds 448980. As k2 is at most 64, k0 is then at most 28 and doubling it fits the
    // byte.
    const bool two_regions = bands.k2 * 10000 > bands.k0 * 22449;
    const uint8_t k1 = two_regions ? static_cast<uint8_t>(2 * bands.k0) : bands.k2;
    const int32_t count0 = band_pairs(per_octave, bands.k0, k1);
    const int32_t count1 =
        two_regions ? ComputeRegionBands(per_octave, k1, bands.k2, header.bs_alter_scale) : 0;
    if (count0 == 0 || (two_regions && count1 == 0) ||
        count0 + count1 > int32_t{SbrFrequencyBands::kMaxBands}) {
        return false;
    }

    std::array<uint8_t, SbrFrequencyBands::kMaxBands> widths;
    const std::span<uint8_t> region0 = std::span(widths).first(count0);
    ComputeBandWidths(bands.k0, k1, region0);
    // Rounded widths need not come out in order, and the master table wants the narrow bands
    // first.
    shell_sort_u8(region0);
    // The smallest width is in front after the sort. Zero means that two borders rounded to the
    // same QMF band, as when 12 bands are asked of the 10 between 10 and 20.
    if (region0[0] == 0) return false;
    if (two_regions) {
        const std::span<uint8_t> region1 = std::span(widths).subspan(count0, count1);
        ComputeBandWidths(k1, bands.k2, region1);
        shell_sort_u8(region1);
        // The widths must not shrink where the regions meet.
        if (region0.back() > region1.front()) {
            // Moves width from the widest band of the upper region to its narrowest, which leaves
            // the sum, and so k2, unchanged. With 4 below and 2 to 8 above, 2 moves and the ends
            // become 4 and 6. The cap at half the spread stops the two from crossing.
            const auto change = static_cast<uint8_t>(
                std::min(region0.back() - region1.front(), (region1.back() - region1.front()) / 2));
            region1.front() += change;
            region1.back() -= change;
            shell_sort_u8(region1);
        }
    }
    accumulate_master(bands, std::span(widths).first(count0 + count1));
    return true;
}

/// N_low bands from every second border of the high table.
bool compute_low_table(SbrFrequencyBands& bands) {
    const bool odd = bands.N_high % 2 != 0;
    bands.N_low = static_cast<uint8_t>((bands.N_high + 1) / 2);
    if (bands.N_low == 0 || bands.N_low > SbrFrequencyBands::kMaxLowBands) return false;
    for (size_t i = 0; i <= bands.N_low; ++i) {
        // An odd count makes the first low band a single high one, so that the last border is
        // still met: 5 high bands use the borders 0, 1, 3 and 5, and 4 use 0, 2 and 4.
        bands.f_low[i] = bands.f_high[odd && i > 0 ? 2 * i - 1 : 2 * i];
    }
    return true;
}

/// NQ, the noise floor bands, reckoned twice; the header fails when the two ways disagree.
bool compute_noise_table(const SbrHeader& header, SbrFrequencyBands& bands) {
    const uint8_t kx = bands.f_low[0];
    const uint8_t k2 = bands.f_low[bands.N_low];
    int32_t count = 1;
    if (header.bs_noise_bands != 0) {
        const float noise_bands = header.bs_noise_bands;
        // From 16 to 64 is two octaves: bs_noise_bands 2 gives 4 bands, while 3 gives 6 and fails
        // the limit below.
        count = int_of_half_up((log2_of_band(k2) - log2_of_band(kx)) * noise_bands);
        const float ratio = float(k2) / float(kx);
        // The same count by way of the natural logarithm, with the rounding done in double. The
        // two can part only where the value lies next to a half.
        const int32_t again =
            int_of_half_up(static_cast<double>(std::log(ratio) * noise_bands / std::numbers::ln2_v<float>));
        if (count != again) return false;
        count = std::max(count, 1);
    }
    if (count > int32_t{SbrFrequencyBands::kMaxNoiseBands}) return false;

    bands.NQ = static_cast<uint8_t>(count);
    bands.f_noise[0] = bands.f_low[0];
    for (int32_t k = 1, i = 0; k <= count; ++k) {
        // Shares the remaining low bands among the remaining noise bands: 5 low bands in 2 noise
        // bands take the borders 0, 2 and 5. The last step divides by 1, so the table ends at the
        // last low border.
        i += (bands.N_low - i) / (count + 1 - k);
        bands.f_noise[k] = bands.f_low[i];
    }
    return true;
}

}  // namespace

void SbrHeader::Read(SPL::BitstreamReader& reader) {
    const auto u8 = [&](uint32_t count) { return static_cast<uint8_t>(reader.ReadBits(count)); };
    bs_amp_res = u8(1);
    bs_start_freq = u8(4);
    bs_stop_freq = u8(4);
    bs_xover_band = u8(3);
    reader.SkipBits(2);  // bs_reserved
    bs_header_extra_1 = u8(1);
    bs_header_extra_2 = u8(1);
    // A fresh header, not this one, whose fields may still hold values from an earlier read.
    const SbrHeader defaults;
    bs_freq_scale = bs_header_extra_1 ? u8(2) : defaults.bs_freq_scale;
    bs_alter_scale = bs_header_extra_1 ? u8(1) : defaults.bs_alter_scale;
    bs_noise_bands = bs_header_extra_1 ? u8(2) : defaults.bs_noise_bands;
    bs_limiter_bands = bs_header_extra_2 ? u8(2) : defaults.bs_limiter_bands;
    bs_limiter_gains = bs_header_extra_2 ? u8(2) : defaults.bs_limiter_gains;
    bs_interpol_freq = bs_header_extra_2 ? u8(1) : defaults.bs_interpol_freq;
    bs_smoothing_mode = bs_header_extra_2 ? u8(1) : defaults.bs_smoothing_mode;
}

bool ComputeMasterBandTable(const SbrHeader& header, uint32_t sbr_sampling_frequency,
                            SbrFrequencyBands& bands) {
    const SbrFrequencyLimits* limits = FindSbrFrequencyLimits(sbr_sampling_frequency);
    // The scale check also guards the index into the bands per octave table for callers that fill
    // the header themselves.
    if (!limits || header.bs_start_freq > 15 || header.bs_stop_freq > 15 || header.bs_freq_scale > 3)
        return false;

    const uint8_t k0 = limits->k0(header.bs_start_freq);
    uint32_t k2 = 0;
    if (header.bs_stop_freq < 14) {
        std::array<uint8_t, kStopOffsetCount> offsets;
        ComputeBandWidths(limits->stopMin, kHighestQmfBand, offsets);
        shell_sort_u8(offsets);
        // A start of stopMin plus the bs_stop_freq smallest of 13 widths: 0 gives stopMin itself,
        // 13 adds them all. The sort has to come first, since it decides which widths are added.
        k2 = std::accumulate(offsets.begin(), offsets.begin() + header.bs_stop_freq,
                             uint32_t{limits->stopMin});
    } else {
        k2 = (header.bs_stop_freq == 14 ? 2u : 3u) * k0;
    }
    // Three times a k0 of 25 would be 75, beyond the last QMF band.
    k2 = std::min<uint32_t>(k2, kHighestQmfBand);
    if (k2 <= k0) return false;
    const uint32_t span = k2 - k0;
    // The allowed span narrows as the rate rises: at 48000 Hz a k0 of 10 allows a k2 of up to 42,
    // at 44100 Hz of up to 45.
    if (span > kMaxMasterSpan || (sbr_sampling_frequency == 44100 && span > 35) ||
        (sbr_sampling_frequency >= 48000 && span > 32)) {
        return false;
    }

    // Nothing in `bands` has been touched up to here.
    bands.k0 = k0;
    bands.k2 = static_cast<uint8_t>(k2);
    return header.bs_freq_scale == 0 ? compute_linear_master(header, bands)
                                     : compute_logarithmic_master(header, bands);
}

bool ComputeSbrTables(const SbrHeader& header, uint32_t sbr_sampling_frequency, SbrFrequencyBands& bands) {
    if (!ComputeMasterBandTable(header, sbr_sampling_frequency, bands)) return false;
    // Keeps the subtraction below from wrapping. Equality passes here, but leaves no high bands
    // and fails in the low table.
    if (header.bs_xover_band > bands.N_master) return false;
    bands.N_high = static_cast<uint8_t>(bands.N_master - header.bs_xover_band);
    // One border more than bands, so the table keeps its upper end.
    std::copy_n(bands.f_master.begin() + header.bs_xover_band, bands.N_high + 1, bands.f_high.begin());
    if (!compute_low_table(bands)) return false;

    const uint8_t kx = bands.f_high[0];
    if (kx > kHighestStartBand || kx >= bands.f_high[bands.N_high]) return false;
    // Last, because it takes its borders from the low table.
    return compute_noise_table(header, bands);
}

void ComputeBandWidths(uint8_t start, uint8_t end, std::span<uint8_t> widths) {
    if (widths.empty() || start == 0) {
        std::ranges::fill(widths, 0);
        return;
    }
    // The steps multiply up to end / start: two bands from 10 to 20 have a ratio of 1.414, borders
    // at 14.14 and 20, and the widths 4 and 6.
    const float ratio = std::pow(float(end) * (1.0f / float(start)), 1.0f / float(widths.size()));
    float border = start;
    int32_t previous = start;
    for (uint8_t& width : widths) {
        border *= ratio;
        const int32_t current = int_of_half_up(border);
        // Differences of rounded borders, so the rounding errors do not add up in the widths.
        width = static_cast<uint8_t>(current - previous);
        previous = current;
    }
}

int32_t ComputeRegionBands(float bands_per_octave, uint8_t k1, uint8_t k2, bool bs_alter_scale) {
    return band_pairs(bands_per_octave, k1, k2, bs_alter_scale ? kAlterScaleWarp : 1.0f);
}

void shell_sort_u8(std::span<uint8_t> values) {
    const size_t count = values.size();
    size_t gap = 1;
    while (gap <= count) gap = 3 * gap + 1;
    while (gap > 1) {
        // Undoes one growth step, as (3g + 1) / 3 is g in integers. The last pass has a gap of 1
        // and is a plain insertion sort, which is what guarantees the order.
        gap /= 3;
        for (size_t i = gap; i < count; ++i) {
            const uint8_t value = values[i];
            size_t j = i;
            for (; j >= gap && values[j - gap] > value; j -= gap) values[j] = values[j - gap];
            values[j] = value;
        }
    }
}

}  // namespace trovix::SPL_AAC
