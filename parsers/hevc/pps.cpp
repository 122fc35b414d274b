/*
 * Reads a picture parameter set as far as the flag that announces scaling lists, then accepts or
 * refuses it as a whole. ParsePayload follows the syntax order and leaves tiles and deblocking to
 * helpers, all drawing on one reader, so a skipped or reordered read would shift every later
 * field. Elements absent from the bitstream are not assigned, and hold whatever they had after
 * Restart. A strict parse also applies the ranges in HasUsualDefaults, once the payload has been
 * read.
 */
#include "parsers/hevc/pps.h"

#include <algorithm>

#include "parsers/hevc/sps.h"

namespace trovix::SPL_HEVC {
namespace {

constexpr uint32_t kMaxPpsId = 63;
/// A tile is at least one block wide, and no level allows a side of more than 16888 samples (A.4.1).
constexpr uint32_t kMaxTilesPerSide = 1056;

std::vector<uint32_t> read_tile_sizes(SPL::BitstreamReader& reader, uint32_t count) {
    std::vector<uint32_t> sizes(count);
    for (uint32_t& size : sizes) size = reader.ReadUE();
    return sizes;
}

}  // namespace

bool THEVCHdrPPS::ParseBuffer(ByteSpan data, SPL::Strictness strictness) {
    Restart();
    if (!ParseHeader(data, kNalPps, kNalPps)) return false;
    SPL::BitstreamReader reader = PayloadOf(data);
    const bool in_range =
        ParsePayload(reader) && (strictness == SPL::Strictness::kLenient || HasUsualDefaults());
    return in_range ? Accept(reader) : Refuse(reader);
}

bool THEVCHdrPPS::ParsePayload(SPL::BitstreamReader& reader) {
    pps_pic_parameter_set_id = reader.ReadUE();
    pps_seq_parameter_set_id = reader.ReadUE();
    dependent_slice_segments_enabled_flag = reader.ReadFlag();
    output_flag_present_flag = reader.ReadFlag();
    num_extra_slice_header_bits = reader.ReadBits(3);
    sign_data_hiding_enabled_flag = reader.ReadFlag();
    cabac_init_present_flag = reader.ReadFlag();
    num_ref_idx_l0_default_active_minus1 = reader.ReadUE();
    num_ref_idx_l1_default_active_minus1 = reader.ReadUE();
    init_qp_minus26 = reader.ReadSE();
    constrained_intra_pred_flag = reader.ReadFlag();
    transform_skip_enabled_flag = reader.ReadFlag();
    if (read_flag(reader, cu_qp_delta_enabled_flag)) diff_cu_qp_delta_depth = reader.ReadUE();
    pps_cb_qp_offset = reader.ReadSE();
    pps_cr_qp_offset = reader.ReadSE();
    pps_slice_chroma_qp_offsets_present_flag = reader.ReadFlag();
    weighted_pred_flag = reader.ReadFlag();
    weighted_bipred_flag = reader.ReadFlag();
    transquant_bypass_enabled_flag = reader.ReadFlag();
    tiles_enabled_flag = reader.ReadFlag();
    entropy_coding_sync_enabled_flag = reader.ReadFlag();
    // Stops at once on a bad tile count, since the position of all later elements depends on how
    // many sizes follow.
    if (tiles_enabled_flag && !ParseTiles(reader)) return false;
    pps_loop_filter_across_slices_enabled_flag = reader.ReadFlag();
    if (read_flag(reader, deblocking_filter_control_present_flag)) ParseDeblockingControl(reader);
    pps_scaling_list_data_present_flag = reader.ReadFlag();
    // The identifiers are read first but judged last, so a set refused for them has its other
    // fields filled in.
    return pps_pic_parameter_set_id <= kMaxPpsId && pps_seq_parameter_set_id <= kMaxSpsId;
}

bool THEVCHdrPPS::ParseTiles(SPL::BitstreamReader& reader) {
    num_tile_columns_minus1 = reader.ReadUE();
    num_tile_rows_minus1 = reader.ReadUE();
    // Checked before the sizes are read, because these counts set the lengths of the vectors. The
    // fields are one less than the number of tiles: 1055 passes as 1056 tiles, 1056 is refused.
    // The limit follows from blocks at least 16 samples wide, as 16888 / 16 rounds up to 1056.
    if (std::max(num_tile_columns_minus1, num_tile_rows_minus1) >= kMaxTilesPerSide) return false;
    if (!read_flag(reader, uniform_spacing_flag)) {
        // The last column and row have no coded size and take what is left of the picture: a
        // num_tile_columns_minus1 of 3 means four columns but three widths.
        column_width_minus1 = read_tile_sizes(reader, num_tile_columns_minus1);
        row_height_minus1 = read_tile_sizes(reader, num_tile_rows_minus1);
    }
    loop_filter_across_tiles_enabled_flag = reader.ReadFlag();
    return true;
}

void THEVCHdrPPS::ParseDeblockingControl(SPL::BitstreamReader& reader) {
    deblocking_filter_override_enabled_flag = reader.ReadFlag();
    // The two offsets are coded only when the filter stays enabled.
    if (read_flag(reader, pps_deblocking_filter_disabled_flag)) return;
    pps_beta_offset_div2 = reader.ReadSE();
    pps_tc_offset_div2 = reader.ReadSE();
}

bool THEVCHdrPPS::HasUsualDefaults() const {
    constexpr uint32_t kMaxReferenceIndex = 14;
    // The bound is -(26 + 6 * (bit depth - 8)), so 14 bits give -(26 + 36) = -62. The real depth
    // is in the SPS, which is not consulted here, so an 8-bit stream is held to the same bound.
    constexpr int32_t kMinInitQpMinus26 = -62;  // For 14-bit samples.
    constexpr int32_t kMaxInitQpMinus26 = 25;
    constexpr int32_t kMaxChromaQpOffset = 12;
    return std::max(num_ref_idx_l0_default_active_minus1, num_ref_idx_l1_default_active_minus1) <=
               kMaxReferenceIndex &&
           init_qp_minus26 >= kMinInitQpMinus26 && init_qp_minus26 <= kMaxInitQpMinus26 &&
           std::max(std::abs(pps_cb_qp_offset), std::abs(pps_cr_qp_offset)) <= kMaxChromaQpOffset;
}

}  // namespace trovix::SPL_HEVC
