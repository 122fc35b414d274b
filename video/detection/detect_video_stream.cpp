/*
 * Turns a sample of a video elementary stream into the size, rates, display shape and scan flags
 * of a detected_video. detect_video_stream hands the sample to run_detector, which picks a
 * detector by stream type; the detector parses the headers and passes what it finds to the small
 * setters at the top. A detector that refuses a sample does so before it writes to the result.
 * What the headers do not tell stays as the caller left it, so the caller's starting values
 * matter. Within a detector, the size has to be set before the display shape is worked out from a
 * sample shape.
 */
#include "video/detection/detect_video_stream.h"

#include "parsers/dv/dv_info.h"
#include "parsers/h263/picture_header.h"
#include "parsers/h264/stream_descriptor.h"
#include "parsers/hevc/stream_descriptor.h"
#include "parsers/j2k/codestream_header.h"
#include "parsers/mpeg2v/stream_detector.h"
#include "parsers/mpeg4v/stream_descriptor.h"
#include "parsers/prores/frame_header.h"
#include "parsers/vc1/sequence_layer.h"
#include "parsers/vc3/frame_header.h"
#include "platform/host/ticks.h"
#include "video/detection/display_aspect.h"

namespace trovix {
namespace {

using SPL::AspectRatio;

constexpr AspectRatio kSquare = {1, 1};
constexpr AspectRatio kAspect221By100 = {221, 100};

// Gives 0, meaning no known period, for a rate that is zero, negative or not a number, so the
// division never sees such a rate.
int64_t period_of(double frame_rate) {
    return frame_rate > 0 ? rounded(SPL::kDurationUnitsPerSecond / frame_rate) : 0;
}

void set_frame_rate(detected_video& video, double frame_rate) {
    video.details.frame_period = period_of(frame_rate);
    // Divided from the rate itself and not from frame_period, so the rounding of the period does
    // not carry over into the ticks.
    video.frame_ticks = frame_rate > 0 ? kTicksPerSecond / frame_rate : 0;
}

// For codecs whose pictures are shown for exactly one frame period. AVC and DV call set_frame_rate
// instead: DV then works out its own display duration, and AVC leaves that field alone.
void set_frame_and_display_rate(detected_video& video, double frame_rate) {
    set_frame_rate(video, frame_rate);
    video.details.display_duration = video.details.frame_period;
}

void set_size(video_details& details, uint32_t width, uint32_t height) {
    details.width = width;
    details.height = height;
}

void set_aspect(video_details& details, AspectRatio display) {
    details.aspect_x = display.width;
    details.aspect_y = display.height;
}

// Reads width and height from the details, so set_size must have run first; otherwise the shape
// comes from whatever size was there before.
void set_sample_aspect(video_details& details, AspectRatio sample) {
    set_aspect(details, display_aspect_ratio(details.width, details.height, sample));
}

// Adds its bit and clears none, because scan_flags also collects the field order and, for DV, the
// display duration mark, which is set earlier. Flags left over from a previous detection would
// therefore survive.
void set_scan(video_details& details, bool interlaced) {
    details.scan_flags |= interlaced ? SCAN_INTERLACED : SCAN_PROGRESSIVE;
}

void set_field_order(video_details& details, bool top_first) {
    details.scan_flags |= top_first ? SCAN_TOP_FIELD_FIRST : SCAN_BOTTOM_FIELD_FIRST;
}

// Holds a rate that is too large at the top of the 32-bit range instead of letting it wrap:
// 5,000,000,000 becomes 4,294,967,295, not 705,032,704.
uint32_t saturated(uint64_t rate) { return static_cast<uint32_t>(std::min<uint64_t>(rate, UINT32_MAX)); }

/// The rate of frames of one size, counting whole frames a second.
uint32_t bytes_per_second(int64_t frame_period, uint64_t frame_bytes) {
    if (frame_period <= 0) return 0;
    // The frame rate is rounded before the multiplication, so 29.97 frames a second count as 30,
    // and frames of 120,000 bytes give 3,600,000.
    return saturated(rounded(static_cast<double>(SPL::kDurationUnitsPerSecond) / frame_period) * frame_bytes);
}

/// A reserved code counts by its low three bits.
double mpeg_frame_rate(const SPL_VES::VESSeqHdr& header) {
    // The whole code is tried first because 8 is a regular code whose low three bits are 0. A
    // reserved 12, which has no rate of its own, then counts as 4.
    const double rate = SPL_VES::frame_rate_of_code(header.frame_rate_code);
    return rate > 0 ? rate : SPL_VES::frame_rate_of_code(header.frame_rate_code & 0x07);
}

/// The usual picture shape that the pel shape comes close to, if there is one.
AspectRatio mpeg1_display_aspect(const SPL_VES::VESSeqHdr& header) {
    // Shapes are compared as height over width in ten-thousandths: 4:3 is 7500, 16:9 is 5625 and
    // 2.21:1 is 4525. A picture of 352 by 240 with a pel ratio of 1.095 gives 7465, which is 35
    // from 7500 and so counts as 4:3. The tolerance is far smaller than the gaps between the
    // shapes, so the order of the list does not matter.
    constexpr int64_t kScale = 10'000;
    constexpr int64_t kTolerance = 50;
    // The width is the divisor below; without one there is no shape to tell, and the empty ratio
    // is returned.
    if (header.horizontal_size_value == 0) return {};
    const int64_t shape = truncated(header.GetPelAspectRatio() * header.vertical_size_value * kScale /
                                    header.horizontal_size_value);
    for (const AspectRatio usual : {kAspect4By3, kAspect16By9, kAspect221By100}) {
        if (std::abs(shape - rounded(static_cast<double>(kScale) * usual.height / usual.width)) < kTolerance)
            return usual;
    }
    return {};
}

bool detect_mpeg1_video(ByteSpan sample, detected_video& video) {
    SPL_VES::VESStreamDetector found;
    found.Detect(sample);
    const SPL_VES::VESSeqHdr& header = found.sequence_header;
    if (!header.IsValid()) return false;

    video_details& details = video.details;
    details.profile = header.constrained_parameters_flag;
    details.variable_rate = header.bit_rate_value == SPL_VES::kVariableBitRate;
    // The variable-rate code is a marker and not a rate, so bit_rate is left alone when it is
    // present.
    if (!details.variable_rate) details.bit_rate = header.GetBitRate();
    set_frame_and_display_rate(video, mpeg_frame_rate(header));
    set_size(details, header.horizontal_size_value, header.vertical_size_value);
    set_aspect(details, mpeg1_display_aspect(header));
    set_scan(details, false);
    return true;
}

bool detect_mpeg2_video(ByteSpan sample, detected_video& video) {
    // The codes of ISO/IEC 13818-2 Tables 8-2 and 8-3, with 7 for the 4:2:2 and 8 for the multi-view profile.
    constexpr std::array<uint8_t, 8> kProfileCodes = {0, 5, 4, 3, 2, 1, 7, 8};
    // Both tables are indexed by the numeric value of the parser's enumerators, so their entries
    // must stay in that order, and a new enumerator needs an entry.
    constexpr std::array<uint8_t, 6> kLevelCodes = {15, 10, 8, 6, 4, 15};
    SPL_VES::VESStreamDetector found;
    found.Detect(sample);
    const SPL_VES::VESSeqHdr& header = found.sequence_header;
    const SPL_VES::VESSeqExt& extension = found.sequence_extension;
    // The sequence extension is what sets MPEG-2 apart from MPEG-1, so a sample with only the
    // plain sequence header is refused here.
    if (!header.IsValid() || !extension.IsValid()) return false;

    video_details& details = video.details;
    details.profile = kProfileCodes[static_cast<size_t>(extension.profile)];
    details.level = kLevelCodes[static_cast<size_t>(extension.level)];
    // Widened to 64 bits before the multiplication, so that saturated sees the true product and
    // not one that has already wrapped.
    details.bit_rate = saturated(uint64_t{extension.GetBitRateValue(header)} * SPL_VES::kBitRateUnit);
    set_frame_and_display_rate(video, extension.ScaleFrameRate(mpeg_frame_rate(header)));
    set_size(details, extension.GetWidth(header), extension.GetHeight(header));
    // Code 1 describes the samples, so the display shape follows from the size set above: 1920 by
    // 1080 comes out as 16:9. Codes 2 to 4 name the display shape itself, whatever the size.
    switch (header.aspect_ratio_information) {  // Table 6-3.
        case 1: set_sample_aspect(details, kSquare); break;
        case 2: set_aspect(details, kAspect4By3); break;
        case 3: set_aspect(details, kAspect16By9); break;
        case 4: set_aspect(details, kAspect221By100); break;
        default: set_aspect(details, kSquare); break;
    }
    set_scan(details, !extension.progressive_sequence);
    if (found.picture_coding_extension.IsValid())
        set_field_order(details, found.picture_coding_extension.top_field_first);
    return true;
}

bool detect_mpeg4_video(ByteSpan sample, detected_video& video) {
    // The header counts the rate in units of 400 bits a second, which is 50 bytes: a value of
    // 10,000 gives 500,000 bytes a second.
    constexpr uint64_t kBytesPerRateUnit = 50;
    SPL_MPEG4::MPEG4StreamDescriptor found;
    found.Detect(sample);
    const SPL_MPEG4::MPEG4HdrVidObjLayer& vol = found.vol;
    if (!vol.IsValid()) return false;

    video_details& details = video.details;
    // One byte holds both codes, the profile in the high four bits and the level in the low four:
    // 0xF5 gives profile 15 and level 5.
    details.profile = found.sequence.profile_and_level_indication >> 4;
    details.level = found.sequence.profile_and_level_indication & 0x0F;
    details.bit_rate = saturated(vol.GetBitRateValue() * kBytesPerRateUnit);
    set_frame_and_display_rate(video, vol.GetFrameRate());
    set_size(details, vol.video_object_layer_width, vol.video_object_layer_height);
    set_sample_aspect(details, vol.GetSampleAspectRatio());
    set_scan(details, vol.interlaced);
    if (vol.interlaced && found.first_vop.IsValid())
        set_field_order(details, found.first_vop.top_field_first);
    return true;
}

bool detect_h263_video(ByteSpan sample, detected_video& video) {
    SPL_H263::H263StreamDescriptor found;
    if (!found.Detect(sample)) return false;

    video_details& details = video.details;
    details.profile = found.header.source_format;
    // The header supplies the duration directly, so set_frame_rate is not used and the ticks are
    // set separately.
    details.frame_period = details.display_duration = found.header.GetFrameDuration();
    video.frame_ticks = kTicksPerSecond / found.header.GetFrameRate();
    set_size(details, found.header.GetWidth(), found.header.GetHeight());
    set_aspect(details, kAspect4By3);
    set_scan(details, false);
    return true;
}

void set_avc_field_order(video_details& details, const SPL_H264::H264StreamDescriptor& found) {
    // In a field-coded picture the parity of the slice found tells which field leads. Only
    // frame-coded pictures go on to the picture timing message.
    if (found.slice.field_pic_flag) return set_field_order(details, !found.slice.bottom_field_flag);
    // The three-field forms repeat their first field at the end, so they count with the two-field
    // form that starts alike. Any other structure leaves both order flags unset.
    switch (found.sei.pic_timing.pic_struct) {
        case SPL_H264::kPicStructTopBottom:
        case SPL_H264::kPicStructTopBottomTop: return set_field_order(details, true);
        case SPL_H264::kPicStructBottomTop:
        case SPL_H264::kPicStructBottomTopBottom: return set_field_order(details, false);
        default: return;
    }
}

bool detect_avc_video(ByteSpan sample, detected_video& video) {
    constexpr uint64_t kLowestCredibleRate = 1024;
    SPL_H264::H264StreamDescriptor found;
    found.Detect(sample);
    const SPL_H264::H264HdrSeqParSet& sps = found.sps;
    if (!sps.IsValid()) return false;

    video_details& details = video.details;
    details.profile = sps.profile_idc;
    details.level = sps.level_idc;
    // The coded size is a whole number of macroblocks; the visible rectangle leaves out the
    // cropped edge, so 1088 coded lines with 8 cropped are reported as 1080.
    const SPL_H264::VisibleRect visible = GetSpsVisibleRect(sps);
    set_size(details, visible.width(), visible.height());
    if (sps.nal_hrd_parameters_present_flag) {
        // A rate under 1024 is not believed and leaves bit_rate as it was, but the constant-rate
        // flag beside it is still used.
        if (sps.nal_hrd.GetBitRate(0) >= kLowestCredibleRate)
            details.bit_rate = saturated(sps.nal_hrd.GetBitRate(0));
        details.variable_rate = !sps.nal_hrd.cbr_flag[0];
    }
    set_frame_rate(video, sps.GetFrameRate());
    set_sample_aspect(details, sps.GetSampleAspectRatio());
    // Has to follow set_sample_aspect, since it corrects that result. Doubling the height and
    // aspect_y together keeps the sample shape: 1920 by 540 at 32:9 becomes 1920 by 1080 at 32:18,
    // which is 16:9.
    if (found.sei.IsValid() && found.sei.umid.DoublesHeight()) {
        details.height *= 2;
        details.aspect_y *= 2;
    }
    set_scan(details, !sps.frame_mbs_only_flag);
    if (!sps.frame_mbs_only_flag && found.slice.IsValid()) set_avc_field_order(details, found);
    return true;
}

bool codes_fields_as_pictures(const SPL_HEVC::HEVCStreamDescriptor& found) {
    for (const auto& sei : found.sei_list) {
        // The first message that carries picture timing decides for the whole stream; later ones
        // are not looked at.
        if (sei.header.HasPayloadType(SPL_H264::kSeiPicTiming)) return sei.header.pic_timing.IsField();
    }
    return false;
}

bool detect_hevc_video(ByteSpan sample, detected_video& video) {
    SPL_HEVC::HEVCStreamDescriptor found;
    if (!found.Detect(sample, true)) return false;
    const SPL_HEVC::THEVCHdrSPS& sps = found.sps_map[0].header;

    video.details.profile = sps.profile_tier_level.general_profile_idc;
    video.details.level = sps.profile_tier_level.general_level_idc;
    // When each field is coded as a picture of its own, the parameter set gives the height of one
    // field, so 540 lines become a frame of 1080. The timing message tells about fields only if
    // the parameter set announces it, hence the flag is tested first.
    const uint32_t pictures_per_frame =
        sps.frame_field_info_present_flag && codes_fields_as_pictures(found) ? 2 : 1;
    const SPL_H264::VisibleRect visible = sps.GetVisibleRect();
    set_size(video.details, visible.width(), visible.height() * pictures_per_frame);
    return true;
}

bool detect_vc1_video(ByteSpan sample, detected_video& video) {
    constexpr std::array<uint32_t, SPL_VC1::kHighestLevel + 1> kBitRateOfLevel = {
        2'000'000, 10'000'000, 20'000'000, 45'000'000, 135'000'000};
    SPL_VC1::VC1HdrSequenceLayer header;
    if (!header.Parse(sample)) return false;

    video_details& details = video.details;
    details.profile = header.profile;
    set_scan(details, header.interlace);
    // Simple and main profile leave here with only the profile and scan type set; the level, rates
    // and size below are read for the advanced profile alone.
    if (header.profile != SPL_VC1::kAdvancedProfile) return true;

    details.level = header.level;
    // The rate is coded less one and scaled by a power of two: a value of 999 with exponent 4
    // gives 1000 << 7, or 128,000. Without these parameters the figure for the level stands in, so
    // the table needs an entry for each level up to kHighestLevel.
    details.bit_rate = header.hrd_param_flag
                           ? saturated((header.hrd_rate[0] + uint64_t{1}) << (header.bit_rate_exponent + 3))
                           : kBitRateOfLevel[header.level];
    set_frame_and_display_rate(video, header.GetFrameRate());
    // Each dimension is coded as half its size less one: 959 gives 1920 and 539 gives 1080.
    set_size(details, (header.max_coded_width + 1) * 2, (header.max_coded_height + 1) * 2);
    if (header.HasAspectRatio())
        set_sample_aspect(details, {header.aspect_horiz_size, header.aspect_vert_size});
    return true;
}

bool detect_vc3_video(ByteSpan sample, int64_t container_frame_period, video_details& details) {
    constexpr uint32_t kFullHeight = 1080;
    SPL_VC3::VC3StreamDescriptor found;
    if (!found.Detect(sample)) return false;
    const SPL_VC3::VC3Hdr& header = found.header;

    const uint32_t units_per_frame = header.IsFieldCoded() ? 2 : 1;
    const uint64_t unit_size =
        uint64_t{header.frame_data_size} + SPL_VC3::kMinHeaderSize + SPL_VC3::kEndMarkerSize;
    details.profile = header.compression_id;
    // The rate rests on the container's frame period and becomes 0 when that is not positive. A
    // field-coded frame is made of two units, each with its own header and end marker.
    details.bit_rate = bytes_per_second(container_frame_period, unit_size * units_per_frame);
    // Field-coded headers may give the lines of one field, so 540 is doubled to 1080, while a
    // height that is already 1080 is kept.
    set_size(details, header.samples_per_line,
             header.active_lines * (header.active_lines < kFullHeight ? units_per_frame : 1));
    set_aspect(details, kSquare);
    set_scan(details, header.interlaced);
    if (header.IsFieldCoded()) set_field_order(details, header.frame_mode == SPL_VC3::kFirstField);
    return true;
}

bool detect_dv_video(ByteSpan sample, detected_video& video) {
    SPL_DV::DVInfo info;
    if (!info.Parse(sample)) return false;

    video_details& details = video.details;
    // Held as a double so that both divisions below keep their fraction: 30000 over 1001 is 29.97
    // and not 29.
    const double denominator = info.frame_rate_denominator;
    details.profile = info.kind;
    set_frame_rate(video, info.frame_rate_numerator / denominator);
    details.display_duration = period_of(info.native_frame_rate_numerator / denominator);
    // With pulldown the display duration comes from the native rate and may differ from the frame
    // period; the flag marks that.
    if (info.pulldown_mode != SPL_DV::kNoPulldown) details.scan_flags |= SCAN_OWN_DISPLAY_DURATION;
    // Uses the frame period that set_frame_rate stored above, so it cannot move ahead of that
    // call.
    details.bit_rate = bytes_per_second(details.frame_period, info.frame_bytes);
    set_size(details, info.width, info.height);
    set_aspect(details, info.aspect_ratio);
    set_scan(details, info.scan_type != SPL_DV::kProgressive);
    if (info.scan_type != SPL_DV::kProgressive)
        set_field_order(details, info.scan_type == SPL_DV::kTopFieldFirst);
    return true;
}

bool detect_j2k_video(ByteSpan sample, video_details& details) {
    SPL_J2K::J2kStreamDescriptor found;
    if (!found.Detect(sample)) return false;
    details.profile = found.header.Rsiz;
    set_size(details, found.header.Xsiz, found.header.Ysiz);
    // A JPEG 2000 codestream describes a single image and has no frame rate or scan type, so shape
    // and scan are fixed here and the timing fields are left alone.
    set_aspect(details, kSquare);
    set_scan(details, false);
    return true;
}

// Returns nothing because a sample without a readable frame header is no failure for this codec:
// run_detector reports success and the details stay as they were.
void detect_prores_video(ByteSpan sample, video_details& details) {
    SPL_ProRes::ProResStreamDescriptor found;
    if (!found.Detect(sample)) return;
    set_size(details, found.header.width, found.header.height);
    set_scan(details, !found.header.IsProgressive());
}

bool run_detector(uint32_t type, ByteSpan sample, int64_t container_frame_period, detected_video& video) {
    switch (type) {
        case STREAM_MPEG1_VIDEO: return detect_mpeg1_video(sample, video);
        case STREAM_MPEG2_VIDEO: return detect_mpeg2_video(sample, video);
        case STREAM_MPEG4_VIDEO: return detect_mpeg4_video(sample, video);
        case STREAM_H263: return detect_h263_video(sample, video);
        case STREAM_AVC:
        case STREAM_MVC_VIEW: return detect_avc_video(sample, video);
        case STREAM_HEVC: return detect_hevc_video(sample, video);
        case STREAM_VC1: return detect_vc1_video(sample, video);
        case STREAM_VC3: return detect_vc3_video(sample, container_frame_period, video.details);
        case STREAM_DV: return detect_dv_video(sample, video);
        case STREAM_J2K: return detect_j2k_video(sample, video.details);
        case STREAM_PRORES: detect_prores_video(sample, video.details); return true;
        // A type with no detector is accepted with the result untouched, so success does not prove
        // that anything was found.
        default: return true;
    }
}

}  // namespace

Status detect_video_stream(uint32_t type, ByteSpan sample, int64_t container_frame_period,
                           detected_video& video) {
    return without_exceptions(
        kFailed, [&] { return run_detector(type, sample, container_frame_period, video) ? kOk : kFailed; });
}

// Gives the nominal rate in megabits a second. The first test relies on the high-definition kinds
// being numbered from kHighDefinition720 upwards; a kind that matches neither test counts as 25.
uint32_t dv_data_rate(uint16_t profile) {
    if (profile >= SPL_DV::kHighDefinition720) return 100;
    return profile == SPL_DV::kProfessional50 ? 50 : 25;
}

}  // namespace trovix
