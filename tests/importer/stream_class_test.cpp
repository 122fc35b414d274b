// The delivery format that an MPEG file keeps to, from its first video and audio headers.
#include <gtest/gtest.h>

#include <functional>

#include "instance/containers/mpeg/stream_class.h"

namespace trovix {
namespace {

/// MPEG-2 Main profile at Main level (ISO/IEC 13818-2 table 8-1), 720 x 576 at 25 frames a second, 16:9,
/// 8 Mbit/s, GOPs of 12 with B pictures in twos, no display extensions and no audio: a standard class.
mpegInInfo standard_definition() {
    mpegInInfo info{};
    info.video_present = 1;
    info.mpeg2_video = 1;
    info.width = 720;
    info.height = 576;
    info.video_frame_rate_code = 3;
    info.aspect_ratio_information = 3;
    info.profile_and_level_indication = 0x48;
    info.bit_rate_value = 8'000'000 / 400;
    info.vbv_buffer_size = 112;
    info.gop_length = 12;
    info.anchor_distance = 3;
    info.stream_kind = MPEGIN_KIND_MPEG2_PROGRAM;
    return info;
}

/// MPEG-1 352 x 288 at 25 frames a second with constrained parameters at 1.15 Mbit/s, and layer 2 audio at
/// 224 kbit/s (index 11), stereo, 44.1 kHz, in an ISO/IEC 11172-1 system stream.
mpegInInfo constrained_mpeg1() {
    mpegInInfo info{};
    info.video_present = 1;
    info.width = 352;
    info.height = 288;
    info.video_frame_rate_code = 3;
    info.constrained_parameters_flag = 1;
    info.bit_rate_value = 1'150'000 / 400;
    info.audio_present = 1;
    info.audio_stream_count = 1;
    info.audio_layer = 2;
    info.channel_mode = 0;
    info.mpeg_bitrate_index = 11;
    info.sample_rate = 44'100;
    info.stream_kind = MPEGIN_KIND_MPEG1_SYSTEM;
    return info;
}

mpegInInfo high_definition(uint32_t width, uint32_t height) {
    mpegInInfo info = standard_definition();
    info.width = width;
    info.height = height;
    info.profile_and_level_indication = 0x44;  // Main profile at High level.
    info.bit_rate_value = 25'000'000 / 400;
    info.stream_kind = MPEGIN_KIND_TRANSPORT;
    return info;
}

mpegInInfo with(mpegInInfo info, const std::function<void(mpegInInfo&)>& change) {
    change(info);
    return info;
}

/// One stream of layer 2 audio at 224 kbit/s (index 11), 48 kHz.
void add_layer2_audio(mpegInInfo& info) {
    info.audio_present = 1;
    info.audio_stream_count = 1;
    info.audio_layer = 2;
    info.mpeg_bitrate_index = 11;
    info.sample_rate = 48'000;
}

/// A sequence display extension (ISO/IEC 13818-2 6.2.2.4) of the BT.470 colours, 576 lines high.
void add_display_extension(mpegInInfo& info, uint32_t display_width) {
    info.sequence_display_found = 1;
    info.colour_primaries = info.transfer_characteristics = info.matrix_coefficients = 5;
    info.display_vertical_size = 576;
    info.display_horizontal_size = display_width;
}

/// The 4:2:2 profile at Main level, 608 lines, intra only, at 50 Mbit/s.
mpegInInfo studio_422_at_50() {
    return with(standard_definition(), [](auto& i) {
        i.height = 608;
        i.profile_and_level_indication = 0x78;
        i.chroma_format = 2;
        i.gop_length = 1;
        i.anchor_distance = 1;
        i.bit_rate_value = 50'000'000 / 400;
    });
}

/// At the highest bit rate of the 720p class, or just above it.
mpegInInfo hd_720p(uint32_t bit_rate_value) {
    return with(high_definition(1280, 720), [&](auto& i) {
        i.progressive_sequence = 1;
        i.bit_rate_value = bit_rate_value;
    });
}

struct ClassCase {
    const char* name;
    mpegInInfo info;
    uint32_t stream_class;
};

class StreamClass : public ::testing::TestWithParam<ClassCase> {};

TEST_P(StreamClass, Is) {
    mpegInInfo info = GetParam().info;
    classify_mpeg_stream(info);
    EXPECT_EQ(info.stream_class, GetParam().stream_class);
}

constexpr uint32_t k720pBitRateValue = 19'850'000 / 400;
/// The 4:2:2 classes step by bit rate: 25, 30, 40 and 50 Mbit/s.
constexpr uint32_t k422At50Step = 3;

const ClassCase kCases[] = {
    {"Mpeg1Constrained", constrained_mpeg1(), CLASS_MPEG1_CONSTRAINED},
    {"Mpeg1InAProgramStream",
     with(constrained_mpeg1(), [](auto& i) { i.stream_kind = MPEGIN_KIND_MPEG2_PROGRAM; }), CLASS_MPEG1},
    {"Mpeg1TooFast", with(constrained_mpeg1(), [](auto& i) { i.bit_rate_value = 2880; }), CLASS_MPEG1},
    {"Mpeg1OtherAudioRate", with(constrained_mpeg1(), [](auto& i) { i.mpeg_bitrate_index = 10; }),
     CLASS_MPEG1},
    {"Standard", standard_definition(), CLASS_MPEG2_STANDARD},
    {"StandardLongGop", with(standard_definition(), [](auto& i) { i.gop_length = 16; }), CLASS_MPEG2},
    {"StandardHighBitRate", with(standard_definition(), [](auto& i) { i.bit_rate_value = 24'501; }),
     CLASS_MPEG2},
    {"StandardWithFittingAudio", with(standard_definition(), add_layer2_audio), CLASS_MPEG2_STANDARD},
    {"StandardWithAudioWithoutCrc",
     with(standard_definition(),
          [](auto& i) {
              add_layer2_audio(i);
              i.protection_absent = 1;
          }),
     CLASS_MPEG2},
    {"StandardWithAc3Only", with(standard_definition(), [](auto& i) { i.audio_present = 1; }),
     CLASS_MPEG2_STANDARD},
    {"StandardWithAc3InATransportStream",
     with(standard_definition(),
          [](auto& i) {
              i.audio_present = 1;
              i.stream_kind = MPEGIN_KIND_TRANSPORT;
          }),
     CLASS_MPEG2},
    {"StandardDisplayWidthWrong", with(standard_definition(), [](auto& i) { add_display_extension(i, 704); }),
     CLASS_MPEG2},
    {"StandardDisplayExtensionFits",
     with(standard_definition(), [](auto& i) { add_display_extension(i, 540); }), CLASS_MPEG2_STANDARD},
    {"StandardVerticalOffset",
     with(standard_definition(),
          [](auto& i) {
              i.picture_display_found = 1;
              i.frame_centre_vertical_offset[2] = 16;
          }),
     CLASS_MPEG2},
    {"Hd1440", high_definition(1440, 1080), CLASS_MPEG2_1440_25M},
    {"Hd1440WithAc3Only", with(high_definition(1440, 1080), [](auto& i) { i.audio_present = 1; }),
     CLASS_MPEG2_HIGH},
    {"Hd1440WithMpegAudio",
     with(high_definition(1440, 1080),
          [](auto& i) {
              i.audio_present = 1;
              i.audio_stream_count = 1;
          }),
     CLASS_MPEG2_1440_25M},
    {"Hd1440WithMpegAudioInAProgramStream",
     with(high_definition(1440, 1080),
          [](auto& i) {
              i.audio_present = 1;
              i.audio_stream_count = 1;
              i.stream_kind = MPEGIN_KIND_MPEG2_PROGRAM;
          }),
     CLASS_MPEG2},
    {"Hd720pAtTheLimit", hd_720p(k720pBitRateValue), CLASS_MPEG2_720P},
    {"Hd720pAboveTheLimit", hd_720p(k720pBitRateValue + 1), CLASS_MPEG2_HIGH},
    {"Mxf1440At35Variable",
     with(high_definition(1440, 1080),
          [](auto& i) {
              i.stream_kind = MPEGIN_KIND_MXF_LONG_GOP;
              i.bit_rate_value = 35'000'000 / 400;
              i.vbv_delay = 0xFFFF;  // Variable bit rate (ISO/IEC 13818-2 6.3.9).
          }),
     CLASS_MXF_1440_35M},
    {"Studio422At50", studio_422_at_50(), CLASS_MPEG2_422_25M + k422At50Step},
    {"Studio422At50InD10", with(studio_422_at_50(), [](auto& i) { i.stream_kind = MPEGIN_KIND_MXF_D10; }),
     CLASS_MPEG2_422_D10_25M + k422At50Step},
    {"NoVideo", with(standard_definition(), [](auto& i) { i.video_present = 0; }), CLASS_MPEG1},
};

INSTANTIATE_TEST_SUITE_P(Headers, StreamClass, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace trovix
