// Real streams of every video format that FFmpeg encodes, against ffprobe.
#include "parsers/hevc/stream_descriptor.h"
#include "parsers/mpeg4v/stream_descriptor.h"
#include "tests/parsers/video_syntax.h"
#include "video/detection/detect_video_stream.h"
#include "video/detection/display_aspect.h"

namespace trovix::test {
namespace {

constexpr uint32_t kProgressive = SCAN_PROGRESSIVE;
constexpr uint32_t kTopFirst = SCAN_INTERLACED | SCAN_TOP_FIELD_FIRST;
constexpr uint32_t kBottomFirst = SCAN_INTERLACED | SCAN_BOTTOM_FIELD_FIRST;

// What one stream is expected to yield. Members that a row leaves out are value-initialized, so
// the HEVC rows expect no scan flags, no aspect and no bit rate.
struct RealStream {
    std::string name;
    uint32_t type;
    std::string profile_name;  ///< As ffprobe shows it.
    uint16_t profile;
    uint32_t scan_flags;
    SPL::AspectRatio aspect;
    uint32_t bit_rate;
};

void PrintTo(const RealStream& stream, std::ostream* out) { *out << stream.name; }

double rate_of(const std::string& fraction) {
    // stod stops at the slash, so the first call reads the numerator of "30000/1001". The slash is
    // required: without one, npos + 1 is 0 and the number would be divided by itself.
    return std::stod(fraction) / std::stod(fraction.substr(fraction.find('/') + 1));
}

/// The rate in the headers; none for the formats that leave it to the container.
std::optional<double> stated_rate(uint32_t type, const Bytes& bytes, const detected_video& video) {
    if (type == STREAM_VC3 || type == STREAM_J2K) return std::nullopt;
    if (type == STREAM_HEVC) {
        SPL_HEVC::HEVCStreamDescriptor found;
        found.Detect(bytes, true);
        // at() throws if the stream has no parameter set with the id 0, which ends the test with
        // an error instead of comparing a made-up rate.
        return found.sps_map.at(0).header.GetPictureRate();
    }
    if (type == STREAM_MPEG4_VIDEO) {  // FFmpeg never marks the rate as fixed, but ticks once a frame.
        SPL_MPEG4::MPEG4StreamDescriptor found;
        EXPECT_TRUE(found.Detect(bytes));
        return found.vol.vop_time_increment_resolution;
    }
    // Ticks run at 27 MHz and the period is in units of 100 ns, hence 2.7 ticks to a unit:
    // 1,080,000 ticks are 400,000 units. The period is rounded, so a difference of one is allowed.
    EXPECT_NEAR(video.details.frame_period, video.frame_ticks / 2.7, 1);
    // The ticks are used because 1001/30000 s is exactly 900,900 of them, whereas the rounded
    // period would miss the caller's tolerance of 1e-9.
    return 27e6 / video.frame_ticks;
}

class VideoDetection : public testing::TestWithParam<RealStream> {};

TEST_P(VideoDetection, AgreesWithFfprobe) {
    const RealStream& stream = GetParam();
    const std::string path = fixture(stream.name);
    const Bytes bytes = read_file(path);
    const auto probed = ffprobe_stream(path, "v:0");
    detected_video video;
    // The 400,000 is a frame duration, 25 frames a second, for formats whose headers state no
    // rate; the VC-3 bit rates in the table are multiplied by 25 for that reason.
    ASSERT_EQ(detect_video_stream(stream.type, bytes, 400'000, video), kOk);

    const video_details& details = video.details;
    EXPECT_EQ(details.width, std::stoul(probed.at("width")));
    EXPECT_EQ(details.height, std::stoul(probed.at("height")));
    // For the 4:2:2 profile ffprobe shows the escape code, 5, of the main level, 8.
    const int level = std::max(0, std::stoi(probed.at("level")));
    EXPECT_EQ(details.level, stream.profile_name == "4:2:2" && level == 5 ? 8 : level);
    EXPECT_EQ(stream.profile_name, probed.at("profile"));
    EXPECT_EQ(details.profile, stream.profile);
    if (const auto rate = stated_rate(stream.type, bytes, video)) {
        EXPECT_NEAR(*rate, rate_of(probed.at("r_frame_rate")), 1e-9);
    }
    EXPECT_EQ(details.scan_flags, stream.scan_flags);
    EXPECT_EQ(std::pair(details.aspect_x, details.aspect_y),
              std::pair(stream.aspect.width, stream.aspect.height));
    EXPECT_EQ(details.bit_rate, stream.bit_rate);

    // Neither its start alone nor other bytes are taken for the format.
    detected_video nothing;
    EXPECT_EQ(detect_video_stream(stream.type, first_bytes(bytes, 5), 0, nothing), kFailed);
    EXPECT_EQ(detect_video_stream(stream.type, Bytes(200'000, 0x47), 0, nothing), kFailed);
    // A failed detection must leave the details as they were, even after two attempts on the same
    // object.
    EXPECT_EQ(nothing.details.scan_flags, 0u);
}

const RealStream kStreams[] = {
    {"headers_baseline.264", STREAM_AVC, "Constrained Baseline", 66, kProgressive, {50, 29}},
    {"headers_interlaced_hrd.264", STREAM_AVC, "High", 100, SCAN_INTERLACED, {48, 35}, 640'000},
    {"headers_444.264", STREAM_AVC, "High 4:4:4 Predictive", 244, kProgressive, {49, 33}},
    {"headers_main.265", STREAM_HEVC, "Main", 1},
    {"headers_422_hrd.265", STREAM_HEVC, "Rext", 4},
    {"headers.m1v", STREAM_MPEG1_VIDEO, "unknown", 0, kProgressive, {4, 3}},
    {"headers_interlaced.m2v", STREAM_MPEG2_VIDEO, "Main", 4, kTopFirst, {16, 9}, 6'000'000},
    {"headers_422.m2v",
     STREAM_MPEG2_VIDEO,
     "4:2:2",
     7,
     kProgressive | SCAN_BOTTOM_FIELD_FIRST,
     {16, 9},
     104'857'200},
    {"headers_simple.m4v", STREAM_MPEG4_VIDEO, "Simple Profile", 0, kProgressive, {5, 3}},
    {"headers_interlaced.m4v", STREAM_MPEG4_VIDEO, "Advanced Simple Profile", 15, kTopFirst, {55, 36}},
    {"headers_qcif.263", STREAM_H263, "unknown", 2, kProgressive, {4, 3}},
    {"headers_custom.263", STREAM_H263, "unknown", 7, kProgressive, {4, 3}},
    {"headers_interlaced.dnxhd", STREAM_VC3, "DNXHD", 1242, kTopFirst, {1, 1}, 25 * 606'208},
    {"headers_scalable.dnxhd", STREAM_VC3, "DNXHR SQ", 1273, kProgressive, {1, 1}, 25 * 69'632},
    {"headers_colour.j2k", STREAM_J2K, "0", 0, kProgressive, {1, 1}},
    {"headers_grey.j2k", STREAM_J2K, "0", 0, kProgressive, {1, 1}},
    {"headers_625.dv", STREAM_DV, "unknown", 1, kBottomFirst, {16, 9}, 25 * 144'000},
    {"headers_525_50mbit.dv", STREAM_DV, "unknown", 3, kBottomFirst, {4, 3}, 30 * 240'000},
};
INSTANTIATE_TEST_SUITE_P(Streams, VideoDetection, testing::ValuesIn(kStreams));

video_details described(uint32_t type, const Bytes& bytes) {
    detected_video video;
    EXPECT_EQ(detect_video_stream(type, bytes, 0, video), kOk);
    return video.details;
}

TEST(VideoDescription, ProResAgreesWithFfprobe) {
    const std::string path = fixture("headers_interlaced_prores.mov");
    const auto probed = ffprobe_stream(path, "v:0");
    // ffprobe reads the container while the detector gets the bare frames from a second file, so
    // both fixtures have to hold the same video.
    const video_details details = described(STREAM_PRORES, read_file(fixture("headers_interlaced.prores")));
    EXPECT_EQ(details.width, std::stoul(probed.at("width")));
    EXPECT_EQ(details.height, std::stoul(probed.at("height")));
    EXPECT_EQ(details.scan_flags, uint32_t{SCAN_INTERLACED});
}

TEST(VideoDescription, SizeIsThatOfTheFrameAsShown) {
    // The stream codes fields of 64 lines, and the height reported is that of the two together.
    EXPECT_EQ(described(STREAM_HEVC, read_file(fixture("headers_fields.265"))).height, 2 * 64u);
    const video_details dv = described(STREAM_DV, read_file(fixture("headers_1080.dv")));
    EXPECT_EQ(std::tuple(dv.width, dv.height, dv.scan_flags), std::tuple(1920u, 1080u, kTopFirst));
    EXPECT_EQ(dv_data_rate(dv.profile), 100u);
}

TEST(VideoDescription, WhatIsLeftToTheContainerStaysZero) {
    // Detection succeeds here even on three arbitrary bytes, because described() expects kOk; the
    // unread size shows as zero.
    EXPECT_EQ(described(STREAM_MJPEG, {1, 2, 3}).width, 0u);
    EXPECT_EQ(described(STREAM_PRORES, {1, 2, 3}).width, 0u);
    // The same file gives 25 * 69,632 when a frame duration is passed; described() passes 0, and
    // no rate can be derived.
    EXPECT_EQ(described(STREAM_VC3, read_file(fixture("headers_scalable.dnxhd"))).bit_rate, 0u);
}

TEST(DisplayAspect, NarrowsTheLineOnlyToReachAUsualShape) {
    // The full line would give 720 * 12 to 576 * 11, which is 15:11 and no usual shape; 704 of its
    // samples give exactly 4:3. In the next case 720 samples give 20:11 and 704 give 16:9.
    EXPECT_EQ(display_aspect_ratio(720, 576, {12, 11}), kAspect4By3);
    EXPECT_EQ(display_aspect_ratio(720, 480, {40, 33}), kAspect16By9);
    EXPECT_EQ(display_aspect_ratio(1920, 1080, {1, 1}), kAspect16By9);
    // Equal terms mean square samples however large they are, so the result must match that of
    // 1:1.
    EXPECT_EQ(display_aspect_ratio(3840, 2160, {65535, 65535}), kAspect16By9);
    // A zero term makes the sample aspect unusable, and the empty ratio is returned instead of a
    // guess from the size.
    EXPECT_EQ(display_aspect_ratio(720, 576, {0, 11}), SPL::AspectRatio{});
}

}  // namespace
}  // namespace trovix::test
