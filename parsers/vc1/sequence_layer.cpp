/*
 * Reads a VC-1 sequence header, in the layout that its profile selects. Parse checks the start
 * code, takes the profile from the first two bits behind it and passes one reader on to
 * ParseSimpleOrMain or ParseAdvanced. The advanced path may go on to the display extension, whose
 * codes HasAspectRatio and GetFrameRate interpret afterwards. IsStructC stands apart and looks
 * only at the length of the codec data and at whether a start code opens it.
 */
#include "parsers/vc1/sequence_layer.h"

#include "parsers/base/start_code.h"
#include "parsers/base/video_tables.h"

namespace trovix::SPL_VC1 {
namespace {

constexpr uint8_t kSequenceHeaderCode = 0x0F;
constexpr uint8_t kColorDiff420 = 1;
constexpr uint8_t kLastTabulatedAspect = 13;

// The four bytes of the start code and the 32 bits that ParseSimpleOrMain reads, profile included.
constexpr size_t kMinSize = 8;
// The start code and 48 bits: the advanced fields up to both extension flags, with neither
// extension present.
constexpr size_t kMinAdvancedSize = 10;
constexpr size_t kMinSizeWithDisplay = 33;

}  // namespace

bool VC1HdrSequenceLayer::Parse(ByteSpan data) {
    Restart();
    if (data.size() < kMinSize) return SetNeedMoreData();
    if (!SPL::has_start_code(data, kSequenceHeaderCode)) return SetInvalid();

    // Only the advanced profile has start codes of its own, and so emulation prevention (Annex E).
    const ByteSpan payload = data.subspan(SPL::kStartCodeSize);
    // Taken from the raw byte, since the reader cannot be set up before the profile is known. The
    // reader then has to skip the same two bits.
    profile = payload[0] >> 6;
    if (profile == kComplexProfile) return false;
    SPL::BitstreamReader reader(payload, profile == kAdvancedProfile);
    reader.SkipBits(2);
    return profile == kAdvancedProfile ? ParseAdvanced(reader, data.size()) : ParseSimpleOrMain(reader);
}

bool VC1HdrSequenceLayer::ParseSimpleOrMain(SPL::BitstreamReader& reader) {
    profile_low_bits = reader.ReadBits(2);
    frmrtq_postproc = reader.ReadBits(3);
    bitrtq_postproc = reader.ReadBits(5);
    loopfilter = reader.ReadFlag();
    // The four reserved bits must read 0, 1, 0 and 1 in turn; the first that differs ends the
    // parse.
    if (const uint32_t reserved3 = reader.ReadBit(); reserved3 != 0) return SetInvalid();
    multires = reader.ReadFlag();
    if (const uint32_t reserved4 = reader.ReadBit(); reserved4 != 1) return SetInvalid();
    fastuvmc = reader.ReadFlag();
    extended_mv = reader.ReadFlag();
    dquant = reader.ReadBits(2);
    vstransform = reader.ReadFlag();
    if (const uint32_t reserved5 = reader.ReadBit(); reserved5 != 0) return SetInvalid();
    overlap = reader.ReadFlag();
    syncmarker = reader.ReadFlag();
    rangered = reader.ReadFlag();
    maxbframes = reader.ReadBits(3);
    quantizer = reader.ReadBits(2);
    finterpflag = reader.ReadFlag();
    if (const uint32_t reserved6 = reader.ReadBit(); reserved6 != 1) return SetInvalid();
    return Accept(reader);
}

// `size` counts the start code too, as do the minimum sizes it is compared with.
bool VC1HdrSequenceLayer::ParseAdvanced(SPL::BitstreamReader& reader, size_t size) {
    level = reader.ReadBits(3);
    colordiff_format = reader.ReadBits(2);
    // Profile, level and colour format share the first payload byte, which kMinSize guarantees. A
    // forbidden value is therefore refused before more data is asked for.
    if (level > kHighestLevel || colordiff_format != kColorDiff420) return SetInvalid();
    if (size < kMinAdvancedSize) return SetNeedMoreData();

    frmrtq_postproc = reader.ReadBits(3);
    bitrtq_postproc = reader.ReadBits(5);
    postprocflag = reader.ReadFlag();
    // The width and height stay as coded. A code c stands for 2 * (c + 1) samples, so 959 means
    // 1920.
    max_coded_width = reader.ReadBits(12);
    max_coded_height = reader.ReadBits(12);
    pulldown = reader.ReadFlag();
    interlace = reader.ReadFlag();
    tfcntrflag = reader.ReadFlag();
    finterpflag = reader.ReadFlag();
    reader.SkipBits(1);  // Reserved.
    psf = reader.ReadFlag();
    if (read_flag(reader, display_ext)) {
        if (size < kMinSizeWithDisplay) return SetNeedMoreData();
        ParseDisplayExtension(reader);
    }
    if (read_flag(reader, hrd_param_flag)) {
        // Five bits give at most 31, so the loop stays within the 32 entries of both arrays
        // without a check.
        hrd_num_leaky_buckets = reader.ReadBits(5);
        bit_rate_exponent = reader.ReadBits(4);
        buffer_size_exponent = reader.ReadBits(4);
        for (size_t i = 0; i < hrd_num_leaky_buckets; ++i) {
            hrd_rate[i] = reader.ReadBits(16);
            hrd_buffer[i] = reader.ReadBits(16);
        }
    }
    return Accept(reader);
}

void VC1HdrSequenceLayer::ParseDisplayExtension(SPL::BitstreamReader& reader) {
    disp_horiz_size = reader.ReadBits(14);
    disp_vert_size = reader.ReadBits(14);
    if (read_flag(reader, aspect_ratio_flag)) aspect_ratio = reader.ReadBits(4);
    if (aspect_ratio == SPL::kExtendedAspectCode) {
        aspect_horiz_size = reader.ReadBits(8);
        aspect_vert_size = reader.ReadBits(8);
    } else if (HasAspectRatio()) {
        // Copying the table's ratio lets callers read the two sizes for either kind of code. With
        // code 0 or a reserved one they keep their default 1:1.
        aspect_horiz_size = SPL::sample_aspect_ratio(aspect_ratio).width;
        aspect_vert_size = SPL::sample_aspect_ratio(aspect_ratio).height;
    }
    if (read_flag(reader, framerate_flag)) {
        if (read_flag(reader, framerateind)) {
            framerateexp = reader.ReadBits(16);
        } else {
            frameratenr = reader.ReadBits(8);
            frameratedr = reader.ReadBits(4);
        }
    }
    if (read_flag(reader, color_format_flag)) {
        color_prim = reader.ReadBits(8);
        transfer_char = reader.ReadBits(8);
        matrix_coef = reader.ReadBits(8);
    }
}

bool VC1HdrSequenceLayer::HasAspectRatio() const {
    return aspect_ratio_flag && aspect_ratio != 0 &&
           (aspect_ratio <= kLastTabulatedAspect || aspect_ratio == SPL::kExtendedAspectCode);
}

double VC1HdrSequenceLayer::GetFrameRate() const {
    // Both codes count from 1.
    constexpr std::array<double, 7> kNumerators = {24000, 25000, 30000, 50000, 60000, 48000, 72000};
    constexpr std::array<double, 2> kDenominators = {1000, 1001};
    // The explicit rate counts in steps of 1/32 frame per second: 799 gives 25.
    if (framerateind) return (framerateexp + 1) / 32.0;
    // Code 0, which is also what an absent rate leaves, wraps to the largest size_t, so the one
    // upper bound below refuses it along with codes past the table. Codes 3 and 2 give 30000 /
    // 1001, about 29.97.
    const size_t numerator = frameratenr - size_t{1};
    const size_t denominator = frameratedr - size_t{1};
    if (numerator >= kNumerators.size() || denominator >= kDenominators.size()) return 0;
    return kNumerators[numerator] / kDenominators[denominator];
}

bool IsStructC(ByteSpan codec_data) {
    constexpr size_t kStructCBytes = 4, kMostBytes = 8;
    return codec_data.size() >= kStructCBytes && codec_data.size() <= kMostBytes &&
           SPL::annex_b_start_code_length(codec_data) == 0;
}

}  // namespace trovix::SPL_VC1
