// The picture header of MPEG-1 and MPEG-2 video and its extensions (ISO/IEC 13818-2 6.2.3).
#pragma once

#include "parsers/mpeg2v/sequence.h"

namespace trovix::SPL_VES {

enum PictureCodingType : uint8_t { kIntraCoded = 1, kPredictiveCoded, kBidirectionallyCoded, kDcIntraCoded };
enum PictureStructure : uint8_t { kTopField = 1, kBottomField, kFramePicture };

struct VESPictureHdrFields {
    uint16_t temporal_reference;
    uint8_t picture_coding_type;
    uint16_t vbv_delay;
    bool full_pel_forward_vector;
    uint8_t forward_f_code;
    bool full_pel_backward_vector;
    uint8_t backward_f_code;
};

class VESPictureHdr : public SPL::HeaderOf<VESPictureHdrFields, StartCodeHeader> {
public:
    /// Invalid, with all fields read, when picture_coding_type is forbidden or reserved.
    bool Parse(ByteSpan data);
};

struct VESPictureCodingExtFields {
    uint8_t f_code[2][2];
    uint8_t intra_dc_precision;
    uint8_t picture_structure;
    bool top_field_first;
    bool frame_pred_frame_dct;
    bool concealment_motion_vectors;
    bool q_scale_type;
    bool intra_vlc_format;
    bool alternate_scan;
    bool repeat_first_field;
    bool chroma_420_type;
    bool progressive_frame;
    bool composite_display_flag;
    bool v_axis;
    uint8_t field_sequence;
    bool sub_carrier;
    uint8_t burst_amplitude;
    uint8_t sub_carrier_phase;
};

class VESPictureCodingExt : public SPL::HeaderOf<VESPictureCodingExtFields, StartCodeHeader> {
public:
    bool Parse(ByteSpan data);
};

/// A matrix is there when its load flag was set.
struct VESQuantMatrixExtFields {
    std::optional<QuantiserMatrix> intra_quantiser_matrix;
    std::optional<QuantiserMatrix> non_intra_quantiser_matrix;
    std::optional<QuantiserMatrix> chroma_intra_quantiser_matrix;
    std::optional<QuantiserMatrix> chroma_non_intra_quantiser_matrix;
};

class VESQuantMatrixExt : public SPL::HeaderOf<VESQuantMatrixExtFields, StartCodeHeader> {
public:
    bool Parse(ByteSpan data);
};

struct VESCopyrightExtFields {
    bool copyright_flag;
    uint8_t copyright_identifier;
    bool original_or_copy;
    uint32_t copyright_number_1;
    uint32_t copyright_number_2;
    uint32_t copyright_number_3;
};

class VESCopyrightExt : public SPL::HeaderOf<VESCopyrightExtFields, StartCodeHeader> {
public:
    bool Parse(ByteSpan data);
};

struct VESPictureDisplayExtFields {
    uint32_t number_of_frame_centre_offsets;
    std::array<uint16_t, 3> frame_centre_horizontal_offset;  ///< The bits as read.
    std::array<uint16_t, 3> frame_centre_vertical_offset;
};

class VESPictureDisplayExt : public SPL::HeaderOf<VESPictureDisplayExtFields, StartCodeHeader> {
public:
    /// There is an offset for each field or frame that the picture is shown as.
    bool Parse(ByteSpan data, bool progressive_sequence, const VESPictureCodingExtFields& coding);
};

}  // namespace trovix::SPL_VES
