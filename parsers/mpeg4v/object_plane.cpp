/*
 * Reads a video object plane header in two stages. ParseCodingType restarts the fields and takes
 * the two bits that need no layer; Parse calls it first, then walks the rest with the layout that
 * the layer's fields dictate. The order matters, since ParseShape and GetPrediction branch on
 * vop_coding_type, and the prediction in turn decides which optional bits are present.
 */
#include "parsers/mpeg4v/object_plane.h"

#include <algorithm>

namespace trovix::SPL_MPEG4 {

bool MPEG4HdrVidObjPlane::ParseCodingType(ByteSpan data) {
    Restart();
    auto reader = Open(data, kVopStartCode, SPL::kStartCodeSize + 1);
    if (!reader) return false;
    vop_coding_type = reader->ReadBits(2);
    return SetValid();
}

bool MPEG4HdrVidObjPlane::Parse(ByteSpan data, const MPEG4HdrVidObjLayer& vol, SPL::Strictness strictness) {
    if (!ParseCodingType(data)) return false;
    if (!vol.IsValid()) return SetInvalid();

    SPL::BitstreamReader reader(data.subspan(SPL::kStartCodeSize));
    reader.SkipBits(2);  // vop_coding_type
    while (reader.ReadFlag() && !reader.HasError()) ++modulo_time_base;
    // The loop has counted the one bits and consumed the zero behind them: 110 makes
    // modulo_time_base 2. Its error test ends the run where the data does.
    if (!read_marker(reader, strictness)) return SetInvalid();
    vop_time_increment = reader.ReadBits(vol.time_increment_bits);
    if (!read_marker(reader, strictness)) return SetInvalid();
    if (read_flag(reader, vop_coded)) ParseCodedFields(reader, vol);
    return Accept(reader);
}

void MPEG4HdrVidObjPlane::ParseCodedFields(SPL::BitstreamReader& reader, const MPEG4VolFields& vol) {
    constexpr uint32_t kMaxIdBits = 15;
    if (vol.newpred_enable) {
        // With 5 time increment bits the id takes 8; from 12 up it stays at 15.
        const uint32_t id_bits = std::min(vol.time_increment_bits + 3, kMaxIdBits);
        vop_id = reader.ReadBits(id_bits);
        if (read_flag(reader, vop_id_for_prediction_indication))
            vop_id_for_prediction = reader.ReadBits(id_bits);
        reader.SkipBits(1);  // marker_bit
    }
    const bool has_texture = vol.video_object_layer_shape != kBinaryOnly;
    const Prediction prediction = GetPrediction(vol);
    // Without forward prediction the field keeps its -1, which tells an absent bit from a 0.
    if (has_texture && prediction == Prediction::kForward)
        vop_rounding_type = static_cast<int8_t>(reader.ReadBit());
    if (vol.video_object_layer_shape != kRectangular) {
        ParseShape(reader, vol);
    } else if (vol.reduced_resolution_vop_enable && vop_coding_type <= kPVop) {
        vop_reduced_resolution = reader.ReadFlag();
    }
    if (!has_texture) return;

    // These bits must be consumed, though nothing of them is kept, or intra_dc_vlc_thr would be
    // read from the wrong place.
    skip_complexity_estimation(reader, vol.complexity_estimation, prediction);
    intra_dc_vlc_thr = static_cast<int8_t>(reader.ReadBits(3));
    if (vol.interlaced) {
        top_field_first = reader.ReadFlag();
        alternate_vertical_scan_flag = reader.ReadFlag();
    }
}

void MPEG4HdrVidObjPlane::ParseShape(SPL::BitstreamReader& reader, const MPEG4VolFields& vol) {
    // The I-VOP of a static sprite carries no size or position here, so the four fields keep their
    // reset values.
    if (vol.sprite_enable != kStaticSprite || vop_coding_type != kIVop) {
        vop_width = read_marked(reader, 13);
        vop_height = read_marked(reader, 13);
        vop_horizontal_mc_spatial_ref = read_marked(reader, 13);
        vop_vertical_mc_spatial_ref = read_marked(reader, 13);
    }
    if (vol.video_object_layer_shape != kBinaryOnly && vol.enhancement_type)
        background_composition = reader.ReadFlag();
    change_conv_ratio_disable = reader.ReadFlag();
    if (read_flag(reader, vop_constant_alpha)) vop_constant_alpha_value = reader.ReadBits(8);
}

Prediction MPEG4HdrVidObjPlane::GetPrediction(const MPEG4VolFields& vol) const {
    switch (vop_coding_type) {
        case kIVop: return Prediction::kNone;
        case kPVop: return Prediction::kForward;
        case kBVop: return Prediction::kBidirectional;
        default:
            // Two bits leave only kSVop for this case. With global motion compensation it counts
            // as forward, and so gets a rounding type as a P-VOP does.
            return vol.sprite_enable == kGlobalMotionCompensation ? Prediction::kForward
                                                                  : Prediction::kStaticSprite;
    }
}

}  // namespace trovix::SPL_MPEG4
