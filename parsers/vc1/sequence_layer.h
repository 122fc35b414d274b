// The sequence header of VC-1 (SMPTE 421M 6.1, and STRUCT_C of Annex J for the simple and main profiles).
#pragma once

#include <array>

#include "parsers/base/video_header.h"

namespace trovix::SPL_VC1 {

enum Profile : uint8_t { kSimpleProfile, kMainProfile, kComplexProfile, kAdvancedProfile };
constexpr uint8_t kHighestLevel = 4;

struct VC1SequenceFields {
    uint8_t profile;
    uint8_t frmrtq_postproc;
    uint8_t bitrtq_postproc;
    bool finterpflag;

    // Simple and main profiles.
    uint8_t profile_low_bits;
    bool loopfilter;
    bool multires;
    bool fastuvmc;
    bool extended_mv;
    uint8_t dquant;
    bool vstransform;
    bool overlap;
    bool syncmarker;
    bool rangered;
    uint8_t maxbframes;
    uint8_t quantizer;

    // Advanced profile.
    uint8_t level;
    uint8_t colordiff_format;
    bool postprocflag;
    uint16_t max_coded_width;
    uint16_t max_coded_height;
    bool pulldown;
    bool interlace;
    bool tfcntrflag;
    bool psf;

    bool display_ext;
    uint16_t disp_horiz_size;
    uint16_t disp_vert_size;
    bool aspect_ratio_flag;
    uint8_t aspect_ratio = 1;
    uint8_t aspect_horiz_size = 1;  ///< These two also for a ratio from the table; 1:1 when not specified.
    uint8_t aspect_vert_size = 1;
    bool framerate_flag;
    bool framerateind;
    uint8_t frameratenr;
    uint8_t frameratedr;
    uint16_t framerateexp;
    bool color_format_flag;
    uint8_t color_prim;
    uint8_t transfer_char;
    uint8_t matrix_coef;

    bool hrd_param_flag;
    uint8_t hrd_num_leaky_buckets;
    uint8_t bit_rate_exponent;
    uint8_t buffer_size_exponent;
    std::array<uint16_t, 32> hrd_rate;
    std::array<uint16_t, 32> hrd_buffer;
};

class VC1HdrSequenceLayer : public SPL::HeaderOf<VC1SequenceFields> {
public:
    /// `data` begins with the start code 00 00 01 0F. The complex profile gives false with no outcome at all.
    bool Parse(ByteSpan data);

    /// Frames per second; 0 when not given, or given with a forbidden or reserved code.
    double GetFrameRate() const;

    /// Whether the stream names a sample aspect ratio.
    bool HasAspectRatio() const;

private:
    bool ParseSimpleOrMain(SPL::BitstreamReader& reader);
    bool ParseAdvanced(SPL::BitstreamReader& reader, size_t size);
    void ParseDisplayExtension(SPL::BitstreamReader& reader);
};

/// Whether a container's codec data is the sequence layer of the simple and main profiles (STRUCT_C of
/// Annex J: four bytes, sometimes padded, without a start code). The advanced profile's begins with one.
bool IsStructC(ByteSpan codec_data);

}  // namespace trovix::SPL_VC1
