// Spectral band replication that an AAC stream carries without saying so in its headers (implicit signalling,
// ISO/IEC 14496-3, 1.6.5): it shows only in a fill element of the coded frames. The host is told the output
// format at open, so the first raw_data_block is walked for it, and the AAC decoder module is asked whether
// it will apply what was found.
#pragma once

#include <trovix/importer_info.h>

#include "parsers/base/bitstream_reader.h"

namespace trovix {

struct SbrProbe {
    uint8_t sbr_result = 0;  ///< `aac_sbr_mode`: AAC_SBR_PS for a one-channel core with a usable header.
    uint8_t counted_channels = 0;  ///< Of the block's channel elements; 2 for AAC_SBR_PS.
};

/// Walks the raw_data_block that the reader stands on, which should hold no more than the frame.
/// `object_type` is the audio object type (the ADTS profile plus 1), `sampling_index` that of the AAC core.
SbrProbe probe_aac_raw_data_block(SPL::BitstreamReader& reader, uint8_t object_type, uint8_t sampling_index);

/// The two framings take a confirmed probe into the stream's format in their own ways.
enum class AacFraming : uint8_t { adts, loas };

/// Keeps the probe in the stream's description and, when the AAC decoder module will decode SBR (or is not
/// there to be asked), doubles the rate and the samples per frame and takes the channels that the decoder
/// will give. Otherwise seven channels, which no channel configuration gives, are eight.
void apply_sbr_probe(mpegInInfo& info, const SbrProbe& probe, AacFraming framing);

}  // namespace trovix
