/*
 * Gathers MPEG-1 and MPEG-2 video bytes in one buffer and cuts them into coded frames, with the
 * headers that precede them. push() appends and lets scan() look for start codes; a segment goes
 * to handle_segment() once the code after it is found, or at finish(). Its headers fill building_,
 * and cut() copies the unit's bytes and moves it to the queue that next() empties. The positions
 * kept between calls are indices into buffer_, so compact(), which drops the bytes before the
 * current unit, shifts them too. finish() has to follow the last push, or the last segment may
 * stay unread.
 */
#include "modules/video_core/mpeg_video_splitter.h"

#include <algorithm>

namespace trovix::vdec {
namespace {

using namespace SPL_VES;

constexpr uint8_t kSequenceEndCode = 0xB7;
constexpr uint8_t kVideoFormatUnspecified = 5;  // ISO/IEC 13818-2 Table 6-6.

// The id is the high four bits of the byte after the start code: 0x8F gives 8. The size test comes
// first because a segment can be a bare start code, with no byte 4 to read.
bool is_extension(std::span<const uint8_t> segment, ExtensionId id) {
    return segment.size() > SPL::kStartCodeSize && segment[3] == kExtensionStartCode && segment[4] >> 4 == id;
}

video_sequence_record sequence_record_of(const VESSeqHdr& header) {
    return {.horizontal_size = header.horizontal_size_value,
            .vertical_size = header.vertical_size_value,
            .aspect_ratio_information = header.aspect_ratio_information,
            .frame_rate_code = header.frame_rate_code,
            .bit_rate_value = header.bit_rate_value,
            .vbv_buffer_size = header.vbv_buffer_size_value,
            .constrained_parameters_flag = header.constrained_parameters_flag};
}

/// What ISO/IEC 13818-2 infers for an MPEG-1 stream, which has no extensions.
mpeg_sequence_extension_record mpeg1_sequence_extension() {
    return {.progressive_sequence = 1, .chroma_format = 1};
}

void apply_sequence_extension(const VESSeqExt& extension, SequenceHeaders& headers) {
    headers.extension = {.profile_and_level_indication = extension.profile_and_level_indication,
                         .progressive_sequence = extension.progressive_sequence,
                         .chroma_format = extension.chroma_format,
                         .horizontal_size_extension = extension.horizontal_size_extension,
                         .vertical_size_extension = extension.vertical_size_extension,
                         .bit_rate_extension = extension.bit_rate_extension,
                         .vbv_buffer_size_extension = extension.vbv_buffer_size_extension,
                         .low_delay = extension.low_delay,
                         .frame_rate_extension_n = extension.frame_rate_extension_n,
                         .frame_rate_extension_d = extension.frame_rate_extension_d};
    // 6.3.3: the extension holds the high bits of the sizes, the bit rate and the buffer size.
    video_sequence_record& sequence = headers.sequence;
    // The header carries the low 12 bits of each size: a width of 4100 comes as 4 there and 1
    // here, and 4 | 1 << 12 is 4100. The bit rate has 18 low bits and the buffer size 10. The
    // record must already hold the header's values.
    sequence.horizontal_size |= uint32_t{extension.horizontal_size_extension} << 12;
    sequence.vertical_size |= uint32_t{extension.vertical_size_extension} << 12;
    sequence.bit_rate_value |= uint32_t{extension.bit_rate_extension} << 18;
    sequence.vbv_buffer_size |= uint32_t{extension.vbv_buffer_size_extension} << 10;
}

void apply_display_extension(const VESSeqDisplayExtFields& display, SequenceHeaders& headers) {
    headers.display = {.video_format = display.video_format,
                       .colour_description = display.colour_description,
                       .colour_primaries = display.colour_primaries,
                       .transfer_characteristics = display.transfer_characteristics,
                       .matrix_coefficients = display.matrix_coefficients,
                       .display_horizontal_size = display.display_horizontal_size,
                       .display_vertical_size = display.display_vertical_size};
}

void apply_picture_header(const VESPictureHdrFields& header, video_picture_record& record) {
    record = {};
    record.temporal_reference = header.temporal_reference;
    record.picture_coding_type = record.picture_type = header.picture_coding_type;
    record.vbv_delay = header.vbv_delay;
    record.full_pel_forward_vector = header.full_pel_forward_vector;
    record.forward_f_code = header.forward_f_code;
    record.full_pel_backward_vector = header.full_pel_backward_vector;
    record.backward_f_code = header.backward_f_code;
    // Until a picture coding extension says otherwise, what ISO/IEC 13818-2 infers for MPEG-1.
    record.f_code[0][0] = record.f_code[0][1] = header.forward_f_code;
    record.f_code[1][0] = record.f_code[1][1] = header.backward_f_code;
    record.picture_structure = kFramePicture;
    record.frame_pred_frame_dct = 1;
    record.progressive_frame = 1;
}

// Replaces values that apply_picture_header() inferred, so it has to run after it. The first index
// of f_code is forward or backward, the second horizontal or vertical.
void apply_coding_extension(const VESPictureCodingExtFields& coding, video_picture_record& record) {
    for (size_t direction = 0; direction < 2; ++direction) {
        for (size_t axis = 0; axis < 2; ++axis)
            record.f_code[direction][axis] = coding.f_code[direction][axis];
    }
    record.intra_dc_precision = coding.intra_dc_precision;
    record.picture_structure = coding.picture_structure;
    record.top_field_first = coding.top_field_first;
    record.frame_pred_frame_dct = coding.frame_pred_frame_dct;
    record.concealment_motion_vectors = coding.concealment_motion_vectors;
    record.q_scale_type = coding.q_scale_type;
    record.intra_vlc_format = coding.intra_vlc_format;
    record.alternate_scan = coding.alternate_scan;
    record.repeat_first_field = coding.repeat_first_field;
    record.chroma_420_type = coding.chroma_420_type;
    record.progressive_frame = coding.progressive_frame;
    record.composite_display_flag = coding.composite_display_flag;
    record.v_axis = coding.v_axis;
    record.field_sequence = coding.field_sequence;
    record.sub_carrier = coding.sub_carrier;
    record.burst_amplitude = coding.burst_amplitude;
    record.sub_carrier_phase = coding.sub_carrier_phase;
}

void apply_display_offsets(const VESPictureDisplayExtFields& display, video_picture_record& record) {
    record.number_of_frame_centre_offsets = display.number_of_frame_centre_offsets;
    for (size_t i = 0; i < 3; ++i) {
        record.frame_centre_horizontal_offset[i] = display.frame_centre_horizontal_offset[i];
        record.frame_centre_vertical_offset[i] = display.frame_centre_vertical_offset[i];
    }
}

// Records just which matrices the picture brings; their values stay in the unit's bytes.
void apply_quant_matrices(const VESQuantMatrixExtFields& matrices, video_picture_record& record) {
    record.load_intra_quantiser_matrix = matrices.intra_quantiser_matrix.has_value();
    record.load_non_intra_quantiser_matrix = matrices.non_intra_quantiser_matrix.has_value();
    record.load_chroma_intra_quantiser_matrix = matrices.chroma_intra_quantiser_matrix.has_value();
    record.load_chroma_non_intra_quantiser_matrix = matrices.chroma_non_intra_quantiser_matrix.has_value();
}

}  // namespace

void MpegVideoSplitter::push(std::span<const uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    scan();
    // Counts the bytes after the last cut, so a large push of many small units does not trip it.
    // After finish() no segment is open, and scan() drops what follows up to the next start code.
    if (buffer_.size() - unit_start_ > kMaxUnitBytes) finish();  // Cut where it stands.
    compact();
}

void MpegVideoSplitter::finish() {
    const size_t end = buffer_.size();
    if (segment_start_) handle_segment(*segment_start_, end);
    if (const auto field = building_.pending_field) {
        // Nothing followed the picture header: it begins a frame of its own.
        building_.pending_field.reset();
        // cut() starts a new Building, so handle_segment() finds no picture before this header and
        // begins one instead of holding the header back again.
        cut(*field);
        handle_segment(*field, end);
    }
    close_sequence(end);
    cut(end);
    segment_start_.reset();
    search_from_ = end;
    compact();
}

std::optional<CodedUnit> MpegVideoSplitter::next() {
    if (units_.empty()) return std::nullopt;
    std::optional<CodedUnit> unit(std::move(units_.front()));
    units_.pop_front();
    return unit;
}

// Units not yet fetched go too, and picture offsets count from 0 again.
void MpegVideoSplitter::reset() { *this = MpegVideoSplitter(); }

void MpegVideoSplitter::scan() {
    for (;;) {
        const size_t at = SPL::find_start_code(buffer_, search_from_);
        // No whole start code is left. With 100 bytes and no match the search resumes at 98, so
        // that 00 00 here and 01 B3 in the next push are still found together.
        if (at + SPL::kStartCodeSize > buffer_.size()) {
            // Two zero bytes at the end may begin a start code.
            search_from_ = at < buffer_.size() ? at : std::max(buffer_.size(), size_t{2}) - 2;
            search_from_ = std::max(search_from_, unit_start_);
            if (!segment_start_)
                unit_start_ = search_from_;  // Nothing before a start code belongs to a unit.
            return;
        }
        // The new code ends the open segment. That may cut a unit, but buffer_ keeps its bytes
        // until compact() runs after the loop, so `at` still holds.
        if (segment_start_) {
            handle_segment(*segment_start_, at);
        } else {
            unit_start_ = at;
        }
        segment_start_ = at;
        search_from_ = at + SPL::kStartCodeSize;
        if (buffer_[at + 3] == kSequenceEndCode) {
            // It has no bytes of its own, and ends the frame before it without waiting for more.
            handle_segment(at, search_from_);
            segment_start_.reset();
        }
    }
}

void MpegVideoSplitter::handle_segment(size_t begin, size_t end) {
    const std::span<const uint8_t> segment(buffer_.data() + begin, end - begin);
    if (const auto field = building_.pending_field) {
        building_.pending_field.reset();
        // A field of the other parity stays in the unit, header and extension both. Otherwise the
        // cut falls before the held header, which is read again as a first picture, and then the
        // current segment has its turn.
        if (resolves_second_field(segment)) return;
        cut(*field);
        handle_segment(*field, begin);
    }

    CodedUnit& unit = building_.unit;
    switch (segment[3]) {
        case kSequenceHeaderCode:
            if (unit.has_picture) cut(begin);
            begin_sequence(segment, begin);
            break;
        case kGroupStartCode:
            if (unit.has_picture) cut(begin);
            close_sequence(begin);
            begin_gop(segment);
            break;
        case kPictureStartCode:
            if (unit.has_picture && !building_.frame_complete) {
                building_.pending_field = begin;  // Decided by the picture coding extension that follows.
                return;
            }
            if (unit.has_picture) cut(begin);
            close_sequence(begin);
            begin_picture(segment, begin);
            break;
        case kExtensionStartCode: handle_extension(segment); break;
        case kUserDataStartCode:
            // Start codes are kept, and user data of the sequence, the GOP and both fields is
            // joined in stream order.
            building_.unit.user_data.insert(building_.unit.user_data.end(), segment.begin(), segment.end());
            break;
        case kSequenceEndCode:
            cut(end);  // What follows belongs to no unit until the next start code.
            break;
        // Slices need no reading: cut() takes their bytes from the buffer with the rest.
        default: break;
    }
}

// A held header is a second field only if a coding extension follows it at once and names the
// other parity: bottom after top completes the frame, top after top begins a new one. Then
// frame_complete makes the next picture header cut, and in_second_field keeps the second field's
// extensions out of the record.
bool MpegVideoSplitter::resolves_second_field(std::span<const uint8_t> segment) {
    if (!is_extension(segment, kPictureCodingExtension)) return false;
    VESPictureCodingExt coding;
    coding.Parse(segment);
    const bool opposite_field = coding.IsValid() && coding.picture_structure != kFramePicture &&
                                coding.picture_structure != building_.first_structure;
    if (opposite_field) building_.frame_complete = building_.in_second_field = true;
    return opposite_field;
}

void MpegVideoSplitter::begin_sequence(std::span<const uint8_t> segment, size_t begin) {
    VESSeqHdr header;
    if (!header.Parse(segment, SPL::Strictness::kLenient)) return;
    building_.unit.sequence = std::make_unique<SequenceHeaders>();
    SequenceHeaders& sequence = *building_.unit.sequence;
    sequence.sequence = sequence_record_of(header);
    sequence.extension = mpeg1_sequence_extension();
    sequence.display = {.video_format = kVideoFormatUnspecified};
    building_.sequence_begin = begin;
    // A repeated sequence header with no picture between replaces the first, so its end is open
    // again.
    building_.sequence_end.reset();
    // Kept outside Building because later units without a sequence header still need it to read
    // their picture display extensions.
    progressive_sequence_ = true;
}

void MpegVideoSplitter::begin_gop(std::span<const uint8_t> segment) {
    VESGop gop;
    if (!gop.Parse(segment, SPL::Strictness::kLenient)) return;
    building_.unit.gop = video_gop_record{.drop_frame_flag = gop.drop_frame_flag,
                                          .hours = gop.time_code_hours,
                                          .minutes = gop.time_code_minutes,
                                          .seconds = gop.time_code_seconds,
                                          .pictures = gop.time_code_pictures,
                                          .closed_gop = gop.closed_gop,
                                          .broken_link = gop.broken_link};
}

void MpegVideoSplitter::begin_picture(std::span<const uint8_t> segment, size_t begin) {
    VESPictureHdr header;
    header.Parse(segment);  // A damaged header still begins a picture, which the decoder then refuses.
    CodedUnit& unit = building_.unit;
    apply_picture_header(header, unit.picture);
    unit.has_picture = true;
    // Offset in the whole stream: with 5000 bytes dropped and the header at 120 it is 5120.
    unit.picture_offset = buffer_offset_ + begin;
    // Taken as a frame picture until a coding extension names a field. MPEG-1 has no such
    // extension, so there the next picture header cuts at once.
    building_.frame_complete = true;
    building_.first_structure = kFramePicture;
}

void MpegVideoSplitter::handle_extension(std::span<const uint8_t> segment) {
    CodedUnit& unit = building_.unit;
    if (!unit.has_picture) {
        // A GOP header closes the sequence, and an extension after it no longer changes the
        // sequence headers.
        if (!unit.sequence || building_.sequence_end) return;
        if (is_extension(segment, kSequenceExtension)) {
            VESSeqExt extension;
            if (!extension.Parse(segment, SPL::Strictness::kLenient)) return;
            apply_sequence_extension(extension, *unit.sequence);
            progressive_sequence_ = extension.progressive_sequence;
        } else if (is_extension(segment, kSequenceDisplayExtension)) {
            VESHdrSeqDisplayExt display;
            if (display.Parse(segment, SPL::Strictness::kLenient))
                apply_display_extension(display, *unit.sequence);
        }
        return;
    }
    if (building_.in_second_field) return;  // The record is the first field's.
    if (is_extension(segment, kPictureCodingExtension)) {
        VESPictureCodingExt coding;
        if (!coding.Parse(segment)) return;
        // A picture display extension is read with this: how many offsets it has follows from the
        // sequence and the coding extension. With progressive_sequence, repeat_first_field and
        // top_field_first all 1 there are three.
        building_.coding = coding;
        apply_coding_extension(coding, unit.picture);
        if (coding.picture_structure != kFramePicture) {
            building_.frame_complete = false;
            building_.first_structure = coding.picture_structure;
        }
    } else if (is_extension(segment, kQuantMatrixExtension)) {
        VESQuantMatrixExt matrices;
        if (matrices.Parse(segment)) apply_quant_matrices(matrices, unit.picture);
    } else if (is_extension(segment, kPictureDisplayExtension)) {
        VESPictureDisplayExt display;
        if (display.Parse(segment, progressive_sequence_, building_.coding)) {
            apply_display_offsets(display, unit.picture);
        }
    }
}

// The first call after a sequence header wins: with a GOP header at 150 and a picture at 158, the
// end stays 150. Without a sequence header nothing happens.
void MpegVideoSplitter::close_sequence(size_t at) {
    if (building_.sequence_begin && !building_.sequence_end) building_.sequence_end = at;
}

void MpegVideoSplitter::cut(size_t at) {
    CodedUnit& unit = building_.unit;
    // A unit with neither picture nor sequence header, such as a lone GOP header, is dropped with
    // its bytes.
    if (unit.has_picture || unit.sequence) {
        const auto* bytes = buffer_.data();
        unit.bytes.assign(bytes + unit_start_, bytes + at);
        if (unit.sequence) {
            // Still open when a sequence end code comes before any GOP or picture header; the
            // sequence's bytes then include that code.
            const size_t sequence_end = building_.sequence_end.value_or(at);
            unit.sequence->bytes.assign(bytes + *building_.sequence_begin, bytes + sequence_end);
        }
        units_.push_back(std::move(unit));
    }
    building_ = Building();
    unit_start_ = at;
}

// Moves the unit in progress to the front of the buffer. With unit_start_ at 300, a search_from_
// of 450 and an open segment at 446 become 150 and 146. The optional positions that are set lie at
// or after unit_start_, so subtracting cannot wrap. No span or index into buffer_ may be in use
// across this call.
void MpegVideoSplitter::compact() {
    if (unit_start_ == 0) return;
    const size_t dropped = unit_start_;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(dropped));
    buffer_offset_ += dropped;
    unit_start_ = 0;
    search_from_ -= std::min(search_from_, dropped);
    for (auto* position :
         {&segment_start_, &building_.pending_field, &building_.sequence_begin, &building_.sequence_end}) {
        if (*position) *position = **position - dropped;
    }
}

std::unique_ptr<UnitSplitter> make_mpeg_video_splitter() { return std::make_unique<MpegVideoSplitter>(); }

}  // namespace trovix::vdec
