// Frames of the codecs read whole, frame by frame, that cannot be read or decoded: the host gets them black
// and marked as substitutes, read in order and sought, never the picture before them as if it were theirs.
#include <gtest/gtest.h>

#include "tests/support/media.h"
#include "tests/video_access/importer_host.h"

namespace trovix::test {
namespace {

struct UnreadableCase {
    const char* fixture;
    uint32_t frames;
    uint32_t unreadable;  ///< The frame that cannot be had.
    const char* name;
    const char* pixel_format = "yuv420p";  ///< FFmpeg's, of the pictures that the decoder writes as I420.
    bool ffmpeg_decodes_it = false;        ///< FFmpeg has no limit of a frame's size.
};

/// An I420 picture black in every plane.
Picture black(const mpegInInfo& info) {
    const size_t luma = size_t{info.width} * info.height;
    const size_t chroma = size_t{(info.width + 1) / 2} * ((info.height + 1) / 2);
    Picture picture(luma, 16);
    picture.resize(luma + 2 * chroma, 128);
    return picture;
}

class UnreadableFrames : public testing::TestWithParam<UnreadableCase> {};

// FFmpeg leaves out the frame that it cannot decode (and the half frame at the end): its pictures are
// those of the other frames, in order. A frame too large for the library is one that FFmpeg decodes.
TEST_P(UnreadableFrames, AreBlackAndMarkedTheOthersFfmpegs) {
    const UnreadableCase& unreadable = GetParam();
    const std::string path = fixture(unreadable.fixture);
    ImporterHost host;
    mpegInInfo& info = host.info();
    info.use_external_frame = 1;
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.take_errors());
    ASSERT_EQ(info.frame_count, unreadable.frames);
    HostFrame frame;
    frame.attach(info);
    const std::vector<Bytes> others =
        ffmpeg_i420_pictures(path, info.width, info.height, unreadable.pixel_format);
    ASSERT_GE(others.size(), size_t{unreadable.unreadable});

    auto check = [&](uint32_t number, const char* how) {
        const bool lost = number == unreadable.unreadable;
        EXPECT_EQ(info.picture_substituted, lost ? 1u : 0u) << how << " frame " << number;
        const size_t other =
            number - (number > unreadable.unreadable && !unreadable.ffmpeg_decodes_it ? 1 : 0);
        if (lost) {
            EXPECT_TRUE(frame.picture() == black(info)) << how << " frame " << number;
        } else if (other < others.size()) {
            EXPECT_TRUE(frame.picture() == others[other]) << how << " frame " << number;
        }
    };
    uint32_t number = 0;
    for (uint32_t result = mpegInSeekFrame(&info, 0); result == 0; result = mpegInGetNextFrame(&info))
        check(number++, "read");
    EXPECT_EQ(number, unreadable.frames) << testing::PrintToString(host.take_errors());
    for (const uint32_t sought : {unreadable.unreadable, 1u, unreadable.unreadable, unreadable.frames - 1}) {
        ASSERT_EQ(mpegInSeekFrame(&info, sought), 0u) << testing::PrintToString(host.take_errors());
        check(sought, "sought");
    }
}

// Without the host's frame a Motion JPEG picture goes into the library's own buffers: a frame that cannot be
// read or decoded is published black and marked there too, not as the picture before it.
TEST(UnreadableMotionJpeg, IsBlackAndMarkedInTheLibrarysBuffers) {
    for (const char* name : {"va_mjpeg_damaged.mov", "va_mjpeg_oversized.mov"}) {
        ImporterHost host;
        mpegInInfo& info = host.info();
        ASSERT_TRUE(host.open(fixture(name))) << testing::PrintToString(host.take_errors());
        const std::vector<Bytes> pictures =
            ffmpeg_i420_pictures(fixture(name), info.width, info.height, "yuvj420p");
        ASSERT_GE(pictures.size(), size_t{4});
        for (const uint32_t frame : {3u, 4u, 3u, 4u}) {
            ASSERT_EQ(mpegInSeekFrame(&info, frame), 0u) << name << " frame " << frame;
            EXPECT_EQ(info.picture_substituted, frame == 4 ? 1u : 0u) << name << " frame " << frame;
            EXPECT_TRUE(copy_i420(info) == (frame == 4 ? black(info) : pictures[frame]))
                << name << " frame " << frame;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableFrames,
    testing::Values(UnreadableCase{"va_dv_truncated.dv", 5, 4, "Dv"},
                    UnreadableCase{"va_dv_damaged.mov", 5, 2, "DvInMov", "yuv420p", true},
                    UnreadableCase{"va_j2k_damaged.mov", 10, 4, "Jpeg2000"},
                    UnreadableCase{"va_mjpeg_damaged.mov", 10, 4, "MotionJpeg", "yuvj420p"},
                    UnreadableCase{"va_mjpeg_oversized.mov", 10, 4, "MotionJpegOversized", "yuvj420p", true}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace trovix::test
