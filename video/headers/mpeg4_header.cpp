// The picture search of MPEG-4 Visual (ISO/IEC 14496-2), with the short video header of ITU-T H.263.
#include "parsers/h263/picture_header.h"
#include "parsers/mpeg4v/object_plane.h"
#include "video/video_state.h"

namespace trovix {
namespace {

using namespace SPL_MPEG4;

constexpr uint32_t kShortVideoMask = 0xFFFFFC00;
constexpr uint32_t kShortVideoStart = 0x00008000;
constexpr size_t kStartCodeBytes = 4;
/// Enough for a video object layer with its four quantiser matrices.
constexpr size_t kLongestHeader = 1024;
constexpr size_t kLongestShortHeader = 32;
constexpr uint32_t kFramePicture = 3;

/// Where the search stands on the header of a picture: the packet that holds it, or its byte.
void record_position(mpegInInfo& info, PictureScan& scan) {
    const stream_reader& reader = video_reader_of(info);
    scan.picture_position = reader.byte_position();
    scan.picture_packet_position = has_packets(info) ? reader.packet_position() : reader.byte_position();
}

void take_layer(mpegInInfo& info, const MPEG4HdrVidObjLayer& layer) {
    info.progressive_sequence = layer.interlaced ? 0 : 1;
    info.progressive_frame = info.progressive_sequence;
    info.sar_present = 1;
    info.aspect_ratio_idc = layer.aspect_ratio_info;
    info.sar_width = layer.par_width;
    info.sar_height = layer.par_height;
    info.chroma_format = layer.chroma_format;
    info.low_delay = layer.low_delay;
    info.width = layer.video_object_layer_width;
    info.height = layer.video_object_layer_height;
    if (layer.vbv_parameters) {
        info.bit_rate_value = layer.GetBitRateValue();
        info.video_bit_rate = double(info.bit_rate_value) * 400;
        info.vbv_buffer_size = layer.GetVbvBufferSize();
    }
    // The rate is unknown unless the layer fixes it.
    if (info.frame_rate <= 0 && layer.fixed_vop_rate && layer.GetFrameRate() > 0) {
        info.frame_rate = layer.GetFrameRate();
        info.video_frame_rate_code = frame_rate_code(info.frame_rate);
    }
    video_of(info).format.vop_time_increment_resolution = layer.vop_time_increment_resolution;
}

void take_visual_object(mpegInInfo& info, const MPEG4HdrVisObj& object) {
    if (!object.video_signal_type) return;
    info.video_format = object.video_format;
    if (!object.colour_description) return;
    info.colour_primaries = object.colour_primaries;
    info.transfer_characteristics = object.transfer_characteristics;
    info.matrix_coefficients = object.matrix_coefficients;
}

void take_group_of_vops(mpegInInfo& info, ByteSpan bytes) {
    MPEG4HdrGOV group;
    if (!group.Parse(bytes, SPL::Strictness::kLenient)) return;
    info.tc_hours = group.time_code_hours;
    info.tc_minutes = group.time_code_minutes;
    info.tc_seconds = group.time_code_seconds;
    info.tc_pictures = 0;
    info.tc_closed_gop = group.closed_gov;
    info.tc_broken_link = group.broken_link;
    info.gop_header_seen = 1;
}

/// Fills the picture fields from a VOP; false for one that is passed over.
bool take_plane(mpegInInfo& info, const MPEG4HdrVidObjPlane& plane) {
    if (!plane.IsValid()) return false;
    // An S-VOP is not shown on its own; an ASF file may hold VOPs that code nothing.
    if (plane.vop_coding_type > kBVop) return false;
    if (info.context->source.kind.is_asf && !plane.vop_coded) return false;
    info.picture_type = plane.vop_coding_type + 1u;
    info.picture_coding_type = info.picture_type;
    info.picture_structure = kFramePicture;
    info.repeat_first_field = 0;
    info.top_field_first = info.progressive_sequence ? 1 : plane.top_field_first;
    PictureScan& scan = video_of(info).scan;
    scan.vop_time_increment = static_cast<int32_t>(plane.vop_time_increment);
    scan.key_frame = info.picture_type == PICTURE_I;
    scan.closed_group = scan.key_frame && info.tc_closed_gop;
    return true;
}

/// H.263 pictures (ITU-T H.263 5.1) stand behind a short video start marker.
Status next_short_header_picture(mpegInInfo& info) {
    stream_reader& reader = video_reader_of(info);
    PictureScan& scan = video_of(info).scan;
    for (;;) {
        reader.next_start_code(kShortVideoMask, kShortVideoStart);
        if (reader.error || reader.end_of_stream) return kFailed;
        record_position(info, scan);
        SPL_H263::H263HdrPicture picture;
        const bool parsed = picture.Parse(reader.peek(kLongestShortHeader));
        if (has_packets(info)) scan.header_pts = reader.take_time();
        reader.skip_bytes(kStartCodeBytes);
        // A picture of a reserved type is passed over, as a VOP of a type that is not shown is.
        if (!parsed || picture.GetMpegCodingType() == 0) continue;
        info.sequence_found = 1;
        info.temporal_reference = picture.temporal_reference;
        // A header of an extended type without its OPPTYPE keeps the size and aspect of the one before.
        if (picture.GetWidth() > 0) {
            info.width = static_cast<uint32_t>(picture.GetWidth());
            info.height = static_cast<uint32_t>(picture.GetHeight());
        }
        if (picture.HasPixelAspect()) {
            info.sar_present = 1;
            info.aspect_ratio_idc = picture.GetPixelAspectCode();
            const bool extended = info.aspect_ratio_idc == SPL::kExtendedAspectCode;
            info.sar_width = extended ? picture.par_width : 0;
            info.sar_height = extended ? picture.par_height : 0;
        }
        if (picture.GetFrameRate() > 0 && picture.source_format == SPL_H263::kExtendedPictureType) {
            info.frame_rate = picture.GetFrameRate();
        }
        info.picture_type = picture.GetMpegCodingType();
        info.picture_coding_type = info.picture_type;
        const bool intra = info.picture_type == PICTURE_I;
        info.picture_structure = kFramePicture;
        info.progressive_frame = 1;
        info.progressive_sequence = 1;
        info.top_field_first = 1;
        info.repeat_first_field = 0;
        scan.key_frame = intra;
        return kOk;
    }
}

}  // namespace

namespace {

/// After a video object start code a layer's follows, unless the object is coded with short video headers.
bool layer_follows(stream_reader& reader) {
    const ByteSpan next = reader.peek(2 * kStartCodeBytes);
    return next.size() == 2 * kStartCodeBytes && big_endian<3>(next.subspan(kStartCodeBytes)) == 1 &&
           next[7] >= kFirstVolStartCode && next[7] <= kLastVolStartCode;
}

/// True when the search ends with the video object layer.
bool take_layer_header(mpegInInfo& info, ByteSpan bytes, HeaderSearch until) {
    Mpeg4Headers& headers = video_of(info).mpeg4;
    const bool parsed = headers.layer.Parse(
        bytes, headers.visual_object.IsValid() ? &headers.visual_object : nullptr, SPL::Strictness::kLenient);
    video_reader_of(info).skip_bytes(kStartCodeBytes);
    if (!parsed) return false;
    headers.has_layer = true;
    take_layer(info, headers.layer);
    info.sequence_found = 1;
    return until == HeaderSearch::sequence_header;
}

/// True when the search ends with the header that `code` starts.
bool take_other_header(mpegInInfo& info, uint8_t code, ByteSpan bytes, HeaderSearch until) {
    stream_reader& reader = video_reader_of(info);
    Mpeg4Headers& headers = video_of(info).mpeg4;
    reader.skip_bytes(kStartCodeBytes);
    switch (code) {
        case kVisualObjectSequenceStartCode:
            // profile_and_level_indication (ISO/IEC 14496-2 6.2.2): the profile above, the level below.
            if (bytes.size() > kStartCodeBytes) {
                info.profile_idc = bytes[kStartCodeBytes] >> 4;
                info.level_idc = bytes[kStartCodeBytes] & 0x0F;
            }
            info.sequence_found = 1;
            return until == HeaderSearch::sequence_header;
        case kGroupOfVopStartCode:
            take_group_of_vops(info, bytes);
            return until == HeaderSearch::gop_header && info.gop_header_seen;
        case kVisualObjectStartCode:
            if (headers.visual_object.Parse(bytes)) take_visual_object(info, headers.visual_object);
            return false;
        case kVopStartCode: {
            if (!headers.has_layer) return false;
            MPEG4HdrVidObjPlane plane;
            plane.Parse(bytes, headers.layer, SPL::Strictness::kLenient);
            if (has_packets(info)) video_of(info).scan.header_pts = reader.take_time();
            return take_plane(info, plane) && until == HeaderSearch::picture;
        }
        default: return false;
    }
}

}  // namespace

Status next_picture_header_mpeg4(mpegInInfo& info, HeaderSearch until) {
    VideoState& video = video_of(info);
    if (video.format.mpeg4_short_header) return next_short_header_picture(info);
    stream_reader& reader = video_reader_of(info);
    info.gop_header_seen = 0;
    bool first_header = true;
    for (;;) {
        const uint32_t word = reader.next_start_code();
        if (reader.error || word == 0) return kFailed;
        const uint8_t code = word & 0xFF;
        if (first_header) record_position(info, video.scan);
        first_header = false;
        const ByteSpan bytes = reader.peek(code == kVopStartCode ? 64 : kLongestHeader);
        if (code <= kLastVideoObjectStartCode) {
            // A video object that goes on without a layer is coded with short video headers.
            const bool layer = layer_follows(reader);
            reader.skip_bytes(kStartCodeBytes);
            if (!layer) {
                video.format.mpeg4_short_header = true;
                return next_short_header_picture(info);
            }
            continue;
        }
        const bool found = code >= kFirstVolStartCode && code <= kLastVolStartCode
                               ? take_layer_header(info, bytes, until)
                               : take_other_header(info, code, bytes, until);
        if (found) return kOk;
        // The next picture's header starts a new search position.
        if (code == kVopStartCode) first_header = true;
    }
}

}  // namespace trovix
