/*
 * Steps through one channel's coded data to find where it ends, keeping only the values that
 * decide the size of later fields. ParseIcsInfo settles window, grouping and band limits;
 * ParseSectionData then assigns a codebook to each band, and the scale factor and spectral steps
 * follow that map. There is no length field to jump by, so a misread bit shifts everything after
 * it, and the steps must run in syntax order. For a pair with a common window, the first channel's
 * ParseIcsInfo has to fill in the second before either stream is parsed.
 */
#include "parsers/aac/individual_channel_stream.h"

#include <algorithm>

namespace trovix::SPL_AAC {
namespace {

enum Codebook : uint8_t {
    ZERO_HCB = 0,
    RESERVED_HCB = 12,
    NOISE_HCB = 13,
    INTENSITY_HCB2 = 14,
    INTENSITY_HCB = 15,
};

constexpr uint8_t kMaxLtpLongSfb = 40;
constexpr uint32_t kLongestEscapePrefix = 8;
constexpr uint32_t kShortestEscapeWord = 4;
constexpr uint8_t kReservedResetGroup = 31;

bool is_intensity(uint32_t codebook) { return codebook == INTENSITY_HCB || codebook == INTENSITY_HCB2; }

/// An escape sequence of codebook 11: a prefix of N ones, a zero, and N + 4 bits.
bool skip_escape(SPL::BitstreamReader& reader) {
    // Three ones and a zero are followed by 3 + 4 = 7 bits. Eight ones, with a 12-bit word, is the
    // longest form; a ninth one fails.
    uint32_t ones = 0;
    while (reader.ReadBit()) {
        if (++ones > kLongestEscapePrefix) return false;
    }
    reader.SkipBits(ones + kShortestEscapeWord);
    return true;
}

}  // namespace

AACChannelStream::AACChannelStream(uint8_t audio_object_type, uint8_t sampling_frequency_index,
                                   ChannelRole role)
    : audio_object_type_(audio_object_type),
      sampling_frequency_index_(sampling_frequency_index),
      role_(role),
      bands_(GetLongWindowBands(sampling_frequency_index)) {}

bool AACChannelStream::ParseIcsInfo(SPL::BitstreamReader& reader, AACChannelStream* second) {
    if (reader.ReadBit()) return false;  // ics_reserved_bit
    window_sequence_ = static_cast<uint8_t>(reader.ReadBits(2));
    window_shape_ = static_cast<uint8_t>(reader.ReadBit());
    num_window_groups_ = 1;
    window_group_length_[0] = 1;
    if (is_eight_short()) {
        max_sfb_ = static_cast<uint8_t>(reader.ReadBits(4));
        // scale_factor_grouping: a set bit keeps the next window in the group of the one before.
        const uint32_t grouping = reader.ReadBits(7);
        // Bits are taken from the highest down, one for each window after the first. 1100101 gives
        // groups of 3, 1, 2 and 2 windows; the lengths always add up to 8, and even seven zeros
        // give just 8 groups, which fills the array.
        for (int bit = 6; bit >= 0; --bit) {
            if (grouping >> bit & 1) {
                ++window_group_length_[num_window_groups_ - 1];
            } else {
                window_group_length_[num_window_groups_++] = 1;
            }
        }
        bands_ = GetShortWindowBands(sampling_frequency_index_);
    } else {
        max_sfb_ = static_cast<uint8_t>(reader.ReadBits(6));
        bands_ = GetLongWindowBands(sampling_frequency_index_);
    }
    // This bound keeps later band lookups inside the table. It comes before the copy, so the
    // second channel never receives a rejected max_sfb_.
    if (max_sfb_ > bands_.count()) return false;
    if (second) {
        second->window_sequence_ = window_sequence_;
        second->window_shape_ = window_shape_;
        second->max_sfb_ = max_sfb_;
        second->num_window_groups_ = num_window_groups_;
        std::copy(std::begin(window_group_length_), std::end(window_group_length_),
                  second->window_group_length_);
        second->bands_ = bands_;
    }
    // Short windows carry no predictor flag, so the test for them has to come first: reading the
    // bit anyway would take it from the next element.
    if (is_eight_short() || !reader.ReadBit()) return !reader.HasError();  // predictor_data_present

    if (audio_object_type_ == AOT_AAC_MAIN) {
        if (reader.ReadBit()) {  // predictor_reset
            // Reset groups run from 1 to 30; both ends of the 5-bit range are refused.
            const uint32_t group = reader.ReadBits(5);
            if (group == 0 || group == kReservedResetGroup) return false;
        }
        reader.SkipBits(std::min(max_sfb_, GetPredSfbMax(sampling_frequency_index_)));  // prediction_used
    } else {
        if (reader.ReadBit()) ParseLtpData(reader);
        // With a common window the second channel has its own flag and data here. Its ParseLtpData
        // depends on the max_sfb_ copied above.
        if (second && reader.ReadBit()) second->ParseLtpData(reader);
    }
    return !reader.HasError();
}

void AACChannelStream::ParseLtpData(SPL::BitstreamReader& reader) {
    reader.SkipBits(11 + 3);                                       // ltp_lag, ltp_coef
    reader.SkipBits(std::min<uint8_t>(max_sfb_, kMaxLtpLongSfb));  // ltp_long_used
}

bool AACChannelStream::ParseIndividualChannelStream(SPL::BitstreamReader& reader, bool common_window) {
    const auto global_gain = static_cast<uint8_t>(reader.ReadBits(8));
    // The gain precedes ics_info() in the stream, so it is read first even though it is used only
    // later. With a common window nothing is read here, and the window state must already be set.
    if (!common_window && !ParseIcsInfo(reader)) return false;
    // The order is that of the stream, and ParseScaleFactorData also needs the codebooks that
    // ParseSectionData has just stored.
    if (!ParseSectionData(reader) || !ParseScaleFactorData(reader, global_gain) || !ParsePulseData(reader)) {
        return false;
    }
    if (reader.ReadBit()) ParseTnsData(reader);  // tns_data_present
    if (reader.ReadBit()) return false;          // gain_control_data_present: not supported
    return SkipSpectralData(reader);
}

bool AACChannelStream::ParseSectionData(SPL::BitstreamReader& reader) {
    const uint32_t length_bits = is_eight_short() ? 3 : 5;
    const uint32_t escape = (1u << length_bits) - 1;
    for (uint8_t g = 0; g < num_window_groups_; ++g) {
        // Sections must cover the bands up to max_sfb_ exactly. A section of length 0 does not
        // advance k but still consumes bits, so the error check is what ends a run of them.
        for (uint32_t k = 0; k < max_sfb_ && !reader.HasError();) {
            const uint32_t codebook = reader.ReadBits(4);
            if (codebook == RESERVED_HCB || (is_intensity(codebook) && role_ != ChannelRole::kSecondOfPair)) {
                return false;
            }
            uint32_t end = k;
            uint32_t increment = 0;
            // A length equal to the escape value is continued by the next one. In a long window,
            // 31 followed by 4 makes a section of 35 bands, and one of exactly 31 needs a 0 after
            // it. The sum is checked before the fill, which therefore stays within the row.
            do {
                increment = reader.ReadBits(length_bits);
                end += increment;
            } while (increment == escape && end <= max_sfb_);
            if (end > max_sfb_) return false;
            std::fill(sect_cb_[g] + k, sect_cb_[g] + end, static_cast<uint8_t>(codebook));
            k = end;
        }
    }
    return !reader.HasError();
}

bool AACChannelStream::ParseScaleFactorData(SPL::BitstreamReader& reader, uint8_t global_gain) {
    constexpr uint32_t kMaxScaleFactor = 255;
    constexpr uint32_t kNoiseEnergyBits = 9;
    int32_t scale_factor = global_gain;
    // Holds for the whole channel, not for each group: just the first noise band has a plain 9-bit
    // energy, later ones a Huffman-coded difference.
    bool first_noise_band = true;
    for (uint8_t g = 0; g < num_window_groups_ && !reader.HasError(); ++g) {
        for (uint8_t sfb = 0; sfb < max_sfb_; ++sfb) {
            const uint8_t codebook = sect_cb_[g][sfb];
            if (codebook == ZERO_HCB) continue;
            if (codebook == NOISE_HCB && first_noise_band) {
                reader.SkipBits(kNoiseEnergyBits);
                first_noise_band = false;
            } else if (codebook == NOISE_HCB || is_intensity(codebook)) {
                // Noise energies and intensity positions are differences against running values of
                // their own, so they are decoded for their length and leave scale_factor alone.
                kScalefactorCodebook.Decode(reader);
            } else {
                // Each band codes its difference from the previous scale factor, starting at the
                // global gain: from 100, differences of 3 and −5 give 103 and 98.
                scale_factor += kScalefactorCodebook.DecodeValue(reader);
                if (scale_factor > int32_t{kMaxScaleFactor}) return false;
            }
        }
    }
    return !reader.HasError();
}

bool AACChannelStream::ParsePulseData(SPL::BitstreamReader& reader) {
    if (!reader.ReadBit()) return true;  // pulse_data_present
    if (is_eight_short()) return false;
    const uint32_t number_pulse = reader.ReadBits(2);
    // The 2-bit field is one less than the number of pulses: a value of 2 means 3 pulses, hence 6
    // + 3 × 9 = 33 bits.
    reader.SkipBits(6 + (number_pulse + 1) * (5 + 4));  // pulse_start_sfb; pulse_offset, pulse_amp
    return !reader.HasError();
}

void AACChannelStream::ParseTnsData(SPL::BitstreamReader& reader) {
    const bool short_windows = is_eight_short();
    for (uint8_t w = 0; w < window_count() && !reader.HasError(); ++w) {
        const uint32_t n_filt = reader.ReadBits(short_windows ? 1 : 2);
        if (n_filt == 0) continue;
        const uint32_t coef_res = reader.ReadBit();
        for (uint32_t filter = 0; filter < n_filt; ++filter) {
            reader.SkipBits(short_windows ? 4 : 6);  // length
            const uint32_t order = reader.ReadBits(short_windows ? 3 : 5);
            if (order == 0) continue;
            reader.SkipBits(1);  // direction
            const uint32_t coef_compress = reader.ReadBit();
            // Coefficients take 3 or 4 bits by resolution, one less when compressed. Order 12 with
            // coef_res 1 and compression skips 12 × 3 = 36 bits.
            reader.SkipBits(order * (3 + coef_res - coef_compress));
        }
    }
}

bool AACChannelStream::SkipSpectralData(SPL::BitstreamReader& reader) {
    for (uint8_t g = 0; g < num_window_groups_; ++g) {
        for (uint8_t sfb = 0; sfb < max_sfb_; ++sfb) {
            const uint8_t codebook = sect_cb_[g][sfb];
            // Zero, noise and intensity bands have no spectral codewords.
            if (codebook == ZERO_HCB || codebook > kEscapeCodebook) continue;
            const SpectralCodebook& book = GetSpectralCodebook(codebook);
            // The windows of a group share their codewords, so a band 4 lines wide in a group of 3
            // windows has 12 lines: 3 codewords of dimension 4, or 6 of dimension 2.
            const uint32_t lines = uint32_t{bands_.width(sfb)} * window_group_length_[g];
            for (uint32_t line = 0; line < lines; line += book.dimension) {
                uint32_t index = book.codewords.Decode(reader);
                // Past the end Decode still returns an index, so the error flag must be tested
                // before that index is used.
                if (reader.HasError()) return false;
                if (book.is_signed) continue;
                // An unsigned value has a sign bit unless it is 0; in codebook 11 a 16 has an escape.
                uint32_t signs = 0;
                uint32_t escapes = 0;
                // The index is a number whose digits in the book's base are the values. In base 17
                // with two values, 275 = 16 × 17 + 3 yields 3 and 16: two sign bits and one
                // escape. Digits come out last value first, which is harmless as they are only
                // counted.
                for (uint8_t i = 0; i < book.dimension; ++i, index /= book.base()) {
                    const uint32_t value = index % book.base();
                    signs += value != 0;
                    escapes += codebook == kEscapeCodebook && value == kEscapeValue;
                }
                // All signs of a codeword come before its first escape sequence.
                reader.SkipBits(signs);
                for (uint32_t i = 0; i < escapes; ++i) {
                    if (!skip_escape(reader)) return false;
                }
            }
        }
    }
    return !reader.HasError();
}

}  // namespace trovix::SPL_AAC
