// The headers above the picture in MPEG-1 (ISO/IEC 11172-2) and MPEG-2 (ISO/IEC 13818-2 6.2.2) video.
#pragma once

#include <array>

#include "parsers/mpeg2v/start_codes.h"

namespace trovix::SPL_VES {

/// Frames per second by Table 6-4; 0 for a forbidden or reserved code.
double frame_rate_of_code(uint32_t frame_rate_code);

/// The height of an MPEG-1 pel over its width; 1 for a forbidden or reserved code.
double pel_aspect_ratio_of_code(uint32_t aspect_ratio_information);

constexpr uint32_t kBitRateUnit = 400;
/// The bit_rate_value by which MPEG-1 says that the rate varies.
constexpr uint32_t kVariableBitRate = 0x3FFFF;

/// In raster order.
using QuantiserMatrix = std::array<uint8_t, 64>;

/// The matrices that a sequence without loaded ones has (6.3.11).
// clang-format off
inline constexpr QuantiserMatrix kDefaultIntraQuantiserMatrix = {
     8, 16, 19, 22, 26, 27, 29, 34,
    16, 16, 22, 24, 27, 29, 34, 37,
    19, 22, 26, 27, 29, 34, 34, 38,
    22, 22, 26, 27, 29, 34, 37, 40,
    22, 26, 27, 29, 32, 35, 40, 48,
    26, 27, 29, 32, 35, 40, 48, 58,
    26, 27, 29, 34, 38, 46, 56, 69,
    27, 29, 35, 38, 46, 56, 69, 83,
};
// clang-format on
constexpr uint8_t kDefaultNonIntraQuantiserValue = 16;

/// Reads 64 values in zigzag order.
QuantiserMatrix read_quantiser_matrix(SPL::BitstreamReader& reader);

struct VESSeqHdrFields {
    uint16_t horizontal_size_value;
    uint16_t vertical_size_value;
    uint8_t aspect_ratio_information;
    uint8_t frame_rate_code;
    uint32_t bit_rate_value;
    bool marker_bit;
    uint16_t vbv_buffer_size_value;
    bool constrained_parameters_flag;
    bool load_intra_quantiser_matrix;
    bool load_non_intra_quantiser_matrix;
    QuantiserMatrix intra_quantiser_matrix;  ///< Both are the standard's default when not loaded.
    QuantiserMatrix non_intra_quantiser_matrix;
};

class VESSeqHdr : public SPL::HeaderOf<VESSeqHdrFields, StartCodeHeader> {
public:
    /// A lenient parse takes a clear marker bit and forbidden aspect and rate codes.
    bool Parse(ByteSpan data, SPL::Strictness strictness = SPL::Strictness::kStrict);

    /// Frames per second: 25 for a reserved code, 0 for the forbidden one.
    double GetFrameRate() const;
    /// In units of 100 ns; 0 without a rate.
    int64_t GetFrameDuration() const;
    double GetPelAspectRatio() const { return pel_aspect_ratio_of_code(aspect_ratio_information); }
    /// In bits per second.
    uint32_t GetBitRate() const { return bit_rate_value * kBitRateUnit; }
};

enum class Profile : uint8_t {
    kUnknown,
    kSimple,
    kMain,
    kSnrScalable,
    kSpatiallyScalable,
    kHigh,
    k422,
    kMultiView
};
enum class Level : uint8_t { kUnknown, kLow, kMain, kHigh1440, kHigh, kAboveHigh };

struct VESSeqExtFields {
    uint8_t profile_and_level_indication;
    Profile profile;
    Level level;
    bool progressive_sequence;
    uint8_t chroma_format;
    uint8_t horizontal_size_extension;
    uint8_t vertical_size_extension;
    uint16_t bit_rate_extension;
    bool marker_bit;
    uint8_t vbv_buffer_size_extension;
    bool low_delay;
    uint8_t frame_rate_extension_n;
    uint8_t frame_rate_extension_d;
};

class VESSeqExt : public SPL::HeaderOf<VESSeqExtFields, StartCodeHeader> {
public:
    /// A lenient parse takes a clear marker bit.
    bool Parse(ByteSpan data, SPL::Strictness strictness = SPL::Strictness::kStrict);

    // The values of the sequence header with this extension applied (6.3.3).
    uint32_t GetWidth(const VESSeqHdr& header) const {
        return horizontal_size_extension << 12 | header.horizontal_size_value;
    }
    uint32_t GetHeight(const VESSeqHdr& header) const {
        return vertical_size_extension << 12 | header.vertical_size_value;
    }
    uint32_t GetBitRateValue(const VESSeqHdr& header) const {
        return bit_rate_extension << 18 | header.bit_rate_value;
    }
    double ScaleFrameRate(double rate) const {
        return rate * (frame_rate_extension_n + 1) / (frame_rate_extension_d + 1);
    }
};

struct VESSeqDisplayExtFields {
    uint8_t video_format;
    bool colour_description;
    uint8_t colour_primaries;
    uint8_t transfer_characteristics;
    uint8_t matrix_coefficients;
    uint16_t display_horizontal_size;
    bool marker_bit;
    uint16_t display_vertical_size;
};

class VESHdrSeqDisplayExt : public SPL::HeaderOf<VESSeqDisplayExtFields, StartCodeHeader> {
public:
    /// A strict parse checks the marker bit, and wants room for a colour description even where there is
    /// none.
    bool Parse(ByteSpan data, SPL::Strictness strictness);
};

struct VESGopFields {
    bool drop_frame_flag;
    uint8_t time_code_hours;
    uint8_t time_code_minutes;
    uint8_t time_code_seconds;
    uint8_t time_code_pictures;
    bool closed_gop;
    bool broken_link;
};

class VESGop : public SPL::HeaderOf<VESGopFields, StartCodeHeader> {
public:
    /// A strict parse checks the marker bit and the ranges of the time code.
    bool Parse(ByteSpan data, SPL::Strictness strictness);
};

}  // namespace trovix::SPL_VES
