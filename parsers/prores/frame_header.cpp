/*
 * Reads the container atom and the frame header at the start of a ProRes frame. Both take their
 * fields from one shared reader, so the atom must be parsed first, and the reader's final position
 * tells Detect where the header ends.
 */
#include "parsers/prores/frame_header.h"

namespace trovix::SPL_ProRes {

bool ProResFrameContainerAtom::Parse(SPL::BitstreamReader& reader) {
    frame_size = reader.ReadBits(32);
    type = reader.ReadBits(32);
    return type == kFrameIdentifier ? SetValid() : Refuse(reader);
}

bool ProResFrameHeader::ParseFixedFields(SPL::BitstreamReader& reader) {
    Reset();
    header_size = reader.ReadBits(16);
    version = reader.ReadBits(16);
    creator_id = reader.ReadBits(32);
    width = reader.ReadBits(16);
    height = reader.ReadBits(16);
    chroma_format = reader.ReadBits(2);
    reader.SkipBits(2);  // Reserved, as are the other bits passed over.
    interlace_mode = reader.ReadBits(2);
    reader.SkipBits(2);
    aspect_ratio_information = reader.ReadBits(4);
    frame_rate_code = reader.ReadBits(4);
    colour_primaries = reader.ReadBits(8);
    transfer_characteristic = reader.ReadBits(8);
    matrix_coefficients = reader.ReadBits(8);
    source_format = reader.ReadBits(4);
    alpha_channel_type = reader.ReadBits(4);
    // These 14 bits and the two flags behind them fill the last two of the 20 fixed bytes.
    reader.SkipBits(14);
    load_luma_quantization_matrix = reader.ReadFlag();
    load_chroma_quantization_matrix = reader.ReadFlag();
    return Accept(reader);
}

bool ProResFrameHeader::Parse(SPL::BitstreamReader& reader) {
    // Taken before ParseFixedFields moves the reader. It is signed so that a single byte left
    // gives -1 instead of wrapping to a huge size.
    const int64_t bytes_behind_size = reader.GetBitsLeft() / 8 - int64_t{sizeof header_size};
    if (!ParseFixedFields(reader)) return false;
    if (header_size > bytes_behind_size) return SetNeedMoreData();

    const auto read_matrix = [&](auto& matrix) {
        for (uint8_t& value : matrix) value = reader.ReadBits(8);
    };
    if (load_luma_quantization_matrix) read_matrix(luma_quantization_matrix);
    if (load_chroma_quantization_matrix) read_matrix(chroma_quantization_matrix);
    return Accept(reader);
}

bool ProResStreamDescriptor::Detect(ByteSpan data) {
    Reset();
    SPL::BitstreamReader reader(data);
    if (!atom.Parse(reader) || !header.Parse(reader)) return false;
    // Counts what was read, not header_size: 8 atom bytes and 20 fixed ones make 28, and each
    // matrix loaded adds 64.
    header_end = data.data() + reader.GetBitPosition() / 8;
    return true;
}

void ProResStreamDescriptor::Reset() {
    atom.Reset();
    header.Reset();
    BaseStreamDetector::Reset();
}

}  // namespace trovix::SPL_ProRes
