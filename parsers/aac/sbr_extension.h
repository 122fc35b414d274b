// The SBR extension payload of a fill element: sbr_extension_data() of ISO/IEC 14496-3, read far enough to
// find its header and a parametric stereo extension.
#pragma once

#include "parsers/aac/sbr_frequency_bands.h"
#include "platform/io/bytes.h"

namespace trovix::SPL_AAC {

/// The SBR element that a payload belongs to: that of the channel element before its fill element.
enum class SbrElement : uint8_t { kSingleChannel, kChannelPair };

enum SbrExtensionType : uint8_t { EXT_SBR_DATA = 13, EXT_SBR_DATA_CRC = 14 };

/// What one SBR stream carries from payload to payload: the last header and its tables, and the time grid
/// of each channel in the last payload.
struct AACSbrState {
    static constexpr size_t kMaxEnvelopes = 5;
    static constexpr size_t kMaxNoiseFloors = 2;

    SbrHeader header;
    SbrFrequencyBands bands;
    bool bands_valid = false;  ///< The last header gave tables.

    uint8_t amp_res[2] = {};  ///< Of the envelopes of each channel: bs_amp_res, 0 in a FIXFIX grid of one.
    int32_t envelopes[2] = {};
    uint32_t freq_res[2][kMaxEnvelopes] = {};
    int32_t noise_floors[2] = {};
    uint32_t df_env[2][kMaxEnvelopes] = {};
    uint32_t df_noise[2][kMaxNoiseFloors] = {};
    uint8_t ps_found = 0;  ///< Extended data began with the parametric stereo id.
};

/// Reads an SBR payload: `payload` holds the fill element's bits from those after extension_type on, behind
/// four bits of padding. `sbr_sampling_frequency` is twice the AAC core's. Returns false when the payload has
/// no usable header (none so far, or tables that break the standard's limits) or breaks the syntax; what was
/// read until then stays in `state`.
bool ParseSbrExtension(AACSbrState& state, ByteSpan payload, SbrElement element, uint8_t extension_type,
                       uint32_t sbr_sampling_frequency);

}  // namespace trovix::SPL_AAC
