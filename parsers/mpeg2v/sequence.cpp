/*
 * Turns the bytes of the MPEG-1/2 sequence header, its sequence and display extensions and the
 * group-of-pictures header into fields. Each `Parse` starts with `Restart`, gets a bit reader from
 * `Open` or `OpenExtension`, which test the size and the start code, and then reads the fields in
 * bitstream order, because each read moves the one reader on. The outcome is set last, and
 * strictness decides whether a clear marker bit or a value out of range refuses the header. The
 * tables at the top turn codes into rates and ratios, for the free functions and for the sequence
 * header's own checks and getters.
 */
#include "parsers/mpeg2v/sequence.h"

#include <algorithm>

#include "parsers/base/video_tables.h"
#include "platform/host/ticks.h"

namespace trovix::SPL_VES {
namespace {

using SPL::Strictness;

// The index is frame_rate_code itself, so the forbidden code 0 keeps a place: code 4 gives 30000 /
// 1001, about 29.97. The field has 4 bits and can reach 15, hence the size test before each
// lookup.
constexpr std::array<double, 9> kFrameRates = {0,  24000.0 / 1001, 24, 25, 30000.0 / 1001, 30,
                                               50, 60000.0 / 1001, 60};
// Indexed by aspect_ratio_information. Entry 0 only fills the place of the forbidden code, and 15
// lies past the end.
constexpr std::array<double, 15> kPelAspectRatios = {1.0,    1.0,    0.6735, 0.7031, 0.7615,
                                                     0.8055, 0.8437, 0.8935, 0.9157, 0.9815,
                                                     1.0255, 1.0695, 1.0950, 1.1575, 1.2015};

struct ProfileAndLevel {
    Profile profile;
    Level level;
};

/// Table 8-7.
ProfileAndLevel escaped_profile_and_level(uint8_t indication) {
    // The whole byte is matched, because the level numbers of the plain form do not hold here:
    // 0x85 is main level, while a plain low nibble of 5 means above high.
    switch (indication) {
        case 0x80: return {Profile::k422, Level::kUnknown};
        case 0x82: return {Profile::k422, Level::kHigh};
        case 0x85: return {Profile::k422, Level::kMain};
        case 0x8A: return {Profile::kMultiView, Level::kHigh};
        case 0x8B: return {Profile::kMultiView, Level::kHigh1440};
        case 0x8D: return {Profile::kMultiView, Level::kMain};
        case 0x8E: return {Profile::kMultiView, Level::kLow};
        default: return {Profile::kUnknown, Level::kUnknown};
    }
}

/// Tables 8-2 and 8-3.
ProfileAndLevel profile_and_level(uint8_t indication) {
    constexpr uint8_t kEscapeBit = 0x80;
    // Only six entries are listed. The last two are zero-initialised, which is `kUnknown`, so an
    // index of 6 or 7 is covered. With the escape bit clear the index cannot exceed 7.
    constexpr std::array<Profile, 8> kProfiles = {
        Profile::kUnknown,     Profile::kHigh, Profile::kSpatiallyScalable,
        Profile::kSnrScalable, Profile::kMain, Profile::kSimple};
    if ((indication & kEscapeBit) != 0) return escaped_profile_and_level(indication);
    const Profile profile = kProfiles[indication >> 4];
    // The high nibble has chosen the profile and the low one chooses the level: 0x48 is main
    // profile at main level, 0x44 main profile at high level.
    switch (indication & 0x0F) {
        case 4: return {profile, Level::kHigh};
        case 5: return {Profile::kMain, Level::kAboveHigh};
        case 6: return {profile, Level::kHigh1440};
        case 8: return {profile, Level::kMain};
        case 10: return {profile, Level::kLow};
        default: return {profile, Level::kUnknown};
    }
}

}  // namespace

double frame_rate_of_code(uint32_t frame_rate_code) {
    return frame_rate_code < kFrameRates.size() ? kFrameRates[frame_rate_code] : 0;
}

double pel_aspect_ratio_of_code(uint32_t aspect_ratio_information) {
    return aspect_ratio_information < kPelAspectRatios.size() ? kPelAspectRatios[aspect_ratio_information]
                                                              : 1;
}

QuantiserMatrix read_quantiser_matrix(SPL::BitstreamReader& reader) {
    QuantiserMatrix matrix{};
    // Each entry of the scan is the raster position of the next value sent, so the result ends up
    // in raster order.
    for (const uint8_t index : SPL::kZigzagScan<8>) matrix[index] = reader.ReadBits(8);
    return matrix;
}

bool VESSeqHdr::Parse(ByteSpan data, Strictness strictness) {
    // Four bytes of start code and 64 bits of fields, with no matrix loaded. Each loaded matrix
    // adds 64 bytes that this minimum does not cover.
    constexpr size_t kMinSize = 12;
    const bool strict = strictness == Strictness::kStrict;
    Restart();
    auto reader = Open(data, kSequenceHeaderCode, kMinSize);
    if (!reader) return false;

    horizontal_size_value = reader->ReadBits(12);
    vertical_size_value = reader->ReadBits(12);
    aspect_ratio_information = reader->ReadBits(4);
    frame_rate_code = reader->ReadBits(4);
    bit_rate_value = reader->ReadBits(18);
    // The bit is stored before it is judged, so a lenient parse still shows what was sent.
    if (!read_flag(*reader, marker_bit) && strict) return SetInvalid();
    vbv_buffer_size_value = reader->ReadBits(10);
    constrained_parameters_flag = reader->ReadFlag();
    // A loaded matrix lies between the two load flags, so the second flag can be read only after
    // the first matrix has been taken.
    intra_quantiser_matrix = read_flag(*reader, load_intra_quantiser_matrix) ? read_quantiser_matrix(*reader)
                                                                             : kDefaultIntraQuantiserMatrix;
    if (read_flag(*reader, load_non_intra_quantiser_matrix)) {
        non_intra_quantiser_matrix = read_quantiser_matrix(*reader);
    } else {
        non_intra_quantiser_matrix.fill(kDefaultNonIntraQuantiserValue);
    }

    // A strict parse refuses aspect codes 0 and 15. Of the rate codes it refuses only 0; the
    // reserved codes 9 to 15 pass, and `GetFrameRate` answers 25 for them.
    const bool known_aspect =
        aspect_ratio_information != 0 && aspect_ratio_information < kPelAspectRatios.size();
    return !strict || (known_aspect && frame_rate_code != 0) ? Accept(*reader) : Refuse(*reader);
}

double VESSeqHdr::GetFrameRate() const {
    constexpr double kRateOfReservedCodes = 25;
    // Differs from `frame_rate_of_code` only past the table's end, where that one gives 0. Code 0
    // gives 0 here too.
    return frame_rate_code < kFrameRates.size() ? kFrameRates[frame_rate_code] : kRateOfReservedCodes;
}

int64_t VESSeqHdr::GetFrameDuration() const {
    // Code 0 is taken out first because its rate of 0 would be the divisor. Code 3, 25 frames per
    // second, gives 400000 units.
    return frame_rate_code == 0 ? 0 : rounded(SPL::kDurationUnitsPerSecond / GetFrameRate());
}

bool VESSeqExt::Parse(ByteSpan data, Strictness strictness) {
    constexpr size_t kMinSize = 9;
    Restart();
    auto reader = OpenExtension(data, kSequenceExtension, kMinSize);
    if (!reader) return false;

    profile_and_level_indication = reader->ReadBits(8);
    const ProfileAndLevel indicated = profile_and_level(profile_and_level_indication);
    profile = indicated.profile;
    level = indicated.level;
    progressive_sequence = reader->ReadFlag();
    chroma_format = reader->ReadBits(2);
    // These are the high bits alone. `GetWidth` and `GetHeight` join them to the sequence header's
    // 12 bits: an extension of 1 and a value of 704 make 4096 + 704 = 4800.
    horizontal_size_extension = reader->ReadBits(2);
    vertical_size_extension = reader->ReadBits(2);
    bit_rate_extension = reader->ReadBits(12);
    if (!read_flag(*reader, marker_bit) && strictness == Strictness::kStrict) return SetInvalid();
    vbv_buffer_size_extension = reader->ReadBits(8);
    low_delay = reader->ReadFlag();
    // Both are sent less one, and `ScaleFrameRate` adds it back: 0 and 0 leave the rate alone,
    // while n = 1 and d = 0 double it.
    frame_rate_extension_n = reader->ReadBits(2);
    frame_rate_extension_d = reader->ReadBits(5);
    return Accept(*reader);
}

bool VESHdrSeqDisplayExt::Parse(ByteSpan data, Strictness strictness) {
    // Four bytes of start code and 61 bits of fields, rounded up to 8 bytes. Without the 24 bits
    // of colours 9 bytes would do, so a lenient parse asks for no minimum of its own.
    constexpr size_t kSizeWithColours = 12;
    const bool strict = strictness == Strictness::kStrict;
    Restart();
    auto reader = OpenExtension(data, kSequenceDisplayExtension, strict ? kSizeWithColours : 0);
    if (!reader) return false;

    video_format = reader->ReadBits(3);
    if (read_flag(*reader, colour_description)) {
        colour_primaries = reader->ReadBits(8);
        transfer_characteristics = reader->ReadBits(8);
        matrix_coefficients = reader->ReadBits(8);
    }
    display_horizontal_size = reader->ReadBits(14);
    if (!read_flag(*reader, marker_bit) && strict) return SetInvalid();
    display_vertical_size = reader->ReadBits(14);
    return Accept(*reader);
}

bool VESGop::Parse(ByteSpan data, Strictness strictness) {
    // The 27 bits behind the start code fit in the 4 bytes that this guarantees, so the reads
    // below cannot run out.
    constexpr size_t kSize = 8;
    constexpr uint8_t kMaxTimeCodeValue = 59;
    Restart();
    auto reader = Open(data, kGroupStartCode, kSize);
    if (!reader) return false;

    drop_frame_flag = reader->ReadFlag();
    time_code_hours = reader->ReadBits(5);
    time_code_minutes = reader->ReadBits(6);
    // Kept in a local and judged at the end, so all fields are filled even when the header is then
    // refused.
    const bool marker_bit = reader->ReadFlag();
    time_code_seconds = reader->ReadBits(6);
    time_code_pictures = reader->ReadBits(6);
    closed_gop = reader->ReadFlag();
    broken_link = reader->ReadFlag();

    // The three values have 6 bits each and can reach 63; comparing the largest one catches 60 to
    // 63 in any of them.
    const bool well_formed = marker_bit && std::max({time_code_minutes, time_code_seconds,
                                                     time_code_pictures}) <= kMaxTimeCodeValue;
    return well_formed || strictness == Strictness::kLenient ? SetValid() : SetInvalid();
}

}  // namespace trovix::SPL_VES
