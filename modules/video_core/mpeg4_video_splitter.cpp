/*
 * Cuts MPEG-4 Part 2 video, and H.263 pictures with short video headers, into units of one picture
 * and the headers in front of it. find_code() locates a start code and handle() acts on the
 * segment that begins there; a code that opens headers or a picture first cuts off a unit that
 * already has its picture. The parsed video object layer steers the rest: begin_vop() needs it to
 * read a header in full, and while there is one, short headers are not searched for.
 */
#include "modules/video_core/mpeg4_video_splitter.h"

#include "modules/video_core/frame_rates.h"
#include "parsers/h263/picture_header.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace trovix::vdec {
namespace {

using namespace SPL_MPEG4;

constexpr uint8_t kVisualObjectSequenceEndCode = 0xB1;
constexpr uint8_t kUserDataStartCode = 0xB2;
constexpr uint8_t kShortVideoStartMarker =
    0x80;                          // The third byte, with the two bits of the temporal reference.
constexpr uint8_t kChroma420 = 1;  // Of video_format_record.

// The mask leaves out the two lowest bits, so third bytes 80 to 83 all match. Three bytes are read
// from `at`, and the caller must make sure that they exist.
bool is_short_video_start(std::span<const uint8_t> bytes, size_t at) {
    return bytes[at] == 0 && bytes[at + 1] == 0 && (bytes[at + 2] & 0xFC) == kShortVideoStartMarker;
}

/// I, P and B; an S-VOP is predicted as a P-VOP is (7.8).
uint32_t kind_of_vop(uint8_t vop_coding_type) {
    switch (vop_coding_type) {
        case kIVop: return VIDEO_PICTURE_I;
        case kBVop: return VIDEO_PICTURE_B;
        default: return VIDEO_PICTURE_P;
    }
}

/// The picture coding types of H.263 in the terms of a VOP.
uint8_t vop_type_of(SPL_H263::PictureType type) {
    switch (type) {
        case SPL_H263::kIntra:
        case SPL_H263::kEnhancementIntra: return kIVop;
        case SPL_H263::kBidirectional: return kBVop;
        default: return kPVop;
    }
}

void set_picture(video_picture_record& record, uint8_t vop_coding_type, bool progressive, bool top_first) {
    // Clears the whole record, so other fields must be filled in after this call, as
    // begin_h263_picture() does with temporal_reference.
    record = {};
    record.picture_coding_type = vop_coding_type;  // Counted from 0, as vop_coding_type is.
    // I (0), P (1), B (2) and S (3) become 1 to 4. An S-VOP keeps a type of its own here, while
    // kind_of_vop() counts it as P.
    record.picture_type = vop_coding_type + 1u;
    record.picture_structure = VIDEO_FRAME_PICTURE;
    record.top_field_first = top_first;
    record.progressive_frame = progressive;
}

}  // namespace

// Returns bytes.size() if there is no code; one whose third byte is not in `bytes` yet is not
// reported.
size_t Mpeg4VideoSplitter::find_code(std::span<const uint8_t> bytes, size_t from) const {
    for (size_t at = from; at + 2 < bytes.size(); ++at) {
        if (bytes[at] != 0 || bytes[at + 1] != 0) continue;
        // Within a layer the bytes 00 00 80 to 00 00 83 do not begin a picture, so they count only
        // while no layer has been parsed.
        if (bytes[at + 2] == 1 || (!has_layer_ && is_short_video_start(bytes, at))) return at;
    }
    return bytes.size();
}

// Expects a segment that starts at a code from find_code() and holds at least four bytes. A third
// byte other than 1 can only be the short video marker.
void Mpeg4VideoSplitter::handle(std::span<const uint8_t> segment, size_t begin) {
    if (segment[2] != 1) {
        begin_h263_picture(segment, begin);
        return;
    }
    const uint8_t code = segment[3];
    if (code <= kLastVideoObjectStartCode || code == kVisualObjectSequenceStartCode ||
        code == kVisualObjectStartCode) {
        // The headers that start here belong to the next picture; without the cut they would join
        // the unit of the one before.
        if (unit().has_picture) cut(begin);
        mark_sequence_start(begin);
        if (code == kVisualObjectSequenceStartCode) {
            MPEG4HdrVisObjSeqStart start;
            if (start.Parse(segment)) profile_and_level_indication_ = start.profile_and_level_indication;
        } else if (code == kVisualObjectStartCode) {
            // A failed parse also gives up the earlier visual object, and begin_layer() then reads
            // the layer without one.
            has_visual_object_ = visual_object_.Parse(segment);
        }
    } else if (code >= kFirstVolStartCode && code <= kLastVolStartCode) {
        begin_layer(segment, begin);
    } else if (code == kGroupOfVopStartCode) {
        begin_gov(segment, begin);
    } else if (code == kVopStartCode) {
        begin_vop(segment, begin);
    } else if (code == kUserDataStartCode) {
        unit().user_data.insert(unit().user_data.end(), segment.begin(), segment.end());
    } else if (code == kVisualObjectSequenceEndCode) {
        // The cut comes first, so that the drop does not take the finished picture with it. The
        // end code itself goes into no unit.
        if (unit().has_picture) cut(begin);
        drop_before(begin + kCodeSize);
    }
}

void Mpeg4VideoSplitter::begin_layer(std::span<const uint8_t> segment, size_t begin) {
    if (unit().has_picture) cut(begin);
    SequenceHeaders& headers = begin_sequence(begin);
    // A layer may leave out its version and take it from the visual object, hence the pointer. If
    // the parse fails, the sequence has already begun but its fields are not filled in, and the
    // VOPs that follow are described without a layer.
    if (!layer_.Parse(segment, has_visual_object_ ? &visual_object_ : nullptr, SPL::Strictness::kLenient)) {
        has_layer_ = false;
        return;
    }
    has_layer_ = true;
    const auto aspect = layer_.GetSampleAspectRatio();
    headers.sequence = {.horizontal_size = layer_.video_object_layer_width,
                        .vertical_size = layer_.video_object_layer_height,
                        .aspect_ratio_information = layer_.aspect_ratio_info,
                        .frame_rate_code = mpeg_frame_rate_code(layer_.GetFrameRate()),
                        .bit_rate_value = layer_.GetBitRateValue(),
                        .vbv_buffer_size = layer_.GetVbvBufferSize()};
    // The indication holds the profile in its high four bits and the level in its low four: 0xF3
    // gives profile 15 and level 3.
    headers.format = {.width = layer_.video_object_layer_width,
                      .height = layer_.video_object_layer_height,
                      .sample_aspect_x = aspect.width,
                      .sample_aspect_y = aspect.height,
                      .profile = uint32_t{profile_and_level_indication_} >> 4,
                      .level = uint32_t{profile_and_level_indication_} & 0x0F,
                      .chroma_format = kChroma420,
                      .bit_depth = layer_.not_8_bit ? layer_.bits_per_pixel : 8u};
    // The colours are described in the visual object and not in the layer; without a description
    // the fields keep their defaults.
    if (has_visual_object_ && visual_object_.colour_description) {
        headers.format.colour_primaries = visual_object_.colour_primaries;
        headers.format.transfer_characteristics = visual_object_.transfer_characteristics;
        headers.format.matrix_coefficients = visual_object_.matrix_coefficients;
    }
    if (has_visual_object_) headers.format.full_range = visual_object_.video_range;
}

void Mpeg4VideoSplitter::begin_gov(std::span<const uint8_t> segment, size_t begin) {
    if (unit().has_picture) cut(begin);
    close_sequence(begin);
    MPEG4HdrGOV gov;
    // close_sequence() has run by now, so even a damaged group header ends the sequence headers;
    // just the gop record is left out.
    if (!gov.Parse(segment, SPL::Strictness::kLenient)) return;
    unit().gop = video_gop_record{.hours = gov.time_code_hours,
                                  .minutes = gov.time_code_minutes,
                                  .seconds = gov.time_code_seconds,
                                  .closed_gop = gov.closed_gov,
                                  .broken_link = gov.broken_link};
}

void Mpeg4VideoSplitter::begin_vop(std::span<const uint8_t> segment, size_t begin) {
    if (unit().has_picture) cut(begin);
    close_sequence(begin);
    // A damaged header still begins a picture, which the decoder then refuses.
    MPEG4HdrVidObjPlane vop;
    // The coding type can be read without a layer, so it is known even where the full parse below
    // is skipped. A header too damaged for that counts as P.
    const uint8_t type = vop.ParseCodingType(segment) ? vop.vop_coding_type : uint8_t{kPVop};
    const bool top_field_first =
        has_layer_ && vop.Parse(segment, layer_, SPL::Strictness::kLenient) ? vop.top_field_first : true;
    const bool interlaced = has_layer_ && layer_.interlaced;
    // A progressive picture is marked top field first whatever its header says. In an interlaced
    // layer the VOP decides, with true as the fallback if it cannot be parsed.
    set_picture(unit().picture, type, !interlaced, !interlaced || top_field_first);
    unit().picture_kind = kind_of_vop(type);
    begin_picture(begin);
}

// A header that cannot be parsed still begins a picture, typed as P and without a sequence.
void Mpeg4VideoSplitter::begin_h263_picture(std::span<const uint8_t> segment, size_t begin) {
    if (unit().has_picture) cut(begin);
    drop_before(begin);  // A video object start code before the short video headers is no header of theirs.
    SPL_H263::H263HdrPicture header;
    const bool parsed = header.Parse(segment);
    CodedUnit& coded = unit();
    const uint8_t type = parsed ? vop_type_of(header.picture_type) : uint8_t{kPVop};
    set_picture(coded.picture, type, true, true);
    coded.picture.temporal_reference = header.temporal_reference;
    coded.picture_kind = kind_of_vop(type);
    // Short video headers follow the baseline syntax of H.263, so the unit names that decoder
    // itself.
    coded.backend_codec = AV_CODEC_ID_H263;
    if (parsed && header.GetWidth() > 0 && header.GetHeight() > 0) {
        const auto width = static_cast<uint32_t>(header.GetWidth());
        const auto height = static_cast<uint32_t>(header.GetHeight());
        // Only a change of size makes a new sequence. In a run of 176x144 pictures the first
        // carries one and the rest do not, even if the frame rate changes.
        if (width != h263_width_ || height != h263_height_) {
            // The picture header is all the sequence there is: nothing to send again after a restart.
            coded.sequence = std::make_unique<SequenceHeaders>();
            coded.sequence->sequence = {.horizontal_size = width,
                                        .vertical_size = height,
                                        .frame_rate_code = mpeg_frame_rate_code(header.GetFrameRate())};
            coded.sequence->format = {
                .width = width, .height = height, .chroma_format = kChroma420, .bit_depth = 8};
            h263_width_ = width;
            h263_height_ = height;
        }
    }
    begin_picture(begin);
}

std::unique_ptr<UnitSplitter> make_mpeg4_video_splitter() { return std::make_unique<Mpeg4VideoSplitter>(); }

}  // namespace trovix::vdec
