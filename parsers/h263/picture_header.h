// The picture header of H.263 (ITU-T H.263 5.1), up to the custom picture clock. The short video header of
// MPEG-4 Visual is the same.
#pragma once

#include "parsers/base/frame_stream_detector.h"
#include "parsers/base/video_header.h"

namespace trovix::SPL_H263 {

constexpr uint8_t kCustomFormat = 6;
constexpr uint8_t kExtendedPictureType = 7;
/// 12:11, the pixel aspect ratio of the standard source formats.
constexpr uint8_t kStandardFormatAspectCode = 2;

struct PictureSize {
    int32_t width;
    int32_t height;
};

/// Of source formats 1 (sub-QCIF) to 5 (16CIF); 0 x 0 for any other.
PictureSize source_format_size(uint8_t source_format);

/// The period of a picture clock in cycles of 1.8 MHz: that of CPCFC, or 29.97 Hz for a divisor of 0, which
/// only a header without a custom clock has.
int64_t picture_clock_period(bool clock_conversion_code, uint8_t clock_divisor);

enum PictureType : uint8_t {
    kNoPictureType,
    kIntra,
    kInter,
    kImprovedPB,
    kBidirectional,
    kEnhancementIntra,
    kEnhancementInter
};

struct H263PictureFields {
    uint8_t temporal_reference;
    bool split_screen_indicator;
    bool document_camera_indicator;
    bool full_picture_freeze_release;
    uint8_t source_format;  ///< 1 sub-QCIF to 5 16CIF, or `kExtendedPictureType`.
    PictureType picture_type;

    // From PTYPE, or from OPPTYPE when the type is extended.
    bool unrestricted_motion_vectors;
    bool arithmetic_coding;
    bool advanced_prediction;
    bool pb_frames;

    uint8_t ufep;
    uint8_t extended_source_format;  ///< 0 unless this header has an OPPTYPE.
    bool custom_pcf;
    bool advanced_intra_coding;
    bool deblocking_filter;
    bool slice_structured;
    bool reference_picture_selection;
    bool independent_segment_decoding;
    bool alternative_inter_vlc;
    bool modified_quantization;

    uint8_t picture_type_code;
    bool reference_picture_resampling;
    bool reduced_resolution_update;
    bool rounding_type;

    uint8_t pixel_aspect_ratio_code;
    uint16_t picture_width_indication;
    uint16_t picture_height_indication;
    uint8_t par_width;
    uint8_t par_height;
    bool clock_conversion_code;
    uint8_t clock_divisor;
};

class H263HdrPicture : public SPL::HeaderOf<H263PictureFields> {
public:
    /// Bytes that do not begin with a picture start code give false with no outcome at all.
    bool Parse(ByteSpan data);

    /// 0 when this header does not give the size.
    int32_t GetWidth() const;
    int32_t GetHeight() const;

    /// The picture's type as ISO/IEC 13818-2 codes picture_coding_type: 1 for an intra picture (I or EI), 2
    /// for one predicted from earlier pictures (P, improved PB or EP), 3 for a bidirectional one (B); 0
    /// without a type.
    uint8_t GetMpegCodingType() const;
    /// Whether this header says what its pixels' aspect ratio is: every header but one of an extended type
    /// without its OPPTYPE (UFEP 0), which keeps that of the last header that had one.
    bool HasPixelAspect() const { return source_format != kExtendedPictureType || ufep == 1; }
    /// The pixel aspect ratio code of Table 6 (5.1.5): that of a custom format, else 2 (12:11), which the
    /// standard source formats have.
    uint8_t GetPixelAspectCode() const {
        return GetFormat() == kCustomFormat ? pixel_aspect_ratio_code : kStandardFormatAspectCode;
    }

    /// Of the picture clock: in hertz, and in units of 100 ns, truncated.
    double GetFrameRate() const;
    int64_t GetFrameDuration() const;

private:
    // These return false at a wrong marker or a forbidden value.
    bool ParsePayload(SPL::BitstreamReader& reader);
    bool ParseExtendedType(SPL::BitstreamReader& reader);
    bool ParseCustomFormat(SPL::BitstreamReader& reader);
    void ParseCommonModes(SPL::BitstreamReader& reader);

    uint8_t GetFormat() const {
        return source_format == kExtendedPictureType ? extended_source_format : source_format;
    }
    int64_t GetClockPeriod() const { return picture_clock_period(clock_conversion_code, clock_divisor); }
};

class H263Parser : public SPL::BaseParserSimple {
public:
    H263Parser();

    bool IsSync(ByteSpan bytes) const override;
};

class H263StreamDescriptor : public SPL::FrameStreamDetector<H263HdrPicture> {
public:
    /// A second picture must have the source format of the first. Unless one is required, the first must
    /// stand at the start of the data.
    bool Detect(ByteSpan data, bool require_second_frame = false);
};

}  // namespace trovix::SPL_H263
