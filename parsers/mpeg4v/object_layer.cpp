/*
 * Parses the MPEG-4 video object layer header, which tells how the VOPs of the layer are coded.
 * `Parse` checks the start code and the object type, then hands one reader to `ParseLayer` or, for
 * fine granularity scalable layers, to `ParseFineGranularityLayer`. These call the smaller steps
 * in bitstream order. The steps share the reader's position and the fields already stored, such as
 * the shape, which decide what is present further on, so a step cannot be moved or left out. The
 * getters derive the frame rate and aspect ratio from the stored fields.
 */
#include "parsers/mpeg4v/object_layer.h"

#include <algorithm>

namespace trovix::SPL_MPEG4 {
namespace {

using SPL::BitstreamReader;
using SPL::Strictness;

// The highest object type that a strict parse takes, and the one type with a syntax of its own.
constexpr uint8_t kFineGranularityScalable = 0x12;
// These two are bits of the layer type, so a type of 3 is both.
constexpr uint8_t kFgsLayer = 1;
constexpr uint8_t kFgstLayer = 2;

/// A load flag, which is returned, and the matrix it announces.
bool skip_quantiser_matrix(BitstreamReader& reader) {
    constexpr int kMaxValues = 64;
    if (!reader.ReadFlag()) return false;
    // A zero value ends the matrix early, and a full one has 64 values without a zero behind it.
    // The values are read only to find where the next field starts.
    for (int i = 0; i < kMaxValues; ++i) {
        if (reader.ReadBits(8) == 0) break;
    }
    return true;
}

void skip_ones_and_zero(BitstreamReader& reader) {
    while (reader.ReadFlag() && !reader.HasError()) continue;
}

void read_frequency_weighting(BitstreamReader& reader, bool& enable, bool& load_matrix) {
    constexpr int kColourComponents = 3;
    // The second flag is in the stream only if the first is set, which the short circuit respects.
    if (!read_flag(reader, enable) || !read_flag(reader, load_matrix)) return;
    for (int i = 0; i < kColourComponents; ++i) skip_ones_and_zero(reader);
}

SamplingFactors read_sampling_factors(BitstreamReader& reader) {
    const auto factor = [&] { return static_cast<uint8_t>(reader.ReadBits(5)); };
    // Braces guarantee evaluation from left to right, so the four reads happen in stream order.
    // Arguments of an ordinary call would not give that.
    return {factor(), factor(), factor(), factor()};
}

}  // namespace

uint8_t aux_comp_count(uint8_t shape_extension) {
    // The last three codes have no components, and then `ParseQuantisation` skips no extra
    // matrices.
    constexpr std::array<uint8_t, 16> kCounts = {1, 1, 2, 2, 3, 1, 2, 1, 1, 2, 3, 2, 3, 0, 0, 0};
    return shape_extension < kCounts.size() ? kCounts[shape_extension] : 0;
}

// The bits of resolution - 1 (ISO/IEC 14496-2 6.3.3); a resolution of 0, which no stream may have, takes one
// bit as 1 does, and not the 32 bits of 0 - 1.
uint32_t vop_time_increment_length(uint32_t resolution) {
    // An increment runs from 0 to resolution - 1: a resolution of 25 needs the 5 bits of 24, and
    // one of 30000 the 15 bits of 29999.
    return resolution < 2 ? 1 : static_cast<uint32_t>(std::bit_width(resolution - 1U));
}

bool MPEG4HdrVidObjLayer::Parse(ByteSpan data, const MPEG4HdrVisObj* visual_object, Strictness strictness) {
    Reset();
    // Asks for at least one byte behind the start code, which also makes the read of the code on
    // the next line stay inside the data.
    if (data.size() <= SPL::kStartCodeSize) return SetNeedMoreData();
    const uint8_t code = data[SPL::kStartCodePrefixSize];
    // Sixteen codes, 0x20 to 0x2F, may start a layer. `Open` compares with a single code, so the
    // test is made here.
    if (!SPL::has_start_code_prefix(data) || code < kFirstVolStartCode || code > kLastVolStartCode)
        return SetInvalid();

    BitstreamReader reader(data.subspan(SPL::kStartCodeSize));
    random_accessible_vol = reader.ReadFlag();
    video_object_type_indication = reader.ReadBits(8);
    if (strictness == Strictness::kStrict && video_object_type_indication > kFineGranularityScalable)
        return SetInvalid();
    // Only a default: `ParseLayer` replaces it when the layer has an identifier of its own. It has
    // to be set before that call.
    if (visual_object) video_object_layer_verid = visual_object->visual_object_verid;
    const bool well_formed = video_object_type_indication == kFineGranularityScalable
                                 ? ParseFineGranularityLayer(reader, strictness)
                                 : ParseLayer(reader, strictness);
    return well_formed ? Accept(reader) : Refuse(reader);
}

bool MPEG4HdrVidObjLayer::ParseLayer(BitstreamReader& reader, Strictness strictness) {
    if (read_flag(reader, is_object_layer_identifier)) {
        video_object_layer_verid = reader.ReadBits(4);
        video_object_layer_priority = reader.ReadBits(3);
    }
    ParseAspectAndControl(reader);
    // Relies on `ParseAspectAndControl` having just read the control flag, without which the
    // stream has no VBV flag.
    if (vol_control_parameters && read_flag(reader, vbv_parameters)) ParseVbv(reader);
    video_object_layer_shape = reader.ReadBits(2);
    // `ParseQuantisation` needs this later to know how many matrices of auxiliary components to
    // skip.
    if (video_object_layer_shape == kGrayscale && !IsVersion1())
        video_object_layer_shape_extension = reader.ReadBits(4);
    if (!ParseTiming(reader, strictness)) return false;

    // A layer of shape alone has no size, sprite or quantisation fields, so the header ends in
    // this branch.
    if (video_object_layer_shape == kBinaryOnly) {
        if (!IsVersion1() && read_flag(reader, scalability)) {
            ref_layer_id = reader.ReadBits(4);
            shape_sampling_factor = read_sampling_factors(reader);
        }
        resync_marker_disable = reader.ReadFlag();
        return true;
    }

    // The other shapes send no size here, so width and height keep what `Reset` left.
    if (video_object_layer_shape == kRectangular && !ParseSize(reader, strictness)) return false;
    interlaced = reader.ReadFlag();
    obmc_disable = reader.ReadFlag();
    ParseSprite(reader);
    if (!IsVersion1() && video_object_layer_shape != kRectangular) sadct_disable = reader.ReadFlag();
    ParseQuantisation(reader);
    if (!IsVersion1()) quarter_sample = reader.ReadFlag();
    // The flag is inverted: the definition follows when it is clear.
    if (!read_flag(reader, complexity_estimation_disable))
        complexity_estimation = read_complexity_estimation_definition(reader);
    ParseErrorResilience(reader);
    if (read_flag(reader, scalability)) ParseScalability(reader);
    return true;
}

bool MPEG4HdrVidObjLayer::ParseFineGranularityLayer(BitstreamReader& reader, Strictness strictness) {
    fgs.layer_type = reader.ReadBits(2);
    fgs.priority = reader.ReadBits(3);
    ParseAspectAndControl(reader);
    // A resolution of 0 is refused even by a lenient parse, whereas `ParseLayer` goes on with a
    // 1-bit increment.
    if (!ParseTiming(reader, strictness) || vop_time_increment_resolution == 0) return false;
    if (!ParseSize(reader, strictness)) return false;
    interlaced = reader.ReadFlag();

    // Tested twice below because the weighting of the FGS bit lies between the reference layer and
    // the temporal weighting. A layer type of 3 has all of them.
    const bool temporal = (fgs.layer_type & kFgstLayer) != 0;
    if (temporal) fgs.ref_layer_id = reader.ReadBits(4);
    if ((fgs.layer_type & kFgsLayer) != 0) {
        read_frequency_weighting(reader, fgs.frequency_weighting_enable, fgs.load_frequency_weighting_matrix);
    }
    if (temporal) {
        read_frequency_weighting(reader, fgs.temporal_frequency_weighting_enable,
                                 fgs.load_temporal_frequency_weighting_matrix);
    }
    quarter_sample = reader.ReadFlag();
    fgs.resync_marker_disable = reader.ReadFlag();
    return true;
}

void MPEG4HdrVidObjLayer::ParseAspectAndControl(BitstreamReader& reader) {
    aspect_ratio_info = reader.ReadBits(4);
    if (aspect_ratio_info == SPL::kExtendedAspectCode) {
        par_width = reader.ReadBits(8);
        par_height = reader.ReadBits(8);
    }
    if (read_flag(reader, vol_control_parameters)) {
        chroma_format = reader.ReadBits(2);
        low_delay = reader.ReadFlag();
    }
}

void MPEG4HdrVidObjLayer::ParseVbv(BitstreamReader& reader) {
    // Each quantity is split into a high and a low part, 15 + 15 bits for the rate, 15 + 3 for the
    // buffer size and 11 + 15 for the occupancy, and the parts are stored as sent.
    first_half_bit_rate = read_marked(reader, 15);
    latter_half_bit_rate = read_marked(reader, 15);
    first_half_vbv_buffer_size = read_marked(reader, 15);
    latter_half_vbv_buffer_size = reader.ReadBits(3);
    first_half_vbv_occupancy = read_marked(reader, 11);
    latter_half_vbv_occupancy = read_marked(reader, 15);
}

bool MPEG4HdrVidObjLayer::ParseTiming(BitstreamReader& reader, Strictness strictness) {
    if (!read_marker(reader, strictness)) return false;
    vop_time_increment_resolution = reader.ReadBits(16);
    if (!read_marker(reader, strictness)) return false;
    // Must follow the resolution, since it gives the width of the fixed increment read next.
    time_increment_bits = vop_time_increment_length(vop_time_increment_resolution);
    if (read_flag(reader, fixed_vop_rate)) fixed_vop_time_increment = reader.ReadBits(time_increment_bits);
    return true;
}

bool MPEG4HdrVidObjLayer::ParseSize(BitstreamReader& reader, Strictness strictness) {
    if (!read_marker(reader, strictness)) return false;
    video_object_layer_width = reader.ReadBits(13);
    if (!read_marker(reader, strictness)) return false;
    video_object_layer_height = reader.ReadBits(13);
    // The marker behind the height is checked too, so a strict parse can fail after both sizes are
    // stored.
    return read_marker(reader, strictness);
}

void MPEG4HdrVidObjLayer::ParseSprite(BitstreamReader& reader) {
    // The width of this field depends on the version, and a wrong choice would shift all the
    // fields behind it by one bit.
    sprite_enable = reader.ReadBits(IsVersion1() ? 1 : 2);
    if (sprite_enable != kStaticSprite && sprite_enable != kGlobalMotionCompensation) return;
    // Only a static sprite has a size and a position. Global motion compensation shares just the
    // warping fields that follow.
    if (sprite_enable == kStaticSprite) {
        sprite_width = read_marked(reader, 13);
        sprite_height = read_marked(reader, 13);
        sprite_left_coordinate = read_marked(reader, 13);
        sprite_top_coordinate = read_marked(reader, 13);
    }
    no_of_sprite_warping_points = reader.ReadBits(6);
    sprite_warping_accuracy = reader.ReadBits(2);
    sprite_brightness_change = reader.ReadFlag();
    if (sprite_enable == kStaticSprite) low_latency_sprite_enable = reader.ReadFlag();
}

void MPEG4HdrVidObjLayer::ParseQuantisation(BitstreamReader& reader) {
    if (read_flag(reader, not_8_bit)) {
        quant_precision = reader.ReadBits(4);
        bits_per_pixel = reader.ReadBits(4);
    }
    if (video_object_layer_shape == kGrayscale) {
        no_gray_quant_update = reader.ReadFlag();
        composition_method = reader.ReadFlag();
        linear_composition = reader.ReadFlag();
    }
    // Without quant_type the stream has no load flags, not even those of the auxiliary components.
    if (!read_flag(reader, quant_type)) return;
    load_intra_quant_mat = skip_quantiser_matrix(reader);
    load_nonintra_quant_mat = skip_quantiser_matrix(reader);
    if (video_object_layer_shape != kGrayscale) return;
    // Two matrices for each auxiliary component: a shape extension of 4 means 3 components and so
    // 6 load flags, each with its matrix if set.
    for (int i = 0; i < 2 * aux_comp_count(video_object_layer_shape_extension); ++i)
        skip_quantiser_matrix(reader);
}

void MPEG4HdrVidObjLayer::ParseErrorResilience(BitstreamReader& reader) {
    resync_marker_disable = reader.ReadFlag();
    // The reversible_vlc bit is present only when data_partitioned is set.
    if (read_flag(reader, data_partitioned)) reversible_vlc = reader.ReadFlag();
    if (IsVersion1()) return;
    if (read_flag(reader, newpred_enable)) {
        requested_upstream_message_type = reader.ReadBits(2);
        newpred_segment_type = reader.ReadFlag();
    }
    reduced_resolution_vop_enable = reader.ReadFlag();
}

void MPEG4HdrVidObjLayer::ParseScalability(BitstreamReader& reader) {
    hierarchy_type = reader.ReadFlag();
    ref_layer_id = reader.ReadBits(4);
    ref_layer_sampling_direc = reader.ReadFlag();
    sampling_factor = read_sampling_factors(reader);
    enhancement_type = reader.ReadFlag();
    // The reference shape fields are sent only for a binary shape with hierarchy_type clear, so
    // both must be known by now.
    if (video_object_layer_shape == kBinary && !hierarchy_type) {
        use_ref_shape = reader.ReadFlag();
        use_ref_texture = reader.ReadFlag();
        shape_sampling_factor = read_sampling_factors(reader);
    }
}

double MPEG4HdrVidObjLayer::GetFrameRate() const {
    // The increment is 0 when the rate is not fixed, and that would be the divisor. A resolution
    // of 30000 with an increment of 1001 gives about 29.97; the cast keeps the fraction.
    return fixed_vop_time_increment == 0
               ? 0
               : static_cast<double>(vop_time_increment_resolution) / fixed_vop_time_increment;
}

SPL::AspectRatio MPEG4HdrVidObjLayer::GetSampleAspectRatio() const {
    // The extended code has its ratio in the header itself. Codes past the shared table give a
    // default `AspectRatio` without a lookup.
    if (aspect_ratio_info == SPL::kExtendedAspectCode) return {par_width, par_height};
    return aspect_ratio_info <= SPL::kLastSharedPixelAspectCode ? SPL::sample_aspect_ratio(aspect_ratio_info)
                                                                : SPL::AspectRatio{};
}

}  // namespace trovix::SPL_MPEG4
