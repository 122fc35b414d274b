// AudioSpecificConfig() of ISO/IEC 14496-3, 1.6.2.1, for the AAC object types.
#pragma once

#include "parsers/aac/ga_specific_config.h"

namespace trovix::SPL_AAC {

class AACAudioSpecificConfig : public SPL::BaseHeaderSimple {
public:
    /// The rest of the reader is the configuration.
    static constexpr uint64_t kRestOfReader = UINT64_MAX;
    /// Its length is not known, as in a StreamMuxConfig of audioMuxVersion 0.
    static constexpr uint64_t kUnknownLength = 0;

    /// Valid for the object types 1 to 4, 6 and 7 at a sampling frequency other than 0; with explicit SBR
    /// signalling (object type 5 or 29) the object type that follows counts. Backward-compatible signalling
    /// after the core's configuration is looked for only within `length_bits`, the length of the
    /// configuration when the enclosing syntax gives it.
    bool Parse(SPL::BitstreamReader& reader, uint64_t length_bits = kRestOfReader);
    bool ParseBytes(ByteSpan data);

    uint8_t audioObjectType = 0;
    uint8_t extensionAudioObjectType = 0;
    uint8_t samplingFrequencyIndex = 0;  ///< Of the AAC core; 15 when its frequency is explicit.
    /// Hz. With explicit SBR signalling that of the core, with backward-compatible signalling the output's.
    uint32_t samplingFrequency = 0;
    uint8_t channelConfiguration = 0;
    uint8_t channels = 0;
    uint8_t sbrPresent = 0;
    uint8_t psPresent = 0;
};

/// samplingFrequencyIndex and, for the escape 15, the 24-bit frequency; 0 for a reserved index.
uint32_t read_sampling_frequency(SPL::BitstreamReader& reader, uint8_t& index);

/// A parse from memory of a header that parses from a bit reader.
template <class Header>
bool parse_bytes(Header& header, ByteSpan data) {
    SPL::BitstreamReader reader(data);
    return header.Parse(reader);
}

}  // namespace trovix::SPL_AAC
