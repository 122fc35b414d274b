/*
 * Reads a slice header up to the fields that identify its picture and reference marking, and in a
 * strict parse on to the deblocking offsets. The header cannot be read alone: the slice names a
 * picture parameter set, which names a sequence parameter set, and these two decide which fields
 * are present and how wide they are. The steps consume one shared reader, so they must run in
 * stream order, and later steps test members that earlier ones set, such as slice_type,
 * field_pic_flag and the reference counts. Values that are not kept still have to be skipped for
 * the next field to line up.
 */
#include "parsers/h264/slice.h"

namespace trovix::SPL_H264 {
namespace {

using SPL::BitstreamReader;

constexpr uint32_t kMaxSliceType = 9;
constexpr uint32_t kMaxReferenceIndex = 31;

/// modification_of_pic_nums_idc, Tables 7-7 and H-3.
enum ListModification : uint32_t {
    kSubtractPicNum,
    kAddPicNum,
    kLongTermPicNum,
    kEndOfModifications,
    kSubtractViewIndex,
    kAddViewIndex,
};

/// memory_management_control_operation, Table 7-9.
constexpr uint32_t kEndOfOperations = 0;
constexpr uint32_t kUnmarkAllReferences = 5;
// How many Exp-Golomb codes follow each operation, indexed by its number. Operation 3 has two, a
// picture number and a long-term index; operation 5 has none.
constexpr std::array<uint8_t, 7> kOperandsOfOperation = {0, 1, 1, 2, 1, 0, 1};

// Each entry has a flag for luma, followed by a weight and an offset, then one for chroma,
// followed by such a pair for both Cb and Cr. last_index is inclusive, so 0 still means one entry.
void skip_weights(BitstreamReader& reader, uint32_t last_index, bool has_chroma) {
    for (uint32_t i = 0; i <= last_index && !reader.HasError(); ++i) {
        if (reader.ReadFlag()) skip_codes(reader, 2);
        if (has_chroma && reader.ReadFlag()) skip_codes(reader, 4);
    }
}

}  // namespace

bool H264HdrSlice::Parse(ByteSpan data, const H264SpsMap& sps_map, const H264PpsMap& pps_map,
                         SPL::Strictness strictness) {
    const bool strict = strictness == SPL::Strictness::kStrict;
    Restart();
    if (!ReadNalHeader(data)) return false;
    const bool has_slice_header = nal_unit_type == kNalSlice || nal_unit_type == kNalIdrSlice ||
                                  nal_unit_type == kNalSliceExtension ||
                                  (!strict && nal_unit_type == kNalSlicePartitionA);
    if (!has_slice_header) return SetInvalid();

    BitstreamReader reader = PayloadOf(data);
    // Must come before the payload, because IsIdr depends on non_idr_flag for this NAL type and
    // decides whether idr_pic_id is read.
    if (nal_unit_type == kNalSliceExtension && !ParseMultiviewExtension(reader)) return Refuse(reader);
    return ParsePayload(reader, sps_map, pps_map, strict) ? Accept(reader) : Refuse(reader);
}

bool H264HdrSlice::ParseMultiviewExtension(BitstreamReader& reader) {
    // With this flag set, the bits that follow have the scalable layout, not the multiview one
    // read below, so the slice is refused.
    if (read_flag(reader, svc_extension_flag)) return false;
    non_idr_flag = reader.ReadFlag();
    reader.SkipBits(6);  // priority_id
    view_id = reader.ReadBits(10);
    reader.SkipBits(6);  // temporal_id, anchor_pic_flag, inter_view_flag, reserved_one_bit
    return true;
}

bool H264HdrSlice::ParsePayload(BitstreamReader& reader, const H264SpsMap& sps_map, const H264PpsMap& pps_map,
                                bool strict) {
    first_mb_in_slice = reader.ReadUE();
    slice_type = reader.ReadUE();
    if (slice_type > kMaxSliceType) return false;
    pic_parameter_set_id = reader.ReadUE();
    const auto pps = pps_map.find(pic_parameter_set_id);
    // Without the parameter sets the widths of the next fields are unknown, so parsing cannot go
    // on.
    if (pps == pps_map.end()) return false;
    seq_parameter_set_id = pps->second.seq_parameter_set_id;
    const auto sps = sps_map.find(seq_parameter_set_id);
    if (sps == sps_map.end()) return false;

    ParsePictureIdentity(reader, sps->second, pps->second);
    if (!ParseReferenceLists(reader, sps->second, pps->second)) return false;
    // Marking syntax is present only in reference pictures; reading it for nal_ref_idc 0 would
    // take bits from the fields after it.
    if (nal_ref_idc != 0) ParseReferenceMarking(reader);
    if (strict) ParseCodingParameters(reader, pps->second);
    return true;
}

void H264HdrSlice::ParsePictureIdentity(BitstreamReader& reader, const H264SpsFields& sps,
                                        const H264PpsFields& pps) {
    if (sps.separate_colour_plane_flag) reader.SkipBits(2);  // colour_plane_id
    // The width is 4 bits at least, and at most 32 because the SPS parser caps the stored value at
    // 28.
    frame_num = reader.ReadBits(sps.log2_max_frame_num_minus4 + 4);
    if (!sps.frame_mbs_only_flag && read_flag(reader, field_pic_flag)) bottom_field_flag = reader.ReadFlag();
    if (IsIdr()) idr_pic_id = reader.ReadUE();

    // Needs field_pic_flag, so it cannot be worked out any earlier. A single field has no bottom
    // delta, even if the PPS announces one for frames.
    const bool has_bottom_delta = pps.bottom_field_pic_order_in_frame_present_flag && !field_pic_flag;
    // Type 2 derives the order from frame_num and has nothing to read here. For type 1 with the
    // always-zero flag set, the deltas are absent too.
    if (sps.pic_order_cnt_type == 0) {
        pic_order_cnt_lsb = reader.ReadBits(sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
        if (has_bottom_delta) delta_pic_order_cnt_bottom = reader.ReadSE();
    } else if (sps.pic_order_cnt_type == 1 && !sps.delta_pic_order_always_zero_flag) {
        delta_pic_order_cnt[0] = reader.ReadSE();
        if (has_bottom_delta) delta_pic_order_cnt[1] = reader.ReadSE();
    }
    if (pps.redundant_pic_cnt_present_flag) redundant_pic_cnt = reader.ReadUE();
}

bool H264HdrSlice::ParseReferenceLists(BitstreamReader& reader, const H264SpsFields& sps,
                                       const H264PpsFields& pps) {
    // The PPS defaults stand unless the slice overrides them, so they are set before any return.
    num_ref_idx_l0_active_minus1 = pps.num_ref_idx_l0_default_active_minus1;
    num_ref_idx_l1_active_minus1 = pps.num_ref_idx_l1_default_active_minus1;
    if (IsIntra()) return true;

    const bool bipredictive = GetKind() == SliceKind::kB;
    if (bipredictive) direct_spatial_mv_pred_flag = reader.ReadFlag();
    if (read_flag(reader, num_ref_idx_active_override_flag)) {
        num_ref_idx_l0_active_minus1 = reader.ReadUE();
        if (bipredictive) num_ref_idx_l1_active_minus1 = reader.ReadUE();
    }
    // Checked outside the override branch so that defaults from the PPS are covered as well. The
    // limit bounds the loops over the weight table to 32 entries.
    if (num_ref_idx_l0_active_minus1 > kMaxReferenceIndex) return false;
    if (bipredictive && num_ref_idx_l1_active_minus1 > kMaxReferenceIndex) return false;

    if (read_flag(reader, ref_pic_list_modification_flag_l0)) ParseListModification(reader);
    if (bipredictive && read_flag(reader, ref_pic_list_modification_flag_l1)) ParseListModification(reader);
    // In B slices only mode 1 sends a table; mode 2 derives its weights from picture distances. P
    // and SP slices use the flag instead.
    if (bipredictive ? pps.weighted_bipred_idc == 1 : pps.weighted_pred_flag) {
        ParsePredWeightTable(reader, sps.ChromaArrayType() != 0);
    }
    return true;
}

void H264HdrSlice::ParseListModification(BitstreamReader& reader) {
    // The error test is needed to end the loop: an exhausted reader gives 0, which here is
    // kSubtractPicNum and not the end marker.
    do {
        modification_of_pic_nums_idc = reader.ReadUE();
        switch (modification_of_pic_nums_idc) {
            case kSubtractPicNum:
            case kAddPicNum: abs_diff_pic_num_minus1 = reader.ReadUE(); break;
            case kLongTermPicNum: long_term_pic_num = reader.ReadUE(); break;
            case kSubtractViewIndex:
            // These two occur in multiview slices. Their operand is not kept but must be consumed.
            case kAddViewIndex: skip_codes(reader, 1); break;
            default: break;
        }
    } while (modification_of_pic_nums_idc != kEndOfModifications && !reader.HasError());
}

void H264HdrSlice::ParsePredWeightTable(BitstreamReader& reader, bool has_chroma) {
    luma_log2_weight_denom = reader.ReadUE();
    if (has_chroma) chroma_log2_weight_denom = reader.ReadUE();
    skip_weights(reader, num_ref_idx_l0_active_minus1, has_chroma);
    if (GetKind() == SliceKind::kB) skip_weights(reader, num_ref_idx_l1_active_minus1, has_chroma);
}

void H264HdrSlice::ParseReferenceMarking(BitstreamReader& reader) {
    // An IDR picture has just these two flags and no list of operations.
    if (IsIdr()) {
        no_output_of_prior_pics_flag = reader.ReadFlag();
        long_term_reference_flag = reader.ReadFlag();
        return;
    }
    if (!read_flag(reader, adaptive_ref_pic_marking_mode_flag)) return;
    // A reader that has run out gives 0, which ends the list.
    for (uint32_t operation = reader.ReadUE(); operation != kEndOfOperations; operation = reader.ReadUE()) {
        if (operation == kUnmarkAllReferences) has_memory_management_5 = true;
        // The operands must be skipped or they would be taken for operations. In the codes 3, 7,
        // 0, 1, 4, 0 the first 0 is an operand of operation 3, and only the last one ends the
        // list.
        if (operation < kOperandsOfOperation.size()) skip_codes(reader, kOperandsOfOperation[operation]);
    }
}

void H264HdrSlice::ParseCodingParameters(BitstreamReader& reader, const H264PpsFields& pps) {
    if (pps.entropy_coding_mode_flag && !IsIntra()) cabac_init_idc = reader.ReadUE();
    slice_qp_delta = reader.ReadSE();
    if (GetKind() == SliceKind::kSP) sp_for_switch_flag = reader.ReadFlag();
    if (GetKind() == SliceKind::kSP || GetKind() == SliceKind::kSI) slice_qs_delta = reader.ReadSE();
    if (!pps.deblocking_filter_control_present_flag) return;
    disable_deblocking_filter_idc = reader.ReadUE();
    // A value of 1 turns the filter off, so no offsets follow. Both 0 and 2 keep it on and are
    // followed by the two offsets.
    if (disable_deblocking_filter_idc != 1) {
        slice_alpha_c0_offset_div2 = reader.ReadSE();
        slice_beta_offset_div2 = reader.ReadSE();
    }
}

}  // namespace trovix::SPL_H264
