// The picture headers of the codecs whose every frame stands alone: DV (IEC 61834, SMPTE 314M and 370M),
// Motion JPEG (ISO/IEC 10918-1) and Motion JPEG 2000 (ISO/IEC 15444-1). Each frame is a key frame; a header
// search leaves the reader at the next frame.
#include <algorithm>

#include "instance/context/stream_tables.h"
#include "parsers/dv/dv_info.h"
#include "parsers/j2k/codestream_header.h"
#include "video/decode/decode_codecs.h"
#include "video/headers/picture_header.h"
#include "video/video_state.h"

namespace trovix {
namespace {

constexpr uint32_t kFramePicture = 3;
/// How far into a JPEG frame its start-of-frame marker is looked for: past tables and application data.
constexpr size_t kJpegHeaderSearchBytes = 256 * 1024;
constexpr size_t kJ2kHeaderSearchBytes = 4096;
/// What find_dv_header reads of a frame: the header block and the blocks up to the rate pack.
constexpr size_t kDvHeaderBytes = 500;
constexpr uint32_t kDvStartMask = 0xFFFFFF00;
constexpr uint32_t kDvStartValue = SPL_DV::kFrameStartCode << 8;
/// MPEG display aspect codes (ISO/IEC 13818-2, table 6-3).
constexpr uint32_t kAspect4To3 = 2;
constexpr uint32_t kAspect16To9 = 3;

enum JpegMarker : uint16_t {
    kStartOfImage = 0xFFD8,
    kEndOfImage = 0xFFD9,
    kDefineHuffmanTables = 0xFFC4,
    kDefineArithmeticConditioning = 0xFFCC,
};

/// The start-of-frame markers of every coding process (ISO/IEC 10918-1, table B.1).
bool is_start_of_frame(uint16_t marker) {
    return marker >= 0xFFC0 && marker <= 0xFFCF && marker != kDefineHuffmanTables &&
           marker != kDefineArithmeticConditioning && marker != 0xFFC8;
}

stream_reader& reader_of(const mpegInInfo& info) { return info.context->readers.video; }

/// A picture that stands alone: coded as a frame, and decodable where it starts.
void mark_intra_picture(mpegInInfo& info, bool progressive, bool top_first, bool repeat) {
    PictureScan& scan = video_of(info).scan;
    info.sequence_found = 1;
    info.temporal_reference = 0;
    info.picture_type = PICTURE_I;
    info.picture_coding_type = PICTURE_I;
    info.picture_structure = kFramePicture;
    info.progressive_frame = progressive ? 1 : 0;
    info.top_field_first = top_first ? 1 : 0;
    info.repeat_first_field = repeat ? 1 : 0;
    scan.key_frame = true;
    scan.closed_group = true;
}

/// Notes where the picture that starts at the reader's position is found again, and its time.
void note_picture_start(mpegInInfo& info) {
    stream_reader& reader = reader_of(info);
    PictureScan& scan = video_of(info).scan;
    info.gop_header_seen = 0;
    scan.picture_position = reader.byte_position();
    // An elementary stream is positioned by byte.
    const bool packets = has_packets(info);
    scan.picture_packet_position = packets ? reader.packet_position() : reader.byte_position();
    scan.header_pts = packets ? reader.take_time() : kNoTime;
}

/// The frame rate of the stream as the container states it.
void take_container_rate(mpegInInfo& info) {
    const stream_table_entry* entry = selected_entry(info, StreamKind::video);
    if (!entry || entry->video.frame_period <= 0) return;
    info.frame_rate = 10'000'000.0 / static_cast<double>(entry->video.frame_period);
    info.video_frame_rate_code = frame_rate_code(info.frame_rate);
}

/// Passes the rest of the frame that the reader stands in: its chunks up to the one that ends it. The bytes
/// of an elementary stream, which has no chunks of frames, are passed up to the next chunk.
void skip_rest_of_frame(stream_reader& reader) {
    for (;;) {
        const ByteSpan bytes = reader.refill_stream_buffer();
        if (bytes.empty()) return;
        const bool last = (reader.packet().flags & PACKET_END) != 0;
        reader.advance_video_pointer(bytes.size());
        if (last) return;
        if (const ByteSpan next = reader.refill_stream_buffer();
            next.empty() || (reader.packet().flags & PACKET_START)) {
            return;
        }
    }
}

}  // namespace

Status parse_dv_header(mpegInInfo& info, ByteSpan frame) {
    SPL_DV::DVInfo dv;
    if (!dv.ParseVideo(frame)) return kFailed;
    info.width = dv.width;
    info.height = dv.height;
    info.aspect_ratio_information =
        dv.aspect_ratio.width * 3 == dv.aspect_ratio.height * 4 ? kAspect4To3 : kAspect16To9;
    if (dv.frame_rate_numerator > 0 && dv.frame_rate_denominator > 0) {
        info.frame_rate = static_cast<double>(dv.frame_rate_numerator) / dv.frame_rate_denominator;
        info.video_frame_rate_code = frame_rate_code(info.frame_rate);
    }
    // The cadence that the pulldown of the stored frames follows.
    switch (dv.pulldown_mode) {
        // DV's cadences take the codes of the MPEG ones that carry the same rates.
        case SPL_DV::kPulldown23: info.pulldown_pattern = kPulldown32BottomFirst; break;
        case SPL_DV::kPulldown2332: info.pulldown_pattern = kPulldown32TopFirst; break;
        case SPL_DV::kPulldown22: info.pulldown_pattern = kPulldownHalfRate; break;
        case SPL_DV::kNoPulldown: info.pulldown_pattern = kPulldownNone; break;
    }
    video_of(info).format.dv_frame_size = dv.frame_bytes;
    mark_intra_picture(info, dv.scan_type == SPL_DV::kProgressive, dv.scan_type == SPL_DV::kTopFieldFirst,
                       dv.pulldown_mode != SPL_DV::kNoPulldown);
    return kOk;
}

Status find_dv_header(mpegInInfo& info, HeaderSearch) {
    stream_reader& reader = reader_of(info);
    info.gop_header_seen = 0;
    uint8_t header[kDvHeaderBytes];
    for (;;) {
        reader.next_start_code(kDvStartMask, kDvStartValue);
        if (!reader.good()) return kFailed;
        note_picture_start(info);
        if (reader.read_bytes(header) != sizeof header) return kFailed;
        if (parse_dv_header(info, header) == kOk) return kOk;
        // Not a frame's first block after all: search on behind its first byte.
    }
}

Status next_picture_header_mjpeg(mpegInInfo& info, HeaderSearch) {
    stream_reader& reader = reader_of(info);
    info.gop_header_seen = 0;
    if (!reader.good()) return kFailed;
    if (reader.refill_stream_buffer().empty()) return kFailed;
    note_picture_start(info);
    // The markers are read from a copy, so that the reader stays at the frame's start until it passes it.
    const ByteSpan bytes = reader.peek(kJpegHeaderSearchBytes);
    auto marker_at = [&](size_t at) { return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]); };
    if (bytes.size() < 4 || marker_at(0) != kStartOfImage) return kFailed;
    for (size_t at = 2; at + 4 <= bytes.size();) {
        const uint16_t marker = marker_at(at);
        if (marker == kEndOfImage) return kFailed;
        const size_t length = marker_at(at + 2);
        // The length counts its own two bytes.
        if (length < 2) return kFailed;
        if (is_start_of_frame(marker)) {
            if (at + 9 > bytes.size()) return kFailed;
            info.height = marker_at(at + 5);
            info.width = marker_at(at + 7);
            take_container_rate(info);
            info.anchor_distance = 1;
            info.gop_length = 1;
            mark_intra_picture(info, true, true, false);
            skip_rest_of_frame(reader);
            return kOk;
        }
        at += 2 + length;
    }
    return kFailed;
}

Status next_picture_header_j2k(mpegInInfo& info, HeaderSearch) {
    stream_reader& reader = reader_of(info);
    info.gop_header_seen = 0;
    if (!reader.good() || reader.refill_stream_buffer().empty()) return kFailed;
    note_picture_start(info);
    // A codestream may come in the boxes of the JP2 file format (ISO/IEC 15444-1 annex I), which put it
    // behind their header box.
    const ByteSpan bytes = reader.peek(kJ2kHeaderSearchBytes);
    constexpr uint8_t kCodestreamStart[] = {0xFF, 0x4F, 0xFF, 0x51};
    const auto start =
        std::search(bytes.begin(), bytes.end(), std::begin(kCodestreamStart), std::end(kCodestreamStart));
    SPL_J2K::J2kHdrSIZ siz;
    if (!siz.Parse(bytes.subspan(static_cast<size_t>(start - bytes.begin())))) return kFailed;
    info.width = siz.Xsiz - siz.XOsiz;
    info.height = siz.Ysiz - siz.YOsiz;
    take_container_rate(info);
    uint32_t& flags = video_of(info).format.mj2_flags;
    if (const stream_table_entry* entry = selected_entry(info, StreamKind::video)) {
        flags = entry->field_pairs ? SCAN_INTERLACED | (entry->video.scan_flags & SCAN_TOP_FIELD_FIRST) : 0;
    }
    const bool two_fields = (flags & SCAN_INTERLACED) != 0;
    if (two_fields) info.height *= 2;
    mark_intra_picture(info, !two_fields, !two_fields || (flags & SCAN_TOP_FIELD_FIRST) != 0, false);
    skip_rest_of_frame(reader);
    if (two_fields) skip_rest_of_frame(reader);
    return kOk;
}

}  // namespace trovix
