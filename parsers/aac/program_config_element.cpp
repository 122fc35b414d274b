/*
 * Reads a program config element, which lists the channel elements of a layout, and derives the
 * number of channels from it. The counts come first and the lists later in the same fixed order,
 * so each list is read with a count stored earlier. Everything is taken through the caller's
 * reader, which may stand in the middle of a byte.
 */
#include "parsers/aac/program_config_element.h"

namespace trovix::SPL_AAC {
namespace {

/// Reads `count` elements and answers the channels they hold.
uint8_t read_channel_elements(SPL::BitstreamReader& reader, uint8_t count,
                              std::vector<AACChannelElement>& into) {
    uint8_t channels = 0;
    for (uint8_t i = 0; i < count; ++i) {
        // A pair counts as two channels, a single element as one. The flag is read in a statement
        // of its own because it precedes the 4-bit tag.
        const auto is_cpe = static_cast<uint8_t>(reader.ReadBit());
        into.push_back({is_cpe, static_cast<uint8_t>(reader.ReadBits(4))});
        channels += is_cpe ? 2 : 1;
    }
    return channels;
}

void read_tags(SPL::BitstreamReader& reader, uint8_t count, std::vector<uint8_t>& into) {
    for (uint8_t i = 0; i < count; ++i) into.push_back(static_cast<uint8_t>(reader.ReadBits(4)));
}

}  // namespace

bool AACProgramConfigElement::Parse(SPL::BitstreamReader& reader, uint8_t alignment_offset) {
    Reset();
    const auto u8 = [&](uint32_t count) { return static_cast<uint8_t>(reader.ReadBits(count)); };
    element_instance_tag = u8(4);
    object_type = u8(2);
    sampling_frequency_index = u8(4);
    num_front_channel_elements = u8(4);
    num_side_channel_elements = u8(4);
    num_back_channel_elements = u8(4);
    num_lfe_channel_elements = u8(2);
    num_assoc_data_elements = u8(3);
    num_valid_cc_elements = u8(4);
    mono_mixdown_present = u8(1);
    // An absent field is set to 0 without touching the reader.
    mono_mixdown_element_number = mono_mixdown_present ? u8(4) : 0;
    stereo_mixdown_present = u8(1);
    stereo_mixdown_element_number = stereo_mixdown_present ? u8(4) : 0;
    matrix_mixdown_idx_present = u8(1);
    matrix_mixdown_idx = matrix_mixdown_idx_present ? u8(2) : 0;
    pseudo_surround_enable = matrix_mixdown_idx_present ? u8(1) : 0;

    // Each parse describes its own element only.
    front_elements.clear();
    side_elements.clear();
    back_elements.clear();
    lfe_element_tag_select.clear();
    assoc_data_element_tag_select.clear();
    cc_elements.clear();
    front_channels = read_channel_elements(reader, num_front_channel_elements, front_elements);
    side_channels = read_channel_elements(reader, num_side_channel_elements, side_elements);
    back_channels = read_channel_elements(reader, num_back_channel_elements, back_elements);
    read_tags(reader, num_lfe_channel_elements, lfe_element_tag_select);
    read_tags(reader, num_assoc_data_elements, assoc_data_element_tag_select);
    for (uint8_t i = 0; i < num_valid_cc_elements; ++i) {
        const uint8_t is_ind_sw = u8(1);
        cc_elements.push_back({is_ind_sw, u8(4)});
    }

    // byte_alignment() counts from the start of the enclosing structure.
    const auto misalignment = static_cast<uint32_t>((reader.GetBitPosition() - alignment_offset) % 8);
    // At position 47 with offset 5 the distance is 42 bits, 2 past a byte boundary, so 6 bits are
    // skipped. Without the offset, an element inside a configuration that starts mid-byte would be
    // aligned to the wrong bit.
    if (misalignment != 0) reader.SkipBits(8 - misalignment);
    comment_field_bytes = 0;
    // With fewer than 8 bits left the comment is taken as absent and its length stays 0.
    if (reader.GetBitsLeft() >= 8) {
        comment_field_bytes = u8(8);
        reader.SkipBits(uint64_t{comment_field_bytes} * 8);
    }
    return SetValid();
}

uint8_t AACProgramConfigElement::GetChannelCount() const {
    // Each LFE element is one channel. A single and a pair in front, a pair at the back and one
    // LFE make 3 + 2 + 1 = 6. The largest sum, 3 × 30 + 3 = 93, fits the type.
    return static_cast<uint8_t>(front_channels + side_channels + back_channels + num_lfe_channel_elements);
}

}  // namespace trovix::SPL_AAC
