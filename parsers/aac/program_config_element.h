// program_config_element() of ISO/IEC 14496-3, 4.4.1.1.
#pragma once

#include <vector>

#include "parsers/base/header.h"

namespace trovix::SPL_AAC {

struct AACChannelElement {
    uint8_t is_cpe;  ///< A channel pair, which counts two channels.
    uint8_t tag_select;
};

struct AACCouplingElement {
    uint8_t is_ind_sw;
    uint8_t tag_select;
};

class AACProgramConfigElement : public SPL::BaseHeaderSimple {
public:
    /// `alignment_offset` is the bit position, modulo 8, at which the enclosing structure starts, for the
    /// byte alignment before the comment. Reads the whole element; running out of data is left to the reader.
    bool Parse(SPL::BitstreamReader& reader, uint8_t alignment_offset);

    /// Front, side, back and LFE channels.
    uint8_t GetChannelCount() const;

    uint8_t element_instance_tag = 0;
    uint8_t object_type = 0;
    uint8_t sampling_frequency_index = 0;
    uint8_t num_front_channel_elements = 0;
    uint8_t front_channels = 0;
    uint8_t num_side_channel_elements = 0;
    uint8_t side_channels = 0;
    uint8_t num_back_channel_elements = 0;
    uint8_t back_channels = 0;
    uint8_t num_lfe_channel_elements = 0;
    uint8_t num_assoc_data_elements = 0;
    uint8_t num_valid_cc_elements = 0;
    uint8_t mono_mixdown_present = 0;
    uint8_t mono_mixdown_element_number = 0;
    uint8_t stereo_mixdown_present = 0;
    uint8_t stereo_mixdown_element_number = 0;
    uint8_t matrix_mixdown_idx_present = 0;
    uint8_t matrix_mixdown_idx = 0;
    uint8_t pseudo_surround_enable = 0;
    std::vector<AACChannelElement> front_elements;
    std::vector<AACChannelElement> side_elements;
    std::vector<AACChannelElement> back_elements;
    std::vector<uint8_t> lfe_element_tag_select;
    std::vector<uint8_t> assoc_data_element_tag_select;
    std::vector<AACCouplingElement> cc_elements;
    uint8_t comment_field_bytes = 0;
};

}  // namespace trovix::SPL_AAC
