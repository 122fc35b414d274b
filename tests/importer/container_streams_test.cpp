// The streams of MP4/MOV, AVI and Matroska files as the importer lists them.
#include <gtest/gtest.h>

#include "tests/importer/counting_host.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

// One file in which one stream has a codec that the importer does not take. The warning is matched
// as a part of the joined warnings, so other text may surround it, and the two flags tell which
// stream must survive.
struct UnlistedCase {
    const char* fixture;
    const char* warning;
    bool video_present;
    bool audio_present;
};

class UnlistedCodec : public testing::TestWithParam<UnlistedCase> {};

TEST_P(UnlistedCodec, IsToldAndTheOtherStreamIsRead) {
    const UnlistedCase& param = GetParam();
    CountingHost host;
    mpegInInfo& info = host.instance();
    info.use_external_frame = 1;
    // The open must succeed although a codec is refused: the refusal is a warning, not an error.
    ASSERT_EQ(mpegInOpen(&info, fixture(param.fixture).c_str()), 0) << host.take_messages();
    EXPECT_NE(joined(host.warnings).find(param.warning), std::string::npos) << joined(host.warnings);
    EXPECT_EQ(info.video_present != 0, param.video_present);
    EXPECT_EQ(info.audio_present != 0, param.audio_present);
    if (param.audio_present) {
        std::vector<uint8_t> samples(size_t{1000} * info.bytes_per_sample_frame);
        // Starts at sample 500 rather than 0, so the remaining audio must be open to seeks and not
        // just listed.
        EXPECT_EQ(mpegInSeekSample64(&info, samples.data(), 500, 1000), 1000) << host.take_messages();
    }
    if (param.video_present) {
        EXPECT_EQ(info.frame_count, 25u);
    }
}

// The cases mirror each other: the first loses its video and reads audio, the second loses its
// audio and counts frames. They are named by index because googletest does not accept the dot of a
// file name in a test name.
INSTANTIATE_TEST_SUITE_P(
    Files, UnlistedCodec,
    testing::Values(UnlistedCase{"cf_ffv1_ac3.mkv", "Unsupported codec ffv1", false, true},
                    UnlistedCase{"cf_mpeg4_flac.mkv", "Unsupported codec flac", true, false}),
    [](const auto& param) { return std::to_string(param.index); });

// Twenty video tracks: the first sixteen are listed, the rest left out, and the audio is still found.
TEST(ContainerStreams, TracksBeyondTheTablesAreLeftOut) {
    CountingHost host;
    mpegInInfo& info = host.instance();
    info.use_external_frame = 1;
    info.video_stream = 16;
    ASSERT_EQ(mpegInOpen(&info, fixture("cf_many_tracks.mkv").c_str()), 0) << host.take_messages();
    EXPECT_EQ(info.video_stream_count, 16u);
    EXPECT_EQ(info.ac3_stream_count, 1u);
    // Index 15 is the last listed entry. Its pid of 15 shows that a later track has not taken its
    // place.
    EXPECT_EQ(info.video_streams[15].pid, 15u);
    EXPECT_TRUE(info.video_present);
    EXPECT_TRUE(info.audio_present);
}

}  // namespace
}  // namespace trovix::test
