/*
 * Reads the MPEG-4 headers above the video object layer, and the one that opens a group of VOPs.
 * Each `Parse` has `Open` check the start code and size, then takes the fields in order, where
 * flags decide which of the later ones are present.
 */
#include "parsers/mpeg4v/headers.h"

namespace trovix::SPL_MPEG4 {

bool MPEG4HdrVisObjSeqStart::Parse(ByteSpan data) {
    auto reader = Open(data, kVisualObjectSequenceStartCode, SPL::kStartCodeSize + 1);
    if (!reader) return false;
    profile_and_level_indication = reader->ReadBits(8);
    return SetValid();
}

bool MPEG4HdrVisObj::Parse(ByteSpan data) {
    constexpr uint8_t kVideo = 1;
    constexpr uint8_t kStillTexture = 2;
    Restart();
    auto reader = Open(data, kVisualObjectStartCode, SPL::kStartCodeSize + 1);
    if (!reader) return false;

    // Without an identifier the version stays at the field's default of 1, and the object layer
    // takes its own default from there.
    if (read_flag(*reader, is_visual_object_identifier)) {
        visual_object_verid = reader->ReadBits(4);
        visual_object_priority = reader->ReadBits(3);
    }
    visual_object_type = reader->ReadBits(4);
    // Other types have no signal flag in the stream, so the test must come before the read.
    const bool has_signal = visual_object_type == kVideo || visual_object_type == kStillTexture;
    if (has_signal && read_flag(*reader, video_signal_type)) {
        video_format = reader->ReadBits(3);
        video_range = reader->ReadFlag();
        if (read_flag(*reader, colour_description)) {
            colour_primaries = reader->ReadBits(8);
            transfer_characteristics = reader->ReadBits(8);
            matrix_coefficients = reader->ReadBits(8);
        }
    }
    return Accept(*reader);
}

bool MPEG4HdrGOV::Parse(ByteSpan data, SPL::Strictness strictness) {
    // Four bytes of start code and 20 bits of fields, rounded up to 3 bytes.
    constexpr size_t kSize = 7;
    Restart();
    auto reader = Open(data, kGroupOfVopStartCode, kSize);
    if (!reader) return false;

    time_code_hours = reader->ReadBits(5);
    time_code_minutes = reader->ReadBits(6);
    // A strict parse stops here, with the seconds and the two flags unread.
    if (!read_marker(*reader, strictness)) return SetInvalid();
    time_code_seconds = reader->ReadBits(6);
    closed_gov = reader->ReadFlag();
    broken_link = reader->ReadFlag();
    return SetValid();
}

}  // namespace trovix::SPL_MPEG4
