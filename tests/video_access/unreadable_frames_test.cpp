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
// those of the other frames, in order.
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
    const std::vector<Bytes> others = ffmpeg_i420_pictures(path, info.width, info.height);
    ASSERT_GE(others.size(), size_t{unreadable.unreadable});

    auto check = [&](uint32_t number, const char* how) {
        const bool lost = number == unreadable.unreadable;
        EXPECT_EQ(info.picture_substituted, lost ? 1u : 0u) << how << " frame " << number;
        const size_t other = number - (number > unreadable.unreadable ? 1 : 0);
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

INSTANTIATE_TEST_SUITE_P(Files, UnreadableFrames,
                         testing::Values(UnreadableCase{"va_dv_truncated.dv", 5, 4},
                                         UnreadableCase{"va_j2k_damaged.mov", 10, 4}),
                         [](const auto& param) {
                             return std::string(param.param.fixture).substr(3, 3) == "dv_" ? "Dv"
                                                                                           : "Jpeg2000";
                         });

}  // namespace
}  // namespace trovix::test
