#include "parsers/h263/picture_header.h"

#include <array>

#include "parsers/base/video_tables.h"

namespace trovix::SPL_H263 {
namespace {

constexpr size_t kSyncSize = 4;
constexpr uint32_t kStartCodeBits = 22;
constexpr uint32_t kPictureStartCode = 0x20;
constexpr int64_t kBaseClock = 1'800'000;

bool has_picture_start_code(ByteSpan bytes) {
    return big_endian<kSyncSize>(bytes) >> (32 - kStartCodeBits) == kPictureStartCode;
}

}  // namespace

PictureSize source_format_size(uint8_t source_format) {
    constexpr std::array<PictureSize, 6> kSizes = {
        {{0, 0}, {128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}}};
    return source_format < kSizes.size() ? kSizes[source_format] : PictureSize{};
}

int64_t picture_clock_period(bool clock_conversion_code, uint8_t clock_divisor) {
    constexpr int64_t kStandardPeriod = 60 * 1001;
    return clock_divisor == 0 ? kStandardPeriod : clock_divisor * (clock_conversion_code ? 1001 : 1000);
}

bool H263HdrPicture::Parse(ByteSpan data) {
    Restart();
    if (data.size() <= kSyncSize) return SetNeedMoreData();
    if (!has_picture_start_code(data)) return false;
    SPL::BitstreamReader reader(data);
    reader.SkipBits(kStartCodeBits);
    return ParsePayload(reader) ? Accept(reader) : Refuse(reader);
}

bool H263HdrPicture::ParsePayload(SPL::BitstreamReader& reader) {
    temporal_reference = reader.ReadBits(8);
    if (reader.ReadBits(2) != 0b10) return false;
    split_screen_indicator = reader.ReadFlag();
    document_camera_indicator = reader.ReadFlag();
    full_picture_freeze_release = reader.ReadFlag();
    source_format = reader.ReadBits(3);
    if (source_format == 0 || source_format == kCustomFormat) return false;

    if (source_format != kExtendedPictureType) {
        picture_type = reader.ReadFlag() ? kInter : kIntra;
        ParseCommonModes(reader);
        pb_frames = reader.ReadFlag();
        reader.SkipBits(5);  // PQUANT
    } else if (!ParseExtendedType(reader)) {
        return false;
    }
    if (const bool continuous_presence = reader.ReadFlag(); continuous_presence) reader.SkipBits(2);  // PSBI

    if (extended_source_format == kCustomFormat && !ParseCustomFormat(reader)) return false;
    if (!custom_pcf) return true;
    clock_conversion_code = reader.ReadFlag();
    clock_divisor = reader.ReadBits(7);
    return clock_divisor != 0;
}

void H263HdrPicture::ParseCommonModes(SPL::BitstreamReader& reader) {
    unrestricted_motion_vectors = reader.ReadFlag();
    arithmetic_coding = reader.ReadFlag();
    advanced_prediction = reader.ReadFlag();
}

bool H263HdrPicture::ParseExtendedType(SPL::BitstreamReader& reader) {
    ufep = reader.ReadBits(3);
    if (ufep == 1) {
        extended_source_format = reader.ReadBits(3);
        custom_pcf = reader.ReadFlag();
        ParseCommonModes(reader);
        advanced_intra_coding = reader.ReadFlag();
        deblocking_filter = reader.ReadFlag();
        slice_structured = reader.ReadFlag();
        reference_picture_selection = reader.ReadFlag();
        independent_segment_decoding = reader.ReadFlag();
        alternative_inter_vlc = reader.ReadFlag();
        modified_quantization = reader.ReadFlag();
        if (reader.ReadBits(4) != 0b1000) return false;
    }
    picture_type_code = reader.ReadBits(3);
    if (picture_type_code < kEnhancementInter) picture_type = static_cast<PictureType>(picture_type_code + 1);
    reference_picture_resampling = reader.ReadFlag();
    reduced_resolution_update = reader.ReadFlag();
    rounding_type = reader.ReadFlag();
    return reader.ReadBits(3) == 0b001;
}

bool H263HdrPicture::ParseCustomFormat(SPL::BitstreamReader& reader) {
    pixel_aspect_ratio_code = reader.ReadBits(4);
    picture_width_indication = reader.ReadBits(9);
    if (!reader.ReadFlag()) return false;
    picture_height_indication = reader.ReadBits(9);
    if (pixel_aspect_ratio_code == SPL::kExtendedAspectCode) {
        par_width = reader.ReadBits(8);
        par_height = reader.ReadBits(8);
    }
    return true;
}

uint8_t H263HdrPicture::GetMpegCodingType() const {
    switch (picture_type) {
        case kIntra:
        case kEnhancementIntra: return 1;
        case kInter:
        case kImprovedPB:
        case kEnhancementInter: return 2;
        case kBidirectional: return 3;
        case kNoPictureType: break;
    }
    return 0;
}

int32_t H263HdrPicture::GetWidth() const {
    return extended_source_format == kCustomFormat ? (picture_width_indication + 1) * 4
                                                   : source_format_size(GetFormat()).width;
}

int32_t H263HdrPicture::GetHeight() const {
    return extended_source_format == kCustomFormat ? picture_height_indication * 4
                                                   : source_format_size(GetFormat()).height;
}

double H263HdrPicture::GetFrameRate() const { return kBaseClock / static_cast<double>(GetClockPeriod()); }

int64_t H263HdrPicture::GetFrameDuration() const {
    return SPL::kDurationUnitsPerSecond * GetClockPeriod() / kBaseClock;
}

H263Parser::H263Parser() : BaseParserSimple(kSyncSize) {}

bool H263Parser::IsSync(ByteSpan bytes) const { return has_picture_start_code(bytes); }

bool H263StreamDescriptor::Detect(ByteSpan data, bool require_second_frame) {
    start = SPL::resume_point(data);
    header.Reset();
    H263Parser scanner;
    scanner.SetData(data);
    if (!FindFirstFrame(scanner)) return false;
    start = scanner.GetUnconsumed().data();
    if (!require_second_frame && start != data.data()) return false;
    return ConfirmBySecondFrame(scanner, &H263HdrPicture::source_format, require_second_frame);
}

}  // namespace trovix::SPL_H263
