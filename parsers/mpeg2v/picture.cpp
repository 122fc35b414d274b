/*
 * Parses the MPEG video picture header and the extensions that may follow it, each from its own
 * start code. Every Parse restarts its header, opens a reader that checks the code, and reads the
 * fields in bitstream order. The display extension cannot be parsed alone: its length depends on
 * the sequence and on the picture coding extension, so the caller must have parsed those first.
 */
#include "parsers/mpeg2v/picture.h"

namespace trovix::SPL_VES {
namespace {

/// 6.3.12.
uint32_t count_frame_centre_offsets(bool progressive_sequence, const VESPictureCodingExtFields& coding) {
    // In a progressive sequence the whole frame is repeated: shown once without
    // repeat_first_field, otherwise three times with top_field_first set and twice without.
    if (progressive_sequence) return !coding.repeat_first_field ? 1 : coding.top_field_first ? 3 : 2;
    // Otherwise the count is in fields: one for a field picture, two for a frame, and a third when
    // the first field is repeated.
    if (coding.picture_structure != kFramePicture) return 1;
    return coding.repeat_first_field ? 3 : 2;
}

}  // namespace

bool VESPictureHdr::Parse(ByteSpan data) {
    constexpr size_t kMinSize = 7;
    Restart();
    auto reader = Open(data, kPictureStartCode, kMinSize);
    if (!reader) return false;

    temporal_reference = reader->ReadBits(10);
    picture_coding_type = reader->ReadBits(3);
    vbv_delay = reader->ReadBits(16);
    // Predictive pictures carry the forward vector fields alone, bidirectional ones the forward
    // and then the backward fields. Other types have neither, so reading them there would consume
    // bits that belong to what follows.
    if (picture_coding_type == kPredictiveCoded || picture_coding_type == kBidirectionallyCoded) {
        full_pel_forward_vector = reader->ReadFlag();
        forward_f_code = reader->ReadBits(3);
    }
    if (picture_coding_type == kBidirectionallyCoded) {
        full_pel_backward_vector = reader->ReadFlag();
        backward_f_code = reader->ReadBits(3);
    }
    const bool known_type = picture_coding_type >= kIntraCoded && picture_coding_type <= kDcIntraCoded;
    return known_type ? Accept(*reader) : SetInvalid();
}

bool VESPictureCodingExt::Parse(ByteSpan data) {
    constexpr size_t kMinSize = 8;
    Restart();
    auto reader = OpenExtension(data, kPictureCodingExtension, kMinSize);
    if (!reader) return false;

    // Four codes of 4 bits: forward before backward, and horizontal before vertical within each.
    for (auto& direction : f_code) {
        for (uint8_t& code : direction) code = reader->ReadBits(4);
    }
    intra_dc_precision = reader->ReadBits(2);
    picture_structure = reader->ReadBits(2);
    top_field_first = reader->ReadFlag();
    frame_pred_frame_dct = reader->ReadFlag();
    concealment_motion_vectors = reader->ReadFlag();
    q_scale_type = reader->ReadFlag();
    intra_vlc_format = reader->ReadFlag();
    alternate_scan = reader->ReadFlag();
    repeat_first_field = reader->ReadFlag();
    chroma_420_type = reader->ReadFlag();
    progressive_frame = reader->ReadFlag();
    // The 20 bits of composite display data are in the stream only when this flag is set.
    if (read_flag(*reader, composite_display_flag)) {
        v_axis = reader->ReadFlag();
        field_sequence = reader->ReadBits(3);
        sub_carrier = reader->ReadFlag();
        burst_amplitude = reader->ReadBits(7);
        sub_carrier_phase = reader->ReadBits(8);
    }
    return Accept(*reader);
}

bool VESQuantMatrixExt::Parse(ByteSpan data) {
    Restart();
    auto reader = OpenExtension(data, kQuantMatrixExtension);
    if (!reader) return false;

    // The order of this list is the order in the stream. Each matrix has its own load flag, and a
    // clear one is followed directly by the next flag, so the matrix is left unassigned.
    for (auto* matrix : {&intra_quantiser_matrix, &non_intra_quantiser_matrix, &chroma_intra_quantiser_matrix,
                         &chroma_non_intra_quantiser_matrix}) {
        if (reader->ReadFlag()) *matrix = read_quantiser_matrix(*reader);
    }
    return Accept(*reader);
}

bool VESCopyrightExt::Parse(ByteSpan data) {
    Restart();
    auto reader = OpenExtension(data, kCopyrightExtension);
    if (!reader) return false;

    copyright_flag = reader->ReadFlag();
    copyright_identifier = reader->ReadBits(8);
    original_or_copy = reader->ReadFlag();
    reader->SkipBits(8);  // Reserved, and a marker.
    // The three parts make one 64-bit number, highest part first, split into 20, 22 and 22 bits
    // with markers between them.
    copyright_number_1 = read_marked(*reader, 20);
    copyright_number_2 = read_marked(*reader, 22);
    copyright_number_3 = reader->ReadBits(22);
    return Accept(*reader);
}

bool VESPictureDisplayExt::Parse(ByteSpan data, bool progressive_sequence,
                                 const VESPictureCodingExtFields& coding) {
    Restart();
    auto reader = OpenExtension(data, kPictureDisplayExtension);
    if (!reader) return false;

    // The count is not coded in the extension, so a wrong `coding` would misread its length. It is
    // at most 3, which is what the offset arrays hold; an interlaced frame with repeat_first_field
    // reaches that.
    number_of_frame_centre_offsets = count_frame_centre_offsets(progressive_sequence, coding);
    for (uint32_t i = 0; i < number_of_frame_centre_offsets; ++i) {
        frame_centre_horizontal_offset[i] = read_marked(*reader, 16);
        frame_centre_vertical_offset[i] = read_marked(*reader, 16);
    }
    return Accept(*reader);
}

}  // namespace trovix::SPL_VES
