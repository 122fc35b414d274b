#include "modules/video_core/vc1_splitter.h"

#include "modules/video_core/frame_rates.h"

namespace trovix::vdec {
namespace {

// The suffixes of the start codes of SMPTE 421M Annex E.
enum Vc1StartCode : uint8_t {
    kFieldCode = 0x0C,
    kFrameCode = 0x0D,
    kEntryPointCode = 0x0E,
    kSequenceCode = 0x0F
};

/// The types of the picture record, counted from 0 as the VC-1 sessions read them.
enum Vc1PictureType : uint8_t { kI, kP, kB, kBI };

constexpr uint8_t kChroma420 = 1;  // Of video_format_record; COLORDIFF_FORMAT 1 is 4:2:0 too.

struct FrameHeader {
    Vc1PictureType type = kP;
    bool progressive = true;
    bool top_field_first = true;
    bool repeat_first_field = false;
};

Vc1PictureType type_of_field_pair(uint32_t fptype) {
    // 7.1.1.4: the first field's type is that of the frame; BI/x is shown and referred to as a B frame is.
    constexpr Vc1PictureType kFirstField[] = {kI, kI, kP, kP, kB, kB, kBI, kBI};
    return kFirstField[fptype & 7];
}

/// 7.1.1 of the advanced profile: FCM, PTYPE or FPTYPE, TFCNTR and the pull-down flags.
FrameHeader read_frame_header(std::span<const uint8_t> segment, const SPL_VC1::VC1SequenceFields& sequence) {
    FrameHeader header;
    SPL::BitstreamReader reader(segment.subspan(4));
    bool field_pair = false;
    if (sequence.interlace && reader.ReadFlag()) {
        header.progressive = false;
        field_pair = reader.ReadFlag();
    }
    if (field_pair) {
        header.type = type_of_field_pair(reader.ReadBits(3));
    } else {
        // 0 P, 10 B, 110 I, 1110 BI, 1111 a skipped frame, which repeats a P frame.
        uint32_t ones = 0;
        while (ones < 4 && reader.ReadFlag()) ++ones;
        constexpr Vc1PictureType kByOnes[] = {kP, kB, kI, kBI, kP};
        header.type = kByOnes[ones];
        if (ones == 4) return header;
    }
    if (sequence.tfcntrflag) reader.SkipBits(8);
    if (sequence.pulldown) {
        if (!sequence.interlace || sequence.psf) {
            reader.SkipBits(2);  // RPTFRM
        } else {
            header.top_field_first = reader.ReadFlag();
            header.repeat_first_field = reader.ReadFlag();
        }
    }
    if (reader.HasError()) return FrameHeader{};
    return header;
}

uint32_t kind_of(Vc1PictureType type) {
    switch (type) {
        case kI: return VIDEO_PICTURE_I;
        case kP: return VIDEO_PICTURE_P;
        default: return VIDEO_PICTURE_B;
    }
}

}  // namespace

uint32_t Vc1Splitter::command(uint32_t, uint32_t code, const void* data, uint32_t size) {
    switch (code) {
        case VIDEO_SET_CODEC_BYTES:
            // The container's sequence header of the simple and main profiles (Annex J STRUCT_C): the
            // frames that follow it have no start codes to be cut at.
            codec_bytes_without_start_codes_ = data && size > 0;
            return 0;
        case VIDEO_SET_CODED_SIZE:
        case VIDEO_VC1_START_SEQUENCE:
        case VIDEO_VC1_START_PICTURES: return 0;
        case DECODER_INIT_FRAME_PARSER: return codec_bytes_without_start_codes_ ? 1 : 0;
        default: return BUFSTREAM_NOT_SERVED;
    }
}

void Vc1Splitter::handle(std::span<const uint8_t> segment, size_t begin) {
    switch (segment[3]) {
        case kSequenceCode: begin_sequence_header(segment, begin); break;
        case kEntryPointCode:
            if (unit().has_picture) cut(begin);
            mark_sequence_start(begin);
            break;
        case kFrameCode: begin_frame(segment, begin); break;
        default: break;  // Fields, slices, user data and the end of a sequence belong to the frame.
    }
}

void Vc1Splitter::begin_sequence_header(std::span<const uint8_t> segment, size_t begin) {
    if (unit().has_picture) cut(begin);
    SequenceHeaders& headers = begin_sequence(begin);
    has_sequence_ = sequence_.Parse(segment) && sequence_.profile == SPL_VC1::kAdvancedProfile;
    if (!has_sequence_) return;
    // 6.1.6 and 6.1.7: the largest coded size, in units of two pixels less one.
    const uint32_t width = sequence_.max_coded_width * 2u + 2u;
    const uint32_t height = sequence_.max_coded_height * 2u + 2u;
    headers.sequence = {.horizontal_size = width,
                        .vertical_size = height,
                        .aspect_ratio_information = sequence_.aspect_ratio,
                        .frame_rate_code = mpeg_frame_rate_code(sequence_.GetFrameRate())};
    headers.format = {.width = width,
                      .height = height,
                      .profile = sequence_.profile,
                      .level = sequence_.level,
                      .chroma_format = kChroma420,
                      .bit_depth = 8};
    if (sequence_.HasAspectRatio()) {
        headers.format.sample_aspect_x = sequence_.aspect_horiz_size;
        headers.format.sample_aspect_y = sequence_.aspect_vert_size;
    }
    if (sequence_.color_format_flag) {
        headers.format.colour_primaries = sequence_.color_prim;
        headers.format.transfer_characteristics = sequence_.transfer_char;
        headers.format.matrix_coefficients = sequence_.matrix_coef;
    }
}

void Vc1Splitter::begin_frame(std::span<const uint8_t> segment, size_t begin) {
    if (unit().has_picture) cut(begin);
    close_sequence(begin);
    const FrameHeader header = has_sequence_ ? read_frame_header(segment, sequence_) : FrameHeader{};
    video_picture_record& record = unit().picture;
    record = {};
    record.picture_coding_type = record.picture_type = header.type;
    record.picture_structure = VIDEO_FRAME_PICTURE;
    record.top_field_first = header.top_field_first;
    record.repeat_first_field = header.repeat_first_field;
    record.progressive_frame = header.progressive;
    unit().picture_kind = kind_of(header.type);
    begin_picture(begin);
}

std::unique_ptr<UnitSplitter> make_vc1_splitter() { return std::make_unique<Vc1Splitter>(); }

}  // namespace trovix::vdec
