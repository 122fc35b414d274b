/*
 * Reads an SBR payload in stream order, mostly to skip it, because the parametric stereo id sits
 * at its very end and no field tells where. ParseSbrExtension takes the optional header and
 * rebuilds the band tables, then hands over to the single channel or channel pair reader. There
 * the grid fixes how many envelopes and noise floors follow, the direction flags fix how each is
 * coded, and the tables fix how many values each holds. Everything passes through AACSbrState, so
 * a step that runs early would work with the counts of the previous payload.
 */
#include "parsers/aac/sbr_extension.h"

#include <algorithm>

#include "parsers/aac/tables.h"

namespace trovix::SPL_AAC {
namespace {

enum FrameClass : uint32_t { FIXFIX = 0, FIXVAR = 1, VARFIX = 2, VARVAR = 3 };

constexpr uint32_t EXTENSION_ID_PS = 2;
constexpr uint32_t kBordBits = 2;

/// ceil(log2(envelopes + 1)): the bits of bs_pointer.
uint32_t pointer_bits(int32_t envelopes) {
    // 1 envelope needs 1 bit, 3 need 2, and 4 or 5 need 3.
    uint32_t bits = 0;
    while ((1 << bits) < envelopes + 1) ++bits;
    return bits;
}

/// sbr_grid(). More envelopes than the standard allows (4 in a FIXFIX frame, 5 otherwise) fail.
bool ParseSbrGrid(SPL::BitstreamReader& reader, AACSbrState& state, size_t channel) {
    const uint32_t frame_class = reader.ReadBits(2);
    int32_t envelopes = 0;
    // Kept per channel, because a single FIXFIX envelope overrides it below while the header must
    // keep its value for later payloads.
    state.amp_res[channel] = state.header.bs_amp_res;
    uint32_t* const freq_res = state.freq_res[channel];
    if (frame_class == FIXFIX) {
        // The two bits give 1, 2, 4 or 8; 8 would overrun freq_res and is refused before the loop.
        envelopes = 1 << reader.ReadBits(2);
        if (envelopes > 4) return false;
        if (envelopes == 1) state.amp_res[channel] = 0;
        // A FIXFIX grid sends one resolution for all its envelopes.
        const uint32_t resolution = reader.ReadBit();
        for (int32_t i = 0; i < envelopes; ++i) freq_res[i] = resolution;
    } else {
        const uint32_t borders = frame_class == VARVAR ? 2 : 1;
        // Both variable borders come before both counts, so VARVAR cannot be read as one side and
        // then the other.
        reader.SkipBits(borders * kBordBits);  // bs_var_bord_0, bs_var_bord_1
        uint32_t relative = 0;
        for (uint32_t i = 0; i < borders; ++i) relative += reader.ReadBits(2);  // bs_num_rel_0, bs_num_rel_1
        // Each relative border splits off one more envelope: counts of 1 and 2 make 4 envelopes,
        // while 3 and 3 make 7 and fail.
        envelopes = static_cast<int32_t>(relative) + 1;
        if (envelopes > int32_t{AACSbrState::kMaxEnvelopes}) return false;
        reader.SkipBits(relative * kBordBits);  // bs_rel_bord
        reader.SkipBits(pointer_bits(envelopes));
        for (int32_t i = 0; i < envelopes; ++i) {
            // A FIXVAR grid lists the resolutions from the last envelope back.
            freq_res[frame_class == FIXVAR ? envelopes - 1 - i : i] = reader.ReadBit();
        }
    }
    state.envelopes[channel] = envelopes;
    state.noise_floors[channel] = envelopes > 1 ? 2 : 1;
    return true;
}

/// The grid of the second channel of a coupled pair is that of the first.
void CopySbrGrid(AACSbrState& state) {
    // The amplitude resolution goes along with the grid, as it selects the codebooks and start
    // value width of the second channel too.
    state.amp_res[1] = state.amp_res[0];
    state.envelopes[1] = state.envelopes[0];
    state.noise_floors[1] = state.noise_floors[0];
    std::copy(std::begin(state.freq_res[0]), std::end(state.freq_res[0]), state.freq_res[1]);
}

/// sbr_dtdf().
void ParseSbrDtdf(SPL::BitstreamReader& reader, AACSbrState& state, size_t channel) {
    // A flag of 1 codes the values as differences in time, 0 as differences across frequency. The
    // loop bounds are those that the grid of this payload has just set.
    for (int32_t i = 0; i < state.envelopes[channel]; ++i) state.df_env[channel][i] = reader.ReadBit();
    for (int32_t i = 0; i < state.noise_floors[channel]; ++i) state.df_noise[channel][i] = reader.ReadBit();
}

/// sbr_invf(): bs_invf_mode of each noise floor band.
void SkipSbrInvf(SPL::BitstreamReader& reader, const AACSbrState& state) {
    reader.SkipBits(2 * uint32_t{state.bands.NQ});
}

/// sbr_envelope(). The second channel of a coupled pair carries the balance, the others the level.
void ParseSbrEnvelope(SPL::BitstreamReader& reader, const AACSbrState& state, size_t channel, bool coupled) {
    const bool balance = coupled && channel == 1;
    const bool steps_of_3dB = state.amp_res[channel] != 0;
    const HuffmanCodebook& in_time = balance
                                         ? (steps_of_3dB ? t_huffman_env_bal_3_0dB : t_huffman_env_bal_1_5dB)
                                         : (steps_of_3dB ? t_huffman_env_3_0dB : t_huffman_env_1_5dB);
    const HuffmanCodebook& in_frequency =
        balance ? (steps_of_3dB ? f_huffman_env_bal_3_0dB : f_huffman_env_bal_1_5dB)
                : (steps_of_3dB ? f_huffman_env_3_0dB : f_huffman_env_1_5dB);
    // 7 bits for a level in 1.5 dB steps, 6 in 3 dB steps; a balance takes one less, so 5 at 3 dB.
    const uint32_t start_bits = 7 - uint32_t{steps_of_3dB} - uint32_t{balance};
    // Checking the reader here ends the work soon after the data runs out.
    for (int32_t l = 0; l < state.envelopes[channel] && !reader.HasError(); ++l) {
        // Each envelope has its own resolution, so the number of code words can change from one to
        // the next.
        const uint32_t bands = state.bands.BandsOfResolution(state.freq_res[channel][l]);
        if (state.df_env[channel][l] != 0) {
            for (uint32_t k = 0; k < bands; ++k) in_time.Decode(reader);
        } else {
            // Coded across frequency, the first band is a plain start value and the others are
            // code words: 10 bands take one start value and 9 words. Coded in time, all 10 are
            // words.
            reader.SkipBits(start_bits);
            for (uint32_t k = 1; k < bands; ++k) in_frequency.Decode(reader);
        }
    }
}

/// sbr_noise().
void ParseSbrNoise(SPL::BitstreamReader& reader, const AACSbrState& state, size_t channel, bool coupled) {
    const bool balance = coupled && channel == 1;
    const HuffmanCodebook& in_time = balance ? t_huffman_noise_bal_3_0dB : t_huffman_noise_3_0dB;
    // Noise has codebooks of its own in time only; across frequency it shares the 3 dB envelope
    // ones, whatever amp_res says.
    const HuffmanCodebook& in_frequency = balance ? f_huffman_env_bal_3_0dB : f_huffman_env_3_0dB;
    constexpr uint32_t kStartBits = 5;
    for (int32_t l = 0; l < state.noise_floors[channel] && !reader.HasError(); ++l) {
        if (state.df_noise[channel][l] != 0) {
            for (uint32_t k = 0; k < state.bands.NQ; ++k) in_time.Decode(reader);
        } else {
            reader.SkipBits(kStartBits);
            for (uint32_t k = 1; k < state.bands.NQ; ++k) in_frequency.Decode(reader);
        }
    }
}

/// bs_add_harmonic_flag and sbr_sinusoidal_coding().
void SkipSbrHarmonics(SPL::BitstreamReader& reader, const AACSbrState& state) {
    // One flag for each high resolution band, even when the envelopes use the low resolution.
    if (reader.ReadBit()) reader.SkipBits(state.bands.N_high);
}

/// bs_extended_data: only whether its first extension is parametric stereo matters here.
void ParseSbrExtendedData(SPL::BitstreamReader& reader, AACSbrState& state) {
    if (!reader.ReadBit()) return;
    uint32_t size = reader.ReadBits(4);
    if (size == 15) size += reader.ReadBits(8);  // bs_esc_count
    // The id lies within the extension's size, so an empty extension has none. The reader is
    // checked last, so that an id taken from beyond the data does not count. ps_found is never
    // cleared here.
    if (size != 0 && reader.ReadBits(2) == EXTENSION_ID_PS && !reader.HasError()) state.ps_found = 1;
}

/// sbr_single_channel_element().
bool ParseSbrSingleChannel(SPL::BitstreamReader& reader, AACSbrState& state) {
    if (reader.ReadBit()) reader.SkipBits(4);  // bs_data_extra, bs_reserved
    // The grid comes first, as all the readers after it but the inverse filtering and harmonics
    // take their counts from it.
    if (!ParseSbrGrid(reader, state, 0)) return false;
    ParseSbrDtdf(reader, state, 0);
    SkipSbrInvf(reader, state);
    ParseSbrEnvelope(reader, state, 0, false);
    ParseSbrNoise(reader, state, 0, false);
    SkipSbrHarmonics(reader, state);
    ParseSbrExtendedData(reader, state);
    return true;
}

/// sbr_channel_pair_element().
bool ParseSbrChannelPair(SPL::BitstreamReader& reader, AACSbrState& state) {
    if (reader.ReadBit()) reader.SkipBits(8);  // bs_data_extra, two bs_reserved
    const bool coupled = reader.ReadBit() != 0;
    if (!ParseSbrGrid(reader, state, 0)) return false;
    if (coupled) {
        CopySbrGrid(state);
    } else if (!ParseSbrGrid(reader, state, 1)) {
        return false;
    }
    ParseSbrDtdf(reader, state, 0);
    // Coupled channels share the grid but not the direction flags, so these are read for both
    // channels either way.
    ParseSbrDtdf(reader, state, 1);
    SkipSbrInvf(reader, state);
    if (coupled) {
        // A coupled pair sends all of the first channel's data and then the second's, with one set
        // of inverse filtering modes for both. An uncoupled pair sends both sets of modes, both
        // envelopes and then both noise floors.
        ParseSbrEnvelope(reader, state, 0, true);
        ParseSbrNoise(reader, state, 0, true);
        ParseSbrEnvelope(reader, state, 1, true);
        ParseSbrNoise(reader, state, 1, true);
    } else {
        SkipSbrInvf(reader, state);
        ParseSbrEnvelope(reader, state, 0, false);
        ParseSbrEnvelope(reader, state, 1, false);
        ParseSbrNoise(reader, state, 0, false);
        ParseSbrNoise(reader, state, 1, false);
    }
    SkipSbrHarmonics(reader, state);
    SkipSbrHarmonics(reader, state);
    ParseSbrExtendedData(reader, state);
    return true;
}

}  // namespace

bool ParseSbrExtension(AACSbrState& state, ByteSpan payload, SbrElement element, uint8_t extension_type,
                       uint32_t sbr_sampling_frequency) {
    SPL::BitstreamReader reader(payload);
    // The padding that stands in for extension_type, which the caller has already read.
    reader.SkipBits(4);
    if (extension_type == EXT_SBR_DATA_CRC) reader.SkipBits(10);  // bs_sbr_crc_bits
    if (reader.ReadBit()) {                                       // bs_header_flag
        state.header.Read(reader);
        // Replaces the verdict of the last header too: after a header without tables, payloads
        // without a header are refused until a good one arrives.
        state.bands_valid = ComputeSbrTables(state.header, sbr_sampling_frequency, state.bands);
    }
    // A payload without a header relies on the tables of an earlier one. Without tables the number
    // of values per envelope is unknown and nothing further can be read.
    if (!state.bands_valid || reader.HasError()) return false;

    const bool parsed = element == SbrElement::kChannelPair ? ParseSbrChannelPair(reader, state)
                                                            : ParseSbrSingleChannel(reader, state);
    return parsed && !reader.HasError();
}

}  // namespace trovix::SPL_AAC
