#include "modules/video_core/vc1_splitter.h"

#include <algorithm>
#include <cstring>

#include "modules/video_core/frame_rates.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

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

/// 7.1.1 of the simple and main profiles: INTERPFRM, FRMCNT, RANGEREDFRM, then PTYPE: with B frames 1 P,
/// 01 I, 00 B (or BI); without them 1 P, 0 I.
Vc1PictureType read_simple_frame_type(std::span<const uint8_t> frame,
                                      const SPL_VC1::VC1SequenceFields& sequence) {
    SPL::BitstreamReader reader(frame);
    reader.SkipBits((sequence.finterpflag ? 1 : 0) + 2 + (sequence.rangered ? 1 : 0));
    Vc1PictureType type = kP;
    if (!reader.ReadFlag()) type = sequence.maxbframes == 0 || reader.ReadFlag() ? kI : kB;
    return reader.HasError() ? kP : type;
}

uint32_t kind_of(Vc1PictureType type) {
    switch (type) {
        case kI: return VIDEO_PICTURE_I;
        case kP: return VIDEO_PICTURE_P;
        default: return VIDEO_PICTURE_B;
    }
}

}  // namespace

uint32_t Vc1Splitter::command(uint32_t, uint32_t code, const void*, uint32_t) {
    switch (code) {
        case VIDEO_SET_CODED_SIZE:
        case VIDEO_VC1_START_SEQUENCE:
        case VIDEO_VC1_START_PICTURES:
        case DECODER_INIT_FRAME_PARSER: return 0;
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

void Vc1FrameSplitter::push(std::span<const uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    cut_frames();
    // Input whose frame ends are not told is cut where it stands rather than held for ever.
    if (buffer_.size() > StartCodeSplitter::kMaxUnitBytes) emit(buffer_.size());
}

void Vc1FrameSplitter::finish() {
    cut_frames();
    // A frame cut short is answered too, as one that cannot be decoded whole.
    if (!buffer_.empty()) emit(buffer_.size());
    frame_ends_.clear();
}

std::optional<CodedUnit> Vc1FrameSplitter::next() {
    if (units_.empty()) return std::nullopt;
    std::optional<CodedUnit> unit(std::move(units_.front()));
    units_.pop_front();
    return unit;
}

void Vc1FrameSplitter::reset() {
    buffer_.clear();
    buffer_offset_ = 0;
    frame_ends_.clear();
    units_.clear();
    sequence_sent_ = false;
}

uint32_t Vc1FrameSplitter::command(uint32_t value, uint32_t code, const void* data, uint32_t size) {
    switch (code) {
        case VIDEO_SET_CODEC_BYTES: {
            const auto* bytes = static_cast<const uint8_t*>(data);
            sequence_bytes_.assign(bytes, bytes + size);
            // The parser reads STRUCT_C behind a sequence start code, from eight bytes on.
            Bytes header = {0, 0, 1, 0x0F};
            header.insert(header.end(), sequence_bytes_.begin(), sequence_bytes_.end());
            header.resize(std::max<size_t>(header.size(), 8));
            has_sequence_ = sequence_.Parse(header) && sequence_.profile <= SPL_VC1::kMainProfile;
            sequence_sent_ = false;
            return 0;
        }
        case VIDEO_SET_CODED_SIZE: {
            uint32_t coded = 0;
            if (!data || size < sizeof coded) return 1;
            std::memcpy(&coded, data, sizeof coded);
            width_ = coded & 0xFFFF;
            height_ = coded >> 16;
            return 0;
        }
        case VIDEO_HINT_FRAME_END:
            frame_ends_.push_back(buffer_offset_ + buffer_.size() + value);
            cut_frames();
            return 0;
        case VIDEO_VC1_START_SEQUENCE:
        case VIDEO_VC1_START_PICTURES: return 0;
        case DECODER_INIT_FRAME_PARSER: return has_sequence_ && width_ > 0 && height_ > 0 ? 0 : 1;
        default: return BUFSTREAM_NOT_SERVED;
    }
}

void Vc1FrameSplitter::cut_frames() {
    while (!frame_ends_.empty() && frame_ends_.front() <= buffer_offset_ + buffer_.size()) {
        const uint64_t end = frame_ends_.front();
        frame_ends_.pop_front();
        if (end > buffer_offset_) emit(static_cast<size_t>(end - buffer_offset_));
    }
}

void Vc1FrameSplitter::emit(size_t size) {
    CodedUnit unit;
    unit.bytes.assign(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(size));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(size));
    unit.has_picture = true;
    unit.picture_offset = buffer_offset_;
    buffer_offset_ += size;
    unit.backend_codec = AV_CODEC_ID_WMV3;
    const Vc1PictureType type = has_sequence_ ? read_simple_frame_type(unit.bytes, sequence_) : kP;
    unit.picture = {.picture_coding_type = type,
                    .picture_type = type,
                    .picture_structure = VIDEO_FRAME_PICTURE,
                    .top_field_first = 1,
                    .progressive_frame = 1};
    unit.picture_kind = kind_of(type);
    if (!sequence_sent_ && has_sequence_) {
        // The backend opens with STRUCT_C as its extra data; it has no place in the frames.
        sequence_sent_ = true;
        unit.sequence = std::make_unique<SequenceHeaders>();
        unit.sequence->bytes = sequence_bytes_;
        unit.sequence->sequence = {.horizontal_size = width_, .vertical_size = height_};
        unit.sequence->format = {.width = width_,
                                 .height = height_,
                                 .profile = sequence_.profile,
                                 .chroma_format = kChroma420,
                                 .bit_depth = 8};
    }
    units_.push_back(std::move(unit));
}

uint32_t Vc1ProfileSplitter::command(uint32_t value, uint32_t code, const void* data, uint32_t size) {
    if (code == VIDEO_SET_CODEC_BYTES) {
        const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(data), data ? size : 0);
        frames_ = SPL_VC1::IsStructC(bytes);
        if (!frames_) return 0;
    }
    return active().command(value, code, data, size);
}

std::unique_ptr<UnitSplitter> make_vc1_splitter() { return std::make_unique<Vc1ProfileSplitter>(); }

}  // namespace trovix::vdec
