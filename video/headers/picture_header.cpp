// The picture search of MPEG-1 (ISO/IEC 11172-2) and MPEG-2 video (ISO/IEC 13818-2), and the dispatch to the
// other codecs' readers.
#include "video/headers/picture_header.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "parsers/mpeg2v/picture.h"
#include "video/video_state.h"

namespace trovix {
namespace {

using namespace SPL_VES;

// The constants hold the whole 32-bit word, prefix 00 00 01 and code byte, because the loops below
// compare them with what next_start_code answers. Zero is kept apart as the sign that the data has
// ended.
constexpr uint32_t kPictureStart = 0x00000100;
constexpr uint32_t kUserDataStart = 0x000001B2;
constexpr uint32_t kSequenceHeader = 0x000001B3;
constexpr uint32_t kExtensionStart = 0x000001B5;
constexpr uint32_t kGroupStart = 0x000001B8;
constexpr size_t kStartCodeBytes = 4;
/// Enough for the longest header of the video layer: a sequence header with both matrices.
constexpr size_t kLongestHeader = 4 + 8 + 2 * 64 + 1;
/// A VRO file's pictures are shown 704 samples wide, whatever the sequence header says.
constexpr uint32_t kVroWidth = 704;
// The value of picture_structure for a whole frame; 1 and 2 are the top and the bottom field.
// complete_frame pairs everything that is not 3.
constexpr uint32_t kFramePicture = 3;

// The context is reached through a pointer, so even a const info gives a reader that can be moved
// and changed.
stream_reader& video_reader(const mpegInInfo& info) { return info.context->readers.video; }

void copy_matrix(uint32_t (&destination)[64], const QuantiserMatrix& source) {
    std::copy(source.begin(), source.end(), destination);
}

// Starts the description of a sequence afresh. For MPEG-2 the sizes, the bit rate and the buffer
// size are just the lower bits at this point; parse_sequence_extension adds the upper ones, so it
// has to run after this.
void parse_sequence_header(mpegInInfo& info, ByteSpan bytes) {
    VESSeqHdr header;
    header.Parse(bytes, SPL::Strictness::kLenient);
    video_of(info).scan.count_until_gop = false;
    info.width = info.context->source.kind.is_vro ? kVroWidth : header.horizontal_size_value;
    info.height = header.vertical_size_value;
    info.aspect_ratio_information = header.aspect_ratio_information;
    // The folded code is kept as well as the rate, because the sequence extension works the rate
    // out again from the code.
    const uint32_t code = sequence_frame_rate_code(header.frame_rate_code);
    info.video_frame_rate_code = code;
    info.bit_rate_value = header.bit_rate_value;
    info.vbv_buffer_size = header.vbv_buffer_size_value;
    info.constrained_parameters_flag = header.constrained_parameters_flag;
    info.load_intra_quantiser_matrix = header.load_intra_quantiser_matrix;
    info.load_non_intra_quantiser_matrix = header.load_non_intra_quantiser_matrix;
    info.video_bit_rate = double(info.bit_rate_value) * kBitRateUnit;
    info.frame_rate = rate_of_frame_rate_code(code);
    // The matrices are copied whatever the load flags say, so none of an earlier sequence, or of
    // its quantiser matrix extensions, stays in force.
    copy_matrix(info.intra_quantiser_matrix, header.intra_quantiser_matrix);
    copy_matrix(info.non_intra_quantiser_matrix, header.non_intra_quantiser_matrix);
    // Chroma starts with the luma matrices; a quantiser matrix extension may give it its own
    // later.
    copy_matrix(info.chroma_intra_quantiser_matrix, header.intra_quantiser_matrix);
    copy_matrix(info.chroma_non_intra_quantiser_matrix, header.non_intra_quantiser_matrix);
    info.sequence_found = 1;
}

/// Table 8-1 with its escape: profile_idc 7 stands for the 4:2:2 profile, 8 for the multi-view profile.
void set_profile_and_level(mpegInInfo& info, uint32_t indication) {
    constexpr uint32_t kEscapeBit = 0x80;
    const uint32_t low = indication & 0x0F;
    // Without the escape bit the byte splits into two halves: 0x48 gives level 8 and profile 4.
    if ((indication & kEscapeBit) == 0) {
        info.level_idc = low;
        info.profile_idc = (indication >> 4) & 7;
        return;
    }
    struct Escaped {
        uint32_t low, level, profile;
    };
    // Under the escape bit the low four bits name profile and level together. 0x85 has low 5,
    // which gives level 8 of profile 7; 0x8D has low 13, which gives level 8 of profile 8.
    constexpr Escaped kEscaped[] = {{2, 4, 7}, {5, 8, 7}, {10, 4, 8}, {11, 6, 8}, {13, 8, 8}, {14, 10, 8}};
    for (const Escaped& escaped : kEscaped) {
        if (escaped.low == low) {
            info.level_idc = escaped.level;
            info.profile_idc = escaped.profile;
            return;
        }
    }
    // A combination outside the table gets level 15, which no entry above uses, and the profile
    // whose entries lie on its side of 10: 0x83 gives profile 7, 0x8C profile 8.
    info.level_idc = 15;
    info.profile_idc = low < 10 ? 7 : 8;
}

void parse_sequence_extension(mpegInInfo& info, ByteSpan bytes) {
    VESSeqExt extension;
    extension.Parse(bytes, SPL::Strictness::kLenient);
    // This extension is what tells MPEG-2 from MPEG-1. Once it is set, parse_picture_header leaves
    // the frame and field values to the picture coding extension.
    info.mpeg2_video = 1;
    info.profile_and_level_indication = extension.profile_and_level_indication;
    set_profile_and_level(info, extension.profile_and_level_indication);
    info.progressive_sequence = extension.progressive_sequence;
    info.chroma_format = extension.chroma_format;
    info.low_delay = extension.low_delay;
    info.frame_rate_extension_n = extension.frame_rate_extension_n;
    info.frame_rate_extension_d = extension.frame_rate_extension_d;
    // Worked out from the code and not from info.frame_rate, so reading the extension twice does
    // not scale twice. Code 5 with n = 1 and d = 2 gives 30 * 2 / 3 = 20. The product is a double
    // before the division, so no fraction is cut off.
    info.frame_rate = rate_of_frame_rate_code(info.video_frame_rate_code) *
                      (extension.frame_rate_extension_n + 1) / (extension.frame_rate_extension_d + 1);
    // The fixed width of a VRO file must not be touched by the extension bits.
    if (!info.context->source.kind.is_vro) {
        // The header holds the lower 12 bits, the extension the bits above: 904 with an extension
        // of 1 gives 904 + 4096 = 5000. The mask drops upper bits set before, so a repeat gives
        // the same size.
        info.width = (info.width & 0xFFF) | uint32_t{extension.horizontal_size_extension} << 12;
    }
    info.height = (info.height & 0xFFF) | uint32_t{extension.vertical_size_extension} << 12;
    // Here the upper bits are added without a mask: the header's 18 bits of bit rate and 10 bits
    // of buffer size must be freshly read when this runs. The bit rate in the next statement but
    // one needs the finished sum.
    info.bit_rate_value += uint32_t{extension.bit_rate_extension} << 18;
    info.vbv_buffer_size += uint32_t{extension.vbv_buffer_size_extension} << 10;
    info.video_bit_rate = double(info.bit_rate_value) * kBitRateUnit;
}

void parse_sequence_display_extension(mpegInInfo& info, ByteSpan bytes) {
    VESHdrSeqDisplayExt extension;
    extension.Parse(bytes, SPL::Strictness::kLenient);
    info.video_format = extension.video_format;
    info.colour_description = extension.colour_description;
    // Without a colour description the three colour fields keep what they held; colour_description
    // tells whether this extension gave them.
    if (extension.colour_description) {
        info.colour_primaries = extension.colour_primaries;
        info.transfer_characteristics = extension.transfer_characteristics;
        info.matrix_coefficients = extension.matrix_coefficients;
    }
    info.display_horizontal_size = extension.display_horizontal_size;
    info.display_vertical_size = extension.display_vertical_size;
    info.sequence_display_found = 1;
}

void parse_quant_matrix_extension(mpegInInfo& info, ByteSpan bytes) {
    VESQuantMatrixExt extension;
    extension.Parse(bytes);
    // The four load flags speak of this extension alone. A matrix it does not carry stays as it
    // was, although its flag becomes 0.
    info.load_intra_quantiser_matrix = extension.intra_quantiser_matrix.has_value();
    info.load_non_intra_quantiser_matrix = extension.non_intra_quantiser_matrix.has_value();
    info.load_chroma_intra_quantiser_matrix = extension.chroma_intra_quantiser_matrix.has_value();
    info.load_chroma_non_intra_quantiser_matrix = extension.chroma_non_intra_quantiser_matrix.has_value();
    // A new luma matrix replaces the chroma one too. The chroma matrices must therefore come last,
    // or the luma copy would overwrite the ones the extension gives explicitly.
    if (extension.intra_quantiser_matrix) {
        copy_matrix(info.intra_quantiser_matrix, *extension.intra_quantiser_matrix);
        copy_matrix(info.chroma_intra_quantiser_matrix, *extension.intra_quantiser_matrix);
    }
    if (extension.non_intra_quantiser_matrix) {
        copy_matrix(info.non_intra_quantiser_matrix, *extension.non_intra_quantiser_matrix);
        copy_matrix(info.chroma_non_intra_quantiser_matrix, *extension.non_intra_quantiser_matrix);
    }
    if (extension.chroma_intra_quantiser_matrix) {
        copy_matrix(info.chroma_intra_quantiser_matrix, *extension.chroma_intra_quantiser_matrix);
    }
    if (extension.chroma_non_intra_quantiser_matrix) {
        copy_matrix(info.chroma_non_intra_quantiser_matrix, *extension.chroma_non_intra_quantiser_matrix);
    }
}

void parse_copyright_extension(mpegInInfo& info, ByteSpan bytes) {
    VESCopyrightExt extension;
    extension.Parse(bytes);
    info.copyright_flag = extension.copyright_flag;
    info.copyright_identifier = extension.copyright_identifier;
    info.original_or_copy = extension.original_or_copy;
    info.copyright_number_1 = extension.copyright_number_1;
    info.copyright_number_2 = extension.copyright_number_2;
    info.copyright_number_3 = extension.copyright_number_3;
}

// Rebuilds, from what info holds, the part of the picture coding extension that decides how many
// frame centre offsets are present. The other members stay zero.
VESPictureCodingExtFields coding_fields_of(const mpegInInfo& info) {
    VESPictureCodingExtFields coding{};
    coding.picture_structure = static_cast<uint8_t>(info.picture_structure);
    coding.top_field_first = info.top_field_first != 0;
    coding.repeat_first_field = info.repeat_first_field != 0;
    return coding;
}

void parse_picture_display_extension(mpegInInfo& info, ByteSpan bytes) {
    VESPictureDisplayExt extension;
    // The number of offsets depends on the current picture's structure and repeat flags, so the
    // picture coding extension has to be read before this one. Otherwise the values of the picture
    // before would decide it.
    extension.Parse(bytes, info.progressive_sequence != 0, coding_fields_of(info));
    info.number_of_frame_centre_offsets = extension.number_of_frame_centre_offsets;
    // All three places are copied; number_of_frame_centre_offsets says how many of them count.
    for (uint32_t i = 0; i < 3; ++i) {
        info.frame_centre_horizontal_offset[i] =
            static_cast<int16_t>(extension.frame_centre_horizontal_offset[i]);
        info.frame_centre_vertical_offset[i] =
            static_cast<int16_t>(extension.frame_centre_vertical_offset[i]);
    }
    info.picture_display_found = 1;
}

void parse_picture_coding_extension(mpegInInfo& info, ByteSpan bytes) {
    VESPictureCodingExt extension;
    extension.Parse(bytes);
    // Flattens [direction][component] to 2 * direction + component: forward horizontal, forward
    // vertical, backward horizontal, backward vertical.
    info.f_code[0] = extension.f_code[0][0];
    info.f_code[1] = extension.f_code[0][1];
    info.f_code[2] = extension.f_code[1][0];
    info.f_code[3] = extension.f_code[1][1];
    info.intra_dc_precision = extension.intra_dc_precision;
    // complete_frame decides by this value whether a second field is awaited, which is why the
    // search calls it after the extensions and not straight after the picture header.
    info.picture_structure = extension.picture_structure;
    info.top_field_first = extension.top_field_first;
    info.frame_pred_frame_dct = extension.frame_pred_frame_dct;
    info.concealment_motion_vectors = extension.concealment_motion_vectors;
    info.q_scale_type = extension.q_scale_type;
    info.intra_vlc_format = extension.intra_vlc_format;
    info.alternate_scan = extension.alternate_scan;
    info.repeat_first_field = extension.repeat_first_field;
    info.chroma_420_type = extension.chroma_420_type;
    info.progressive_frame = extension.progressive_frame;
    info.composite_display_flag = extension.composite_display_flag;
    // The composite fields are absent from the stream when the flag is 0; info then keeps the
    // older values.
    if (extension.composite_display_flag) {
        info.v_axis = extension.v_axis;
        info.field_sequence = extension.field_sequence;
        info.sub_carrier = extension.sub_carrier;
        info.burst_amplitude = extension.burst_amplitude;
        info.sub_carrier_phase = extension.sub_carrier_phase;
    }
}

/// A scalable extension makes the stream unusable here.
Status refuse_scalability(mpegInInfo& info, const char* text) {
    // The error flag is what carries the refusal outwards: parse_extensions drops the status
    // returned here and answers 0, and next_picture_header_mpeg2 then finds reader.error set and
    // fails.
    video_reader(info).error = true;
    return host_of(info).fail(text);
}

/// Parses the extensions and user data that follow a header, and answers the start code that ends them,
/// which stays unread. 0 at the end of the data.
uint32_t parse_extensions(mpegInInfo& info) {
    stream_reader& reader = video_reader(info);
    for (;;) {
        const uint32_t code = reader.next_start_code();
        // The ending code is not skipped, so the main loop's next search finds the same header
        // again and handles it.
        if (reader.error || (code != kExtensionStart && code != kUserDataStart)) return code;
        if (code == kExtensionStart) {
            const ByteSpan bytes = reader.peek(kLongestHeader);
            // The identifier is the upper half of the byte after the start code: 0x14 gives 1. If
            // the data ends before that byte, 0 leads to the default branch.
            const uint32_t id = bytes.size() > kStartCodeBytes ? bytes[kStartCodeBytes] >> 4 : 0;
            switch (id) {
                case kSequenceExtension: parse_sequence_extension(info, bytes); break;
                case kSequenceDisplayExtension: parse_sequence_display_extension(info, bytes); break;
                case kQuantMatrixExtension: parse_quant_matrix_extension(info, bytes); break;
                case kCopyrightExtension: parse_copyright_extension(info, bytes); break;
                case kSequenceScalableExtension:
                    refuse_scalability(info, "sequence scalability not supported");
                    return 0;
                case kPictureSpatialScalableExtension:
                    refuse_scalability(info, "spatial scalability not supported");
                    return 0;
                case kPictureTemporalScalableExtension:
                    refuse_scalability(info, "temporal scalability not supported");
                    return 0;
                case kPictureDisplayExtension: parse_picture_display_extension(info, bytes); break;
                case kPictureCodingExtension: parse_picture_coding_extension(info, bytes); break;
                default:
                    if (!info.quiet_search)
                        host_of(info).inform("reserved extension start code ID, 0x%08X", id);
                    break;
            }
        }
        // Skips the start code and not the body; the next search runs over the rest of the
        // extension or user data. Without this step the same code would be found again for ever.
        reader.skip_bytes(kStartCodeBytes);
    }
}

void parse_picture_header(mpegInInfo& info, ByteSpan bytes) {
    VESPictureHdr header;
    header.Parse(bytes);
    // The two fields of a frame carry the same temporal reference, by which complete_frame
    // recognises the second.
    info.temporal_reference = header.temporal_reference;
    info.picture_type = header.picture_coding_type;
    info.picture_coding_type = header.picture_coding_type;
    info.vbv_delay = header.vbv_delay;
    // The vector fields exist for the types that predict: forward for P and B, backward for B
    // alone. For other types info keeps the values of an earlier picture.
    if (header.picture_coding_type == PICTURE_P || header.picture_coding_type == PICTURE_B) {
        info.full_pel_forward_vector = header.full_pel_forward_vector;
        info.forward_f_code = header.forward_f_code;
    }
    if (header.picture_coding_type == PICTURE_B) {
        info.full_pel_backward_vector = header.full_pel_backward_vector;
        info.backward_f_code = header.backward_f_code;
    }
    // MPEG-1 has no picture coding extension: every picture is a frame.
    if (!info.mpeg2_video) {
        // With a whole frame set here, complete_frame accepts each MPEG-1 picture at once.
        info.picture_structure = kFramePicture;
        info.progressive_frame = 1;
        info.top_field_first = 0;
        info.repeat_first_field = 0;
    }
}

void parse_gop_header(mpegInInfo& info, ByteSpan bytes) {
    VESGop gop;
    gop.Parse(bytes, SPL::Strictness::kLenient);
    info.tc_drop_frame = gop.drop_frame_flag;
    info.tc_hours = gop.time_code_hours;
    info.tc_minutes = gop.time_code_minutes;
    info.tc_seconds = gop.time_code_seconds;
    info.tc_pictures = gop.time_code_pictures;
    // Stays in force for the pictures that follow, until the next group header; mark_key_frame
    // reads it.
    info.tc_closed_gop = gop.closed_gop;
    info.tc_broken_link = gop.broken_link;
}

/// Pairs field pictures: answers true when the picture just parsed completes a frame.
bool complete_frame(mpegInInfo& info, PictureScan& scan) {
    // The waiting field lives in the scan state, not in a local, so a pair can be completed even
    // if its fields are met in different calls of the search.
    PendingField& first = scan.first_field;
    if (info.picture_structure == kFramePicture) {
        // A whole frame ends the wait for a second field; the lone field is dropped.
        first.pending = false;
        return true;
    }
    if (first.pending && first.temporal_reference == info.temporal_reference) {
        info.picture_type = first.picture_type;
        info.picture_coding_type = first.picture_type;
        scan.picture_position = first.picture_position;
        scan.picture_packet_position = first.picture_packet_position;
        scan.header_pts = first.header_pts;
        first.pending = false;
        return true;
    }
    // Either no field was waiting or the waiting one had another temporal reference. In both cases
    // this field becomes the first of a new pair: after 5, a field with 6 replaces it.
    first = PendingField{.pending = true,
                         .temporal_reference = info.temporal_reference,
                         .picture_type = info.picture_type,
                         .picture_position = scan.picture_position,
                         .picture_packet_position = scan.picture_packet_position,
                         .header_pts = scan.header_pts};
    return false;
}

void mark_key_frame(const mpegInInfo& info, PictureScan& scan) {
    scan.key_frame = info.picture_type == PICTURE_I && (scan.header_pts >= 0 || !has_packets(info));
    scan.closed_group = scan.key_frame && info.tc_closed_gop;
}

}  // namespace

// Code 0 and codes past the table give 0, meaning no known rate. Entry 9, 48 frames per second,
// can come from frame_rate_code but not from a sequence header, whose codes
// sequence_frame_rate_code keeps to 0 to 8.
double rate_of_frame_rate_code(uint32_t code) {
    constexpr double kRates[] = {0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60, 48};
    return code < std::size(kRates) ? kRates[code] : 0;
}

// Codes 0 to 8 pass unchanged and larger ones wrap round: 9 becomes 1, 15 becomes 7. This keeps a
// header's 9 from being taken for the 48 of the rate table.
uint32_t sequence_frame_rate_code(uint32_t frame_rate_code) {
    return frame_rate_code > 8 ? frame_rate_code % 8 : frame_rate_code;
}

// The reverse of rate_of_frame_rate_code, with some tolerance. Rounding picks the group and the
// exact comparison then separates the 1001 rates: 23.976 rounds to 24 but lies below it, giving 1,
// while 24.0 gives 2. A rate that rounds to none of the cases, such as 15, gives 0.
uint32_t frame_rate_code(double frames_per_second) {
    const auto rate = rounded<int64_t>(frames_per_second);
    switch (rate) {
        case 24: return frames_per_second < 24.0 ? 1 : 2;
        case 25: return 3;
        case 30: return frames_per_second < 30.0 ? 4 : 5;
        case 48: return 9;
        case 50: return 6;
        case 60: return frames_per_second < 60.0 ? 7 : 8;
        default: return 0;
    }
}

// At most one of the flags is set. Plain MPEG video sets none of them, so it is known by all being
// 0.
void set_video_codec(mpegInInfo& info, VideoCodec codec) {
    video_of(info).format.codec = codec;
    info.avc_present = codec == VideoCodec::avc;
    info.hevc_present = codec == VideoCodec::hevc;
    info.prores_present = codec == VideoCodec::prores;
    info.mpeg4_present = codec == VideoCodec::mpeg4;
    info.mj2_present = codec == VideoCodec::j2k;
    info.mjpeg_present = codec == VideoCodec::mjpeg;
    info.dv_present = codec == VideoCodec::dv;
    info.vc1_present = codec == VideoCodec::vc1;
    // What was read before a seek says nothing about what follows it.
    VideoState* state = info.context->video;
    video_reader(info).on_seek = [state](bool full_reset) {
        // A field left waiting could otherwise pair with a field after the seek that happens to
        // have the same temporal reference. The AVC and HEVC states are reset whichever codec is
        // set; full_reset decides whether their parameter sets go too.
        state->scan.first_field = PendingField{};
        reset_h264_parser(state->avc, full_reset);
        reset_hevc_parser(state->hevc, full_reset);
    };
}

void set_header_search_limit(mpegInInfo& info) {
    constexpr int32_t kDefaultMiB = 12;
    // Settings below 1 mean the default: 12 MiB is 12 << 20 = 12582912 bytes. The 64-bit type lets
    // the shift go past 4 GiB, as with a setting of 4096.
    const int64_t mib = info.demux_setting_b < 1 ? kDefaultMiB : info.demux_setting_b;
    video_reader(info).set_stop_position(mib << 20);
}

Status next_picture_header(mpegInInfo& info, HeaderSearch until) {
    // There is no default branch, so a codec without a case of its own ends in the MPEG-1 and
    // MPEG-2 search, as VC-1 does here.
    switch (video_of(info).format.codec) {
        case VideoCodec::avc: return next_picture_header_h264(info, until);
        case VideoCodec::hevc: return next_picture_header_hevc(info, until);
        case VideoCodec::prores: return next_picture_header_prores(info, until);
        case VideoCodec::mpeg4: return next_picture_header_mpeg4(info, until);
        case VideoCodec::j2k: return next_picture_header_j2k(info, until);
        case VideoCodec::dv: return find_dv_header(info, until);
        case VideoCodec::mjpeg: return next_picture_header_mjpeg(info, until);
        case VideoCodec::mpeg:
        case VideoCodec::vc1: break;
    }
    return next_picture_header_mpeg2(info, until);
}

// Walks from start code to start code, filling info as it goes, until the kind of header asked for
// has been read with its extensions. Headers met on the way are parsed as well, so their values
// are in info when a later one ends the search. On success the reader stands at the first start
// code not yet handled.
Status next_picture_header_mpeg2(mpegInInfo& info, HeaderSearch until) {
    stream_reader& reader = video_reader(info);
    PictureScan& scan = video_of(info).scan;
    const bool multiplexed = has_packets(info);
    // header_first means a sequence or group header has been met in this call, sequence_first that
    // a sequence header has. They keep the noted position at the earliest header belonging to the
    // picture.
    bool header_first = false;
    bool sequence_first = false;
    info.gop_header_seen = 0;
    for (;;) {
        uint32_t code = reader.next_start_code();
        if (reader.error) return kFailed;
        if (code == 0) break;
        // The position moves along with each start code until a sequence or group header has been
        // seen, then stays. For sequence, group, picture it is that of the sequence header; for a
        // picture without headers, its own start code.
        if (!header_first) {
            scan.picture_position = reader.byte_position();
            if (multiplexed) scan.picture_packet_position = reader.packet_position();
        }
        const int64_t code_position = reader.byte_position();
        if (code == kPictureStart) {
            // While a first field waits, its time is kept, since it is the time of the whole
            // frame.
            if (multiplexed && !scan.first_field.pending) scan.header_pts = reader.take_time();
            // In an elementary stream the packet position is the byte to seek to. It becomes the
            // picture's own start when pictures are searched for and no header came before it;
            // otherwise it stays at the header.
            if (!multiplexed && !header_first && until == HeaderSearch::picture) {
                scan.picture_packet_position = code_position;
            }
            parse_picture_header(info, reader.peek(kLongestHeader));
            reader.skip_bytes(kStartCodeBytes);
            parse_extensions(info);
            if (reader.error) return kFailed;
            // Types outside I, P and B, such as the D pictures of MPEG-1, are passed over before
            // they can disturb the pairing of fields.
            if (info.picture_type < PICTURE_I || info.picture_type > PICTURE_B) continue;
            // After a first field the loop goes on to look for the second. The scan position may
            // move on meanwhile; complete_frame puts the first field's back.
            if (!complete_frame(info, scan)) continue;
            mark_key_frame(info, scan);
            if (until == HeaderSearch::picture) return kOk;
            continue;
        }
        if (code == kSequenceHeader) {
            // An elementary stream is entered again at its sequence header, so that a decoder gets
            // the sequence parameters before the picture.
            if (!multiplexed) scan.picture_packet_position = code_position;
            parse_sequence_header(info, reader.peek(kLongestHeader));
            reader.skip_bytes(kStartCodeBytes);
            header_first = sequence_first = true;
            parse_extensions(info);
            // Tested after the extensions, because a refused scalable extension shows itself
            // through the reader's error alone.
            if (reader.error) return kFailed;
            if (until == HeaderSearch::sequence_header) return kOk;
            continue;
        }
        if (code == kGroupStart) {
            // The group header is the place to seek to unless a sequence header came before it in
            // this call: sequence, group, picture keeps the sequence header, while group, picture
            // takes the group.
            if (!multiplexed && !sequence_first) scan.picture_packet_position = code_position;
            scan.count_until_gop = false;
            parse_gop_header(info, reader.peek(kLongestHeader));
            reader.skip_bytes(kStartCodeBytes);
            header_first = true;
            parse_extensions(info);
            if (reader.error) return kFailed;
            info.gop_header_seen = 1;
            if (until == HeaderSearch::gop_header) return kOk;
            continue;
        }
        // Slices and all other codes are stepped over; their contents are run through by the next
        // search.
        reader.skip_bytes(kStartCodeBytes);
    }
    // A first field whose second never came is the last picture.
    if (scan.first_field.pending) {
        // Taking the field out clears the pending mark, so it is reported once. If nothing more is
        // found, the next call fails.
        const PendingField first = std::exchange(scan.first_field, PendingField{});
        scan.picture_position = first.picture_position;
        scan.picture_packet_position = first.picture_packet_position;
        scan.header_pts = first.header_pts;
        mark_key_frame(info, scan);
        return kOk;
    }
    return kFailed;
}

}  // namespace trovix
