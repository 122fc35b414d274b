// The video object layer (ISO/IEC 14496-2 6.2.3).
#pragma once

#include "parsers/base/video_tables.h"
#include "parsers/mpeg4v/complexity_estimation.h"
#include "parsers/mpeg4v/headers.h"

namespace trovix::SPL_MPEG4 {

enum Shape : uint8_t { kRectangular, kBinary, kBinaryOnly, kGrayscale };

/// aux_comp_count by video_object_layer_shape_extension (Table V2-1); 0 for a reserved one.
uint8_t aux_comp_count(uint8_t shape_extension);

/// The bits of vop_time_increment: enough for vop_time_increment_resolution - 1, and at least 1. A forbidden
/// resolution of 0 asks for 32.
uint32_t vop_time_increment_length(uint32_t resolution);
enum SpriteMode : uint8_t { kNoSprite, kStaticSprite, kGlobalMotionCompensation };

struct SamplingFactors {
    uint8_t hor_n;
    uint8_t hor_m;
    uint8_t vert_n;
    uint8_t vert_m;
};

/// What only a fine-granularity scalable layer has.
struct FineGranularityFields {
    uint8_t layer_type;  ///< Bit 0: an FGS layer; bit 1: an FGST layer.
    uint8_t priority;
    uint8_t ref_layer_id;
    bool frequency_weighting_enable;
    bool load_frequency_weighting_matrix;
    bool temporal_frequency_weighting_enable;
    bool load_temporal_frequency_weighting_matrix;
    bool resync_marker_disable;
};

struct MPEG4VolFields {
    bool random_accessible_vol;
    uint8_t video_object_type_indication;
    bool is_object_layer_identifier;
    uint8_t video_object_layer_verid = 1;
    uint8_t video_object_layer_priority;
    uint8_t aspect_ratio_info;
    uint8_t par_width;
    uint8_t par_height;

    bool vol_control_parameters;
    uint8_t chroma_format;
    bool low_delay;
    bool vbv_parameters;
    uint16_t first_half_bit_rate;
    uint16_t latter_half_bit_rate;
    uint16_t first_half_vbv_buffer_size;
    uint8_t latter_half_vbv_buffer_size;
    uint16_t first_half_vbv_occupancy;
    uint16_t latter_half_vbv_occupancy;

    uint8_t video_object_layer_shape;
    uint8_t video_object_layer_shape_extension;
    uint16_t vop_time_increment_resolution;
    uint32_t time_increment_bits;
    bool fixed_vop_rate;
    uint32_t fixed_vop_time_increment;
    uint32_t video_object_layer_width = 320;  ///< The defaults stand for a layer that is not rectangular.
    uint32_t video_object_layer_height = 240;
    bool interlaced;
    bool obmc_disable;

    uint8_t sprite_enable;
    uint16_t sprite_width;
    uint16_t sprite_height;
    uint16_t sprite_left_coordinate;
    uint16_t sprite_top_coordinate;
    uint8_t no_of_sprite_warping_points;
    uint8_t sprite_warping_accuracy;
    bool sprite_brightness_change;
    bool low_latency_sprite_enable;

    bool sadct_disable;
    bool not_8_bit;
    uint8_t quant_precision;
    uint8_t bits_per_pixel;
    bool no_gray_quant_update;
    bool composition_method;
    bool linear_composition;
    bool quant_type;
    bool load_intra_quant_mat;
    bool load_nonintra_quant_mat;
    bool quarter_sample;

    bool complexity_estimation_disable;
    ComplexityEstimation complexity_estimation;
    bool resync_marker_disable;
    bool data_partitioned;
    bool reversible_vlc;
    bool newpred_enable;
    uint8_t requested_upstream_message_type;
    bool newpred_segment_type;
    bool reduced_resolution_vop_enable;

    bool scalability;
    bool hierarchy_type;
    uint8_t ref_layer_id;
    bool ref_layer_sampling_direc;
    SamplingFactors sampling_factor;
    bool enhancement_type;
    bool use_ref_shape;
    bool use_ref_texture;
    SamplingFactors shape_sampling_factor;

    FineGranularityFields fgs;
};

class MPEG4HdrVidObjLayer : public SPL::HeaderOf<MPEG4VolFields, SPL_VES::StartCodeHeader> {
public:
    /// A layer that names no version has that of its `visual_object`, if one is given. A lenient parse takes
    /// clear marker bits and reserved object types.
    bool Parse(ByteSpan data, const MPEG4HdrVisObj* visual_object = nullptr,
               SPL::Strictness strictness = SPL::Strictness::kStrict);

    void Reset() override { Restart(); }

    /// In units of 400 bits per second.
    uint32_t GetBitRateValue() const { return first_half_bit_rate << 15 | latter_half_bit_rate; }
    /// In units of 16384 bits.
    uint32_t GetVbvBufferSize() const {
        return first_half_vbv_buffer_size << 3 | latter_half_vbv_buffer_size;
    }
    /// Frames per second; 0 unless the rate is fixed.
    double GetFrameRate() const;
    SPL::AspectRatio GetSampleAspectRatio() const;

private:
    // Those with a result return false at a clear marker bit or a forbidden value.
    bool ParseLayer(SPL::BitstreamReader& reader, SPL::Strictness strictness);
    bool ParseFineGranularityLayer(SPL::BitstreamReader& reader, SPL::Strictness strictness);
    bool ParseTiming(SPL::BitstreamReader& reader, SPL::Strictness strictness);
    bool ParseSize(SPL::BitstreamReader& reader, SPL::Strictness strictness);
    void ParseAspectAndControl(SPL::BitstreamReader& reader);
    void ParseVbv(SPL::BitstreamReader& reader);
    void ParseSprite(SPL::BitstreamReader& reader);
    void ParseQuantisation(SPL::BitstreamReader& reader);
    void ParseErrorResilience(SPL::BitstreamReader& reader);
    void ParseScalability(SPL::BitstreamReader& reader);

    bool IsVersion1() const { return video_object_layer_verid == 1; }
};

}  // namespace trovix::SPL_MPEG4
