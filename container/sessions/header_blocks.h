// The header block that a video sample of the container family hands out: the decoder's records of the
// picture and of the headers in force, side by side, in a layout of each codec's own.
#pragma once

#include <trovix/module/video_decoder.h>

#include <cstddef>

namespace trovix {

struct AvcHeaderBlock {
    avc_sps_record sps;
    avc_pps_record pps;
    video_user_data user_data;
    video_gop_record gop;
    video_picture_record picture;
    avc_field_pair_record field_pair;  ///< Filled, but beyond what is handed out.
};
static_assert(offsetof(AvcHeaderBlock, pps) == 5584 && offsetof(AvcHeaderBlock, user_data) == 7832);
static_assert(offsetof(AvcHeaderBlock, gop) == 7848 && offsetof(AvcHeaderBlock, picture) == 7876);
static_assert(offsetof(AvcHeaderBlock, field_pair) == 8036);

struct MpegHeaderBlock {
    video_sequence_record sequence;
    uint8_t reserved[20];
    mpeg_sequence_extension_record extension;
    mpeg_display_extension_record display;
    video_gop_record gop;
    video_picture_record picture;
    video_user_data user_data;  ///< Of the picture; kept from the last picture that had any.
};
static_assert(offsetof(MpegHeaderBlock, extension) == 48 && offsetof(MpegHeaderBlock, display) == 88);
static_assert(offsetof(MpegHeaderBlock, gop) == 116 && offsetof(MpegHeaderBlock, picture) == 144);
static_assert(offsetof(MpegHeaderBlock, user_data) == 304 && sizeof(MpegHeaderBlock) == 320);

/// HEVC and ProRes.
struct FormatHeaderBlock {
    video_format_record format;
    video_picture_record picture;
};
static_assert(offsetof(FormatHeaderBlock, picture) == 48 && sizeof(FormatHeaderBlock) == 208);

struct Mpeg4HeaderBlock {
    uint8_t user_data[12];  ///< The first 12 bytes of the picture's `video_user_data`.
    video_format_record format;
    video_picture_record picture;
};
static_assert(offsetof(Mpeg4HeaderBlock, format) == 12 && offsetof(Mpeg4HeaderBlock, picture) == 60);
static_assert(sizeof(Mpeg4HeaderBlock) == 220);

struct Vc1HeaderBlock {
    vc1_format_record format;
    video_picture_record picture;
};
static_assert(offsetof(Vc1HeaderBlock, picture) == 88 && sizeof(Vc1HeaderBlock) == 248);

struct Vc3HeaderBlock {
    video_sequence_record sequence;
    uint8_t reserved[20];
    video_picture_record picture;
};
static_assert(offsetof(Vc3HeaderBlock, picture) == 48 && sizeof(Vc3HeaderBlock) == 208);

/// DV hands out a block of its size without records in it.
constexpr uint32_t kDvHeaderBlockBytes = 72;

}  // namespace trovix
