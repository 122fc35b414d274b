/*
 * Builds the stream_format of one stream from what the index has kept of it: the headers of its
 * first key unit, its first unit and its first audio header. The constructor picks a describing
 * method by codec; that method fills a details structure and, for video and audio, the extra data,
 * and only then are the pointers in format_ set. Headers that cannot be parsed leave their fields
 * at zero and do not fail the description. The frame period comes from frame_ticks, so the times
 * of the stream have to be worked out first.
 */
#include "modules/mp2_demux/index/stream_description.h"

#include "modules/mp2_demux/units/audio_frame.h"
#include "modules/mp2_demux/units/pcm_units.h"
#include "parsers/dv/dv_info.h"
#include "parsers/h264/sps.h"
#include "parsers/hevc/sps.h"
#include "parsers/mpeg2v/sequence.h"
#include "parsers/mpeg4v/stream_descriptor.h"
#include "parsers/vc1/sequence_layer.h"

namespace trovix::mp2 {
namespace {

/// The first unit of the bytes that begins with 00 00 01 `code`, or is of that NAL unit type.
ByteSpan find_unit(ByteSpan bytes, const std::function<bool(ByteSpan)>& matches) {
    // The bound leaves at least one byte after the start code, so the predicates may read unit[3]
    // without a check of their own.
    for (size_t at = SPL::find_start_code(bytes); at + SPL::kStartCodeSize < bytes.size();
         at = SPL::find_start_code(bytes, at + SPL::kStartCodePrefixSize)) {
        // The span runs on to the end of all the headers, not to the next start code; the parsers
        // take what they need from its front.
        if (matches(bytes.subspan(at))) return bytes.subspan(at);
    }
    return {};
}

// The sequence header gives values that stand on their own for MPEG-1. If a sequence extension
// follows, as in MPEG-2, it replaces them; without one the stream counts as progressive.
void describe_mpeg_video(ByteSpan headers, video_details& details) {
    SPL_VES::VESSeqHdr sequence;
    const ByteSpan header = find_unit(headers, [](ByteSpan unit) { return unit[3] == 0xB3; });
    if (header.empty() || !sequence.Parse(header, SPL::Strictness::kLenient)) return;
    details.width = sequence.horizontal_size_value;
    details.height = sequence.vertical_size_value;
    details.bit_rate = sequence.GetBitRate();
    details.scan_flags = SCAN_PROGRESSIVE;
    SPL_VES::VESSeqExt extension;
    // Start code B5 is shared by several extensions; the upper four bits of the next byte tell
    // them apart, and 1 is the sequence extension.
    const ByteSpan extended = find_unit(
        headers, [](ByteSpan unit) { return unit[3] == 0xB5 && unit.size() > 4 && unit[4] >> 4 == 1; });
    if (!extended.empty() && extension.Parse(extended, SPL::Strictness::kLenient)) {
        // The extension holds only the upper bits of the size and the bit rate, so each getter
        // needs the sequence header for the lower ones. A width extension of 1 over a header value
        // of 0 means 4096.
        details.width = extension.GetWidth(sequence);
        details.height = extension.GetHeight(sequence);
        details.bit_rate = extension.GetBitRateValue(sequence) * SPL_VES::kBitRateUnit;
        details.scan_flags = extension.progressive_sequence ? SCAN_PROGRESSIVE : SCAN_INTERLACED;
    }
    switch (sequence.aspect_ratio_information) {  // ISO/IEC 13818-2 Table 6-3.
        case 2: details.aspect_x = 4, details.aspect_y = 3; break;
        case 3: details.aspect_x = 16, details.aspect_y = 9; break;
        case 4: details.aspect_x = 221, details.aspect_y = 100; break;
        // Without a stated display shape the picture's own size serves as the ratio, as for square
        // samples: 640 by 480 gives 640:480.
        default: details.aspect_x = details.width, details.aspect_y = details.height; break;
    }
}

void describe_avc(ByteSpan headers, video_details& details) {
    SPL_H264::H264HdrSeqParSet sps;
    // The low five bits of the NAL header byte are the unit type; the bits above them vary between
    // streams, so 0x67 and 0x27 both count as type 7.
    const ByteSpan unit = find_unit(headers, [](ByteSpan u) { return (u[3] & 0x1F) == SPL_H264::kNalSps; });
    if (unit.empty() || !sps.Parse(unit, SPL::Strictness::kLenient)) return;
    const SPL_H264::VisibleRect visible = GetSpsVisibleRect(sps);
    details.width = visible.width();
    details.height = visible.height();
    details.profile = sps.profile_idc;
    details.level = sps.level_idc;
    // When the flag is clear the stream may code fields or field macroblocks, and it is reported
    // as interlaced even if some of its frames are not.
    details.scan_flags = sps.frame_mbs_only_flag ? SCAN_PROGRESSIVE : SCAN_INTERLACED;
}

void describe_hevc(ByteSpan headers, video_details& details) {
    SPL_HEVC::THEVCHdrSPS sps;
    const ByteSpan unit =
        find_unit(headers, [](ByteSpan u) { return (u[3] >> 1 & 0x3F) == SPL_HEVC::kNalSps; });
    if (unit.empty() || !sps.ParseBuffer(unit, SPL::Strictness::kLenient)) return;
    const SPL_H264::VisibleRect visible = sps.GetVisibleRect();
    details.width = visible.width();
    details.height = visible.height();
    details.scan_flags = SCAN_PROGRESSIVE;
}

void describe_mpeg4_video(ByteSpan headers, video_details& details) {
    SPL_MPEG4::MPEG4StreamDescriptor found;
    // Detect goes through the headers by itself, so find_unit is not needed; whether it met a
    // video object layer shows only in vol.IsValid().
    found.Detect(headers);
    if (!found.vol.IsValid()) return;
    details.width = found.vol.video_object_layer_width;
    details.height = found.vol.video_object_layer_height;
    details.scan_flags = found.vol.interlaced ? SCAN_INTERLACED : SCAN_PROGRESSIVE;
}

/// The advanced profile's sequence header (SMPTE 421M 6.1), whose coded size is in units of two pixels.
void describe_vc1(ByteSpan headers, video_details& details) {
    SPL_VC1::VC1HdrSequenceLayer sequence;
    const ByteSpan header = find_unit(headers, [](ByteSpan unit) { return unit[3] == 0x0F; });
    if (header.empty() || !sequence.Parse(header) || sequence.profile != SPL_VC1::kAdvancedProfile) return;
    // A stored width of 959 means (959 + 1) * 2 = 1920 pixels, and a stored height of 539 means
    // 1080.
    details.width = (sequence.max_coded_width + 1u) * 2;
    details.height = (sequence.max_coded_height + 1u) * 2;
    details.scan_flags = sequence.interlace ? SCAN_INTERLACED : SCAN_PROGRESSIVE;
}

/// Raw DV: the header of its first frame (IEC 61834, SMPTE 314M).
void describe_dv(ByteSpan frame, video_details& details) {
    SPL_DV::DVInfo header;
    if (!header.ParseVideo(frame)) return;
    details.width = header.width;
    details.height = header.height;
    details.aspect_x = header.aspect_ratio.width;
    details.aspect_y = header.aspect_ratio.height;
    details.scan_flags = header.scan_type == SPL_DV::kProgressive ? SCAN_PROGRESSIVE : SCAN_INTERLACED;
}

}  // namespace

// MPEG audio sampled below 32000 Hz uses the low sampling rates that MPEG-2 added, so a frame at
// 24000 Hz changes the type while one at 44100 Hz keeps the codec's usual type. A first unit that
// cannot be read as a frame keeps the usual type too.
stream_type type_of_stream(const StreamUnits& units) {
    const Codec codec = units.stream->codec;
    if (codec == Codec::mpeg_audio && !units.first_unit.empty()) {
        const std::optional<AudioFrame> frame = read_audio_frame(units.first_unit);
        if (frame && frame->sample_rate < 32000) return STREAM_MPEG2_AUDIO;
    }
    return names_of(codec).type;
}

StreamDescription::StreamDescription(const StreamUnits& units, const SubpictureSetting& subpictures) {
    const Codec codec = units.stream->codec;
    if (is_video(codec)) {
        describe_video(units);
    } else if (is_framed_audio(codec) || is_pcm(codec)) {
        describe_audio(units);
    } else if (codec == Codec::subpicture) {
        describe_subpictures(subpictures);
    } else if (names_of(codec).kind == MPEG_KIND_SUBTITLE) {
        details_ = subtitle_details{};
    } else {
        details_ = private_details{};
    }
    format_.stream_type = type_of_stream(units);
    // Takes the address of the alternative that details_ holds now, so details_ must have its
    // final value by this point. The same goes for extra_data_ below, whose buffer could move if
    // it grew later.
    format_.details = std::visit([](auto& details) -> void* { return &details; }, details_);
    // The size field has 16 bits: 70000 bytes of headers are announced as 65535 rather than
    // wrapping to 4464.
    format_.extra_data_size = static_cast<uint16_t>(std::min<size_t>(extra_data_.size(), UINT16_MAX));
    format_.extra_data = extra_data_.empty() ? nullptr : extra_data_.data();
}

void StreamDescription::describe_video(const StreamUnits& units) {
    video_details details{};
    details.frame_period = ticks_to_100ns(units.frame_ticks);
    details.display_duration = details.frame_period;
    switch (units.stream->codec) {
        case Codec::mpeg1_video:
        case Codec::mpeg2_video: describe_mpeg_video(units.key_unit_start, details); break;
        case Codec::avc:
        case Codec::mvc_view: describe_avc(units.key_unit_start, details); break;
        case Codec::hevc: describe_hevc(units.key_unit_start, details); break;
        case Codec::mpeg4_video: describe_mpeg4_video(units.key_unit_start, details); break;
        case Codec::vc1: describe_vc1(units.key_unit_start, details); break;
        // DV has no headers in front of its picture, so the details are read from the first frame
        // itself and the extra data stays empty.
        case Codec::dv: describe_dv(units.first_unit, details); break;
        default: break;
    }
    details_ = details;
    extra_data_ = units.key_unit_start;
}

void StreamDescription::describe_audio(const StreamUnits& units) {
    audio_details details{};
    const Codec codec = units.stream->codec;
    if (is_pcm(codec)) {
        if (const std::optional<PcmFormat> format = read_pcm_audio_header(codec, units.first_header)) {
            details.channels = format->channels;
            details.sample_rate = format->sample_rate;
            details.bits_per_sample = format->bits;
            // Samples may be packed in groups, so the rate is counted by group: at 48000 Hz, 12
            // bytes for every 2 samples make 48000 * 12 / 2 = 288000 bytes a second. Multiplying
            // first keeps the integer division from losing the fraction.
            details.bytes_per_second = format->sample_rate * format->group_bytes / format->group_samples;
            details.pcm_flags = format->big_endian ? PCM_BIG_ENDIAN : 0;
            details.block_align = static_cast<uint16_t>(format->group_bytes);
        }
    } else if (const std::optional<AudioFrame> frame = read_audio_frame(units.first_unit)) {
        details.format_code = frame->layer;
        details.channels = frame->channels;
        details.sample_rate = frame->sample_rate;
        details.bytes_per_second = frame->bit_rate / 8;
        // Compressed frames state no sample depth, so this is a fixed value and not one read from
        // the stream.
        details.bits_per_sample = 16;
    }
    details_ = details;
    // Set even when the header could not be read and the details stayed at zero.
    extra_data_ = units.first_header;
}

void StreamDescription::describe_subpictures(const SubpictureSetting& setting) {
    subtitle_details details{};
    details.is_625_lines = setting.is_625_lines;
    details.width = 720;
    details.height = setting.is_625_lines ? 576 : 480;
    // Without a palette has_palette stays 0, which tells an absent palette from one whose bytes
    // are all zero.
    if (setting.palette) {
        details.has_palette = 1;
        std::ranges::copy(*setting.palette, details.palette);
    }
    details_ = details;
}

}  // namespace trovix::mp2
