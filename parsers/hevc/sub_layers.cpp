/*
 * Reads the structures that hold data per temporal sub-layer: profile and level, picture buffering
 * and HRD parameters. Each public function takes the index of the highest sub-layer, not the
 * number of them, and expects the reader at the first bit of its structure. The part common to all
 * sub-layers comes first, and in the HRD its flags decide which codes each sub-layer has.
 * Strictness affects only the profile checks; the limit on CPB entries holds in both modes.
 */
#include "parsers/hevc/sub_layers.h"

#include <array>

namespace trovix::SPL_HEVC {
namespace {

using SPL::BitstreamReader;

constexpr uint32_t kMainProfile = 1;
constexpr uint32_t kStillPictureProfile = 3;
constexpr uint32_t kRangeExtensionsProfile = 4;
constexpr uint32_t kHighThroughputProfile = 5;
constexpr uint32_t kScalableProfile = 7;
constexpr uint32_t kMaxCpbCount = 32;

// The flag of profile 0 was read first and is the top bit, so shifting left by idc brings up the
// profile's own flag. For idc 1 with flags 0x60000000, the shift by 1 gives 0xC0000000, whose top
// bit is set, and the shift by 8 for a highest_idc of 7 leaves 0, so the profile is known. An idc
// above highest_idc fails as well, since its own flag then counts as a higher one.
bool is_known_profile(uint32_t space, uint32_t idc, uint32_t compatibility_flags, uint32_t highest_idc) {
    const bool compatible_with_itself = (compatibility_flags << idc >> 31) != 0;
    const bool names_higher_profile = compatibility_flags << (highest_idc + 1) != 0;
    return space == 0 && compatible_with_itself && !names_higher_profile;
}

void read_general_constraints(BitstreamReader& reader, HEVCProfileTierLevel& general) {
    const uint32_t idc = general.general_profile_idc;
    general.general_progressive_source_flag = reader.ReadFlag();
    general.general_interlaced_source_flag = reader.ReadFlag();
    general.general_non_packed_constraint_flag = reader.ReadFlag();
    general.general_frame_only_constraint_flag = reader.ReadFlag();
    // Both branches consume 43 bits, here 9 flags and 34 skipped bits. With the four flags before
    // and the one after, this part is 48 bits long for every profile.
    if (idc >= kRangeExtensionsProfile && idc <= kScalableProfile) {
        general.general_max_12bit_constraint_flag = reader.ReadFlag();
        general.general_max_10bit_constraint_flag = reader.ReadFlag();
        general.general_max_8bit_constraint_flag = reader.ReadFlag();
        general.general_max_422chroma_constraint_flag = reader.ReadFlag();
        general.general_max_420chroma_constraint_flag = reader.ReadFlag();
        general.general_max_monochrome_constraint_flag = reader.ReadFlag();
        general.general_intra_constraint_flag = reader.ReadFlag();
        general.general_one_picture_only_constraint_flag = reader.ReadFlag();
        general.general_lower_bit_rate_constraint_flag = reader.ReadFlag();
        reader.SkipBits(34);
    } else {
        reader.SkipBits(43);
    }
    // The read stands first in the condition, so the bit is consumed for other profiles too, where
    // it does not count as this flag.
    general.general_inbld_flag = reader.ReadFlag() && idc >= kMainProfile && idc <= kHighThroughputProfile;
}

/// Returns whether the profile is a known one.
bool skip_sub_layer_profile(BitstreamReader& reader) {
    const uint32_t space = reader.ReadBits(2);
    reader.SkipBits(1);  // sub_layer_tier_flag
    const uint32_t idc = reader.ReadBits(5);
    const uint32_t compatibility_flags = reader.ReadBits(32);
    reader.SkipBits(48);  // The source and constraint flags.
    // All 88 bits are consumed before the verdict, so a lenient caller can go on with the level
    // that follows.
    return is_known_profile(space, idc, compatibility_flags, kStillPictureProfile);
}

void read_common_hrd_info(BitstreamReader& reader, HEVCHrdParameters& hrd) {
    hrd.nal_hrd_parameters_present_flag = reader.ReadFlag();
    hrd.vcl_hrd_parameters_present_flag = reader.ReadFlag();
    if (!hrd.HasDelays()) return;
    // This flag also decides on cpb_size_du_scale below and on two more codes in each entry of
    // read_cpb_entries.
    if (read_flag(reader, hrd.sub_pic_hrd_params_present_flag)) {
        hrd.tick_divisor_minus2 = reader.ReadBits(8);
        hrd.du_cpb_removal_delay_increment_length_minus1 = reader.ReadBits(5);
        hrd.sub_pic_cpb_params_in_pic_timing_sei_flag = reader.ReadFlag();
        hrd.dpb_output_delay_du_length_minus1 = reader.ReadBits(5);
    }
    hrd.bit_rate_scale = reader.ReadBits(4);
    hrd.cpb_size_scale = reader.ReadBits(4);
    if (hrd.sub_pic_hrd_params_present_flag) hrd.cpb_size_du_scale = reader.ReadBits(4);
    hrd.initial_cpb_removal_delay_length_minus1 = reader.ReadBits(5);
    hrd.au_cpb_removal_delay_length_minus1 = reader.ReadBits(5);
    hrd.dpb_output_delay_length_minus1 = reader.ReadBits(5);
}

std::vector<HEVCCpbEntry> read_cpb_entries(BitstreamReader& reader, uint32_t count, bool has_sub_pictures) {
    std::vector<HEVCCpbEntry> entries(count);
    for (HEVCCpbEntry& entry : entries) {
        entry.bit_rate_value_minus1 = reader.ReadUE();
        entry.cpb_size_value_minus1 = reader.ReadUE();
        if (has_sub_pictures) {
            entry.cpb_size_du_value_minus1 = reader.ReadUE();
            entry.bit_rate_du_value_minus1 = reader.ReadUE();
        }
        entry.cbr_flag = reader.ReadFlag();
    }
    return entries;
}

bool read_sub_layer_hrd(BitstreamReader& reader, const HEVCHrdParameters& common, HEVCSubLayerHrd& layer) {
    layer.fixed_pic_rate_general_flag = reader.ReadFlag();
    // A set general flag implies this one, and the bit is then not coded; the short circuit leaves
    // it unread.
    layer.fixed_pic_rate_within_cvs_flag = layer.fixed_pic_rate_general_flag || reader.ReadFlag();
    if (layer.fixed_pic_rate_within_cvs_flag) {
        layer.elemental_duration_in_tc_minus1 = reader.ReadUE();
    } else {
        layer.low_delay_hrd_flag = reader.ReadFlag();
    }
    // A low-delay sub-layer does not code the count, so cpb_cnt_minus1 keeps its initial value.
    if (!layer.low_delay_hrd_flag) layer.cpb_cnt_minus1 = reader.ReadUE();
    // Checked before 1 is added: a code of 0xFFFFFFFF would wrap to a count of 0, and other large
    // ones would allocate huge lists.
    if (layer.cpb_cnt_minus1 >= kMaxCpbCount) return false;

    const uint32_t count = layer.cpb_cnt_minus1 + 1;
    const bool has_sub_pictures = common.sub_pic_hrd_params_present_flag;
    // The NAL entries come before the VCL ones, and both lists have the same length.
    if (common.nal_hrd_parameters_present_flag) layer.nal = read_cpb_entries(reader, count, has_sub_pictures);
    if (common.vcl_hrd_parameters_present_flag) layer.vcl = read_cpb_entries(reader, count, has_sub_pictures);
    return true;
}

}  // namespace

bool read_profile_tier_level(BitstreamReader& reader, uint32_t max_sub_layers_minus1, bool strict,
                             HEVCProfileTierLevel& general) {
    general.general_profile_space = reader.ReadBits(2);
    general.general_tier_flag = reader.ReadFlag();
    general.general_profile_idc = reader.ReadBits(5);
    general.general_profile_compatibility_flags = reader.ReadBits(32);
    if (strict && !is_known_profile(general.general_profile_space, general.general_profile_idc,
                                    general.general_profile_compatibility_flags, kScalableProfile)) {
        return false;
    }
    read_general_constraints(reader, general);
    general.general_level_idc = reader.ReadBits(8);
    // With a single sub-layer not even the presence flags are coded.
    if (max_sub_layers_minus1 == 0) return true;

    // There is always room for eight pairs of flags; those without a sub-layer are reserved.
    struct Presence {
        bool profile;
        bool level;
    };
    std::array<Presence, 8> present{};
    // A braced list is evaluated from left to right, which keeps the profile flag ahead of the
    // level flag.
    for (Presence& layer : present) layer = {reader.ReadFlag(), reader.ReadFlag()};
    // All 16 flags have to be read before the first sub-layer's data. The index must not exceed 8,
    // the size of the array; the SPS takes it from 3 bits, so it is at most 7 there.
    for (const Presence& layer : std::span(present).first(max_sub_layers_minus1)) {
        // strict is tested last so that a lenient parse still skips the profile's bits.
        if (layer.profile && !skip_sub_layer_profile(reader) && strict) return false;
        if (layer.level) reader.SkipBits(8);
    }
    return true;
}

// With for_each clear the result is one entry that serves all sub-layers; with it set and an index
// of 2 there are 3, lowest sub-layer first.
std::vector<HEVCSubLayerOrdering> read_sub_layer_ordering(BitstreamReader& reader,
                                                          uint32_t max_sub_layers_minus1, bool for_each) {
    std::vector<HEVCSubLayerOrdering> entries(for_each ? max_sub_layers_minus1 + 1 : 1);
    for (HEVCSubLayerOrdering& entry : entries) entry = {reader.ReadUE(), reader.ReadUE(), reader.ReadUE()};
    return entries;
}

bool read_hrd_parameters(BitstreamReader& reader, bool has_common_info, uint32_t max_sub_layers_minus1,
                         HEVCHrdParameters& hrd) {
    // Without the common part, the sub-layers are read by the flags that hrd already holds, so the
    // caller must have set them.
    if (has_common_info) read_common_hrd_info(reader, hrd);
    // Entries from an earlier read are dropped. After a failure the list has its full length, but
    // the entries from the failed one on are incomplete.
    hrd.sub_layers.assign(max_sub_layers_minus1 + 1, {});
    for (HEVCSubLayerHrd& layer : hrd.sub_layers) {
        if (!read_sub_layer_hrd(reader, hrd, layer)) return false;
    }
    return true;
}

}  // namespace trovix::SPL_HEVC
