// The picture search of ProRes: every frame is a key frame that begins with its frame header (SMPTE RDD 36).
#include "parsers/prores/frame_header.h"
#include "video/video_state.h"

namespace trovix {
namespace {

constexpr size_t kIdentifierBytes = 4;
constexpr uint32_t kFramePicture = 3;

}  // namespace

Status next_picture_header_prores(mpegInInfo& info, HeaderSearch) {
    stream_reader& reader = video_reader_of(info);
    PictureScan& scan = video_of(info).scan;
    reader.next_start_code(0xFFFFFFFF, SPL_ProRes::kFrameIdentifier);
    if (reader.error || reader.end_of_stream) return kFailed;
    // The frame starts with its size, in front of the identifier.
    scan.picture_position = reader.byte_position() - static_cast<int64_t>(kIdentifierBytes);
    scan.picture_packet_position = has_packets(info) ? reader.packet_position() : scan.picture_position;
    if (has_packets(info)) scan.header_pts = reader.take_time();
    const ByteSpan bytes = reader.peek(kIdentifierBytes + SPL_ProRes::ProResFrameHeader::kFixedFieldsSize);
    SPL::BitstreamReader bits(bytes.subspan(std::min(bytes.size(), kIdentifierBytes)));
    SPL_ProRes::ProResFrameHeader header;
    const bool parsed = header.ParseFixedFields(bits);
    reader.skip_bytes(kIdentifierBytes);
    if (!parsed) return kFailed;
    info.width = header.width;
    info.height = header.height;
    info.chroma_format = header.chroma_format;
    // Every ProRes frame header carries the three colour codes.
    info.colour_description = 1;
    info.colour_primaries = header.colour_primaries;
    info.transfer_characteristics = header.transfer_characteristic;
    info.matrix_coefficients = header.matrix_coefficients;
    video_of(info).format.prores_rate_code = header.frame_rate_code;
    info.temporal_reference = 0;
    info.gop_header_seen = 1;
    info.sequence_found = 1;
    info.picture_type = PICTURE_I;
    info.picture_coding_type = PICTURE_I;
    info.picture_structure = kFramePicture;
    info.repeat_first_field = 0;
    info.top_field_first = header.interlace_mode != SPL_ProRes::kBottomFieldFirst;
    info.progressive_frame = header.IsProgressive();
    info.progressive_sequence = info.progressive_frame;
    scan.key_frame = true;
    scan.closed_group = true;
    return reader.error || reader.end_of_stream ? kFailed : kOk;
}

}  // namespace trovix
