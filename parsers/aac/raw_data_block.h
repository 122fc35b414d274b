// A walk through the first raw_data_block() of a frame (ISO/IEC 14496-3, 4.4.2.1): every element is read so
// that the fill elements with SBR data are reached, and what the block says of SBR, parametric stereo and its
// program configuration is kept.
#pragma once

#include "parsers/aac/program_config_element.h"
#include "parsers/aac/sbr_extension.h"

namespace trovix::SPL_AAC {

enum ElementId : uint8_t {
    ID_SCE = 0,
    ID_CPE = 1,
    ID_CCE = 2,
    ID_LFE = 3,
    ID_DSE = 4,
    ID_PCE = 5,
    ID_FIL = 6,
    ID_END = 7,
};

class AACRaw : public SPL::BaseHeaderSimple {
public:
    /// Walks from the reader's position, which should hold no more than the frame. `profile` is that of the
    /// ADTS header (the audio object type less 1). Running out of data ends the walk as valid; a value the
    /// syntax does not allow, a coupling channel element or a sampling frequency index without scale factor
    /// bands makes it invalid. The two flags and the SBR state are kept from walk to walk.
    bool Parse(SPL::BitstreamReader& reader, uint32_t profile, uint8_t sampling_frequency_index);

    uint8_t channels = 0;  ///< Of the channel elements of the last walk: 1 a single or LFE channel, 2 a pair.
    uint8_t sbr_present = 0;  ///< An SBR fill element followed a single channel or channel pair element.
    uint8_t ps_present = 0;   ///< Its SBR data had a parametric stereo extension.
    AACProgramConfigElement pce;
    uint32_t sample_rate = 0;  ///< Of the AAC core.
    AACSbrState sbr;

private:
    bool ParseElement(SPL::BitstreamReader& reader, uint32_t id, uint8_t audio_object_type,
                      uint8_t sampling_index);
    bool ParseChannelPair(SPL::BitstreamReader& reader, uint8_t audio_object_type, uint8_t sampling_index);
    void ParseFill(SPL::BitstreamReader& reader);

    uint32_t previous_id_ = ID_END;
};

}  // namespace trovix::SPL_AAC
