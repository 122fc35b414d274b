// The slice header (ITU-T H.264 7.3.3).
#pragma once

#include "parsers/h264/pps.h"
#include "parsers/h264/sps.h"

namespace trovix::SPL_H264 {

/// slice_type modulo 5, Table 7-6.
enum class SliceKind : uint8_t { kP, kB, kI, kSP, kSI };

constexpr uint16_t kNoViewId = 0xFFFF;

struct H264SliceFields {
    bool svc_extension_flag;
    bool non_idr_flag;
    uint16_t view_id = kNoViewId;

    uint32_t first_mb_in_slice;
    uint32_t slice_type;
    uint32_t pic_parameter_set_id;
    uint32_t seq_parameter_set_id;  ///< The one that the picture parameter set names.
    uint32_t frame_num;
    bool field_pic_flag;
    bool bottom_field_flag;
    uint32_t idr_pic_id;
    uint32_t pic_order_cnt_lsb;
    int32_t delta_pic_order_cnt_bottom;
    std::array<int32_t, 2> delta_pic_order_cnt;
    uint32_t redundant_pic_cnt;

    bool direct_spatial_mv_pred_flag;
    bool num_ref_idx_active_override_flag;
    uint32_t num_ref_idx_l0_active_minus1;
    uint32_t num_ref_idx_l1_active_minus1;
    bool ref_pic_list_modification_flag_l0;
    bool ref_pic_list_modification_flag_l1;
    uint32_t modification_of_pic_nums_idc;  ///< Of this and the next two, the last one read.
    uint32_t abs_diff_pic_num_minus1;
    uint32_t long_term_pic_num;
    uint32_t luma_log2_weight_denom;
    uint32_t chroma_log2_weight_denom;

    bool no_output_of_prior_pics_flag;
    bool long_term_reference_flag;
    bool adaptive_ref_pic_marking_mode_flag;
    bool has_memory_management_5;  ///< The operation after which frame_num and the order count start anew.

    uint32_t cabac_init_idc;
    int32_t slice_qp_delta;
    bool sp_for_switch_flag;
    int32_t slice_qs_delta;
    uint32_t disable_deblocking_filter_idc;
    int32_t slice_alpha_c0_offset_div2;
    int32_t slice_beta_offset_div2;

    SliceKind GetKind() const { return static_cast<SliceKind>(slice_type % 5); }
};

class H264HdrSlice : public SPL::HeaderOf<H264SliceFields, H264NalUnit> {
public:
    /// The maps hold valid parameter sets; a slice that needs another is invalid. A lenient parse also takes
    /// data partition A, and stops after dec_ref_pic_marking(), the last thing that picture order depends on.
    bool Parse(ByteSpan data, const H264SpsMap& sps_map, const H264PpsMap& pps_map,
               SPL::Strictness strictness = SPL::Strictness::kStrict);

    /// IdrPicFlag.
    bool IsIdr() const {
        return nal_unit_type == kNalIdrSlice || (nal_unit_type == kNalSliceExtension && !non_idr_flag);
    }

private:
    // Those with a result return false at a value outside its range.
    bool ParseMultiviewExtension(SPL::BitstreamReader& reader);
    bool ParsePayload(SPL::BitstreamReader& reader, const H264SpsMap& sps_map, const H264PpsMap& pps_map,
                      bool strict);
    void ParsePictureIdentity(SPL::BitstreamReader& reader, const H264SpsFields& sps,
                              const H264PpsFields& pps);
    bool ParseReferenceLists(SPL::BitstreamReader& reader, const H264SpsFields& sps,
                             const H264PpsFields& pps);
    void ParseListModification(SPL::BitstreamReader& reader);
    void ParsePredWeightTable(SPL::BitstreamReader& reader, bool has_chroma);
    void ParseReferenceMarking(SPL::BitstreamReader& reader);
    void ParseCodingParameters(SPL::BitstreamReader& reader, const H264PpsFields& pps);

    bool IsIntra() const { return GetKind() == SliceKind::kI || GetKind() == SliceKind::kSI; }
};

}  // namespace trovix::SPL_H264
