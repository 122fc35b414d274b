// GASpecificConfig() of ISO/IEC 14496-3, 4.4.1.
#pragma once

#include "parsers/aac/program_config_element.h"

namespace trovix::SPL_AAC {

class AACGASpecificConfig : public SPL::BaseHeaderSimple {
public:
    /// `alignment_offset` is the bit position, modulo 8, at which the enclosing AudioSpecificConfig starts.
    /// Valid unless the reader ran out.
    bool Parse(SPL::BitstreamReader& reader, uint8_t channelConfiguration, uint8_t audioObjectType,
               uint8_t alignment_offset);
    bool ParseBytes(ByteSpan data, uint8_t channelConfiguration, uint8_t audioObjectType);

    uint8_t channels = 0;  ///< Those of the program config element, with channel configuration 0; else 0.
};

}  // namespace trovix::SPL_AAC
