// Spectral band replication that an AAC stream carries without saying so in its headers (implicit signalling,
// ISO/IEC 14496-3, 1.6.5): it shows only in a fill element of the coded frames. The host is told the output
// format at open, so the first raw_data_block is walked for it, and the AAC decoder module is asked whether
// it will apply what was found.
#pragma once

#include <trovix/importer_info.h>

#include <optional>

#include "parsers/aac/stream_mux_config.h"
#include "parsers/base/bitstream_reader.h"

namespace trovix {

struct SbrProbe {
    uint8_t sbr_result = 0;  ///< `aac_sbr_mode`: AAC_SBR_PS for a one-channel core with a usable header.
    uint8_t counted_channels = 0;  ///< Of the block's channel elements; 2 for AAC_SBR_PS.
};

/// Walks the raw_data_block that the reader stands on, which should hold no more than the frame.
/// `object_type` is the audio object type (the ADTS profile plus 1), `sampling_index` that of the AAC core.
SbrProbe probe_aac_raw_data_block(SPL::BitstreamReader& reader, uint8_t object_type, uint8_t sampling_index);

/// What a LOAS frame that carries its StreamMuxConfig says (ISO/IEC 14496-3, 1.7.3).
struct LoasConfiguration {
    uint8_t audioMuxVersion = 0;
    SPL_AAC::AACAudioSpecificConfig config;  ///< Of the first stream.
    size_t payload_byte = 0;                 ///< The first byte of the frame's payload.
};

/// Reads the StreamMuxConfig and the first PayloadLengthInfo of `frame`, which begins with its LOAS header,
/// and leaves `reader` (over `frame`) on the payload of the first stream. Nothing for a frame that uses the
/// configuration of an earlier one, or one that does not parse.
std::optional<LoasConfiguration> read_loas_configuration(ByteSpan frame, SPL::BitstreamReader& reader);

/// The two framings take a confirmed probe into the stream's format in their own ways.
enum class AacFraming : uint8_t { adts, loas };

/// Keeps the probe in the stream's description and, when the AAC decoder module will decode SBR (or is not
/// there to be asked), doubles the rate and the samples per frame and takes the channels that the decoder
/// will give. Otherwise seven channels, which no channel configuration gives, are eight.
void apply_sbr_probe(mpegInInfo& info, const SbrProbe& probe, AacFraming framing);

}  // namespace trovix
