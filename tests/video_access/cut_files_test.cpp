// Transport streams cut out of longer ones, and captures that lost packets: where the pictures' times have a
// gap, scan and SR mode show the picture before it, so that frame N is the picture of its time whether it is
// read in order or sought.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/support/media.h"
#include "tests/video_access/importer_host.h"

namespace trovix::test {
namespace {

struct CutCase {
    const char* fixture;
    bool sr_mode;
    bool avc;
    /// How many frames show the picture before a gap in the times; 0 for a cut without gaps.
    int gap_frames;
};

std::string cut_case_name(const testing::TestParamInfo<CutCase>& param) {
    std::string name = param.param.fixture;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name + (param.param.sr_mode ? "_sr" : "_scan");
}

/// One delivered frame: its picture, and whether it stands in for another.
struct Frame {
    Picture picture;
    bool substituted = false;
    bool operator==(const Frame&) const = default;
};

/// An instance in scan or SR mode. Scan mode gives AVC pictures into a frame of the host's, as it must.
class CutFileHost {
public:
    explicit CutFileHost(const CutCase& cut) : cut_(cut) {
        host_.info().use_all_frames = cut.sr_mode ? 1 : 0;
        host_.info().index_mode_policy = MPEGIN_INDEX_NEVER;
        if (host_frame()) host_.info().use_external_frame = 1;
    }

    bool open(const std::string& path) {
        if (!host_.open(path)) return false;
        if (host_frame()) frame_.attach(host_.info());
        return true;
    }

    mpegInInfo& info() { return host_.info(); }
    ImporterHost& host() { return host_; }

    Frame delivered() {
        return Frame{.picture = host_frame() ? frame_.picture() : copy_i420(info()),
                     .substituted = info().picture_substituted != 0};
    }

    std::vector<Frame> read_all() {
        std::vector<Frame> frames;
        for (uint32_t result = mpegInSeekFrame(&info(), 0); result == 0; result = mpegInGetNextFrame(&info()))
            frames.push_back(delivered());
        return frames;
    }

private:
    bool host_frame() const { return cut_.avc && !cut_.sr_mode; }

    CutCase cut_;
    ImporterHost host_;
    HostFrame frame_;
};

/// FFmpeg's pictures on a grid of the frame rate, each frame the last picture shown at or before its time.
std::vector<Picture> ffmpeg_frames(const std::string& path, const mpegInInfo& info) {
    const Bytes bytes = ffmpeg_output(path, "-map 0:v -vf fps=" + std::to_string(int(info.frame_rate + 0.5)) +
                                                " -f rawvideo -pix_fmt yuv420p");
    const size_t size = size_t{info.width} * info.height * 3 / 2;
    std::vector<Picture> pictures;
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        pictures.emplace_back(bytes.begin() + int64_t(at), bytes.begin() + int64_t(at + size));
    return pictures;
}

class CutFiles : public testing::TestWithParam<CutCase> {};

// In order the frames are FFmpeg's on the frame grid, after the substitutes in front of the first picture
// that decodes; each frame in a gap is flagged; every frame sought in shuffled order is the one read in
// order.
TEST_P(CutFiles, FramesFollowThePicturesTimesInOrderAndSought) {
    const CutCase& cut = GetParam();
    const std::string path = fixture(cut.fixture);
    CutFileHost host(cut);
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.host().take_errors());
    const std::vector<Frame> read = host.read_all();
    ASSERT_EQ(read.size(), host.info().frame_count) << testing::PrintToString(host.host().take_errors());

    const std::vector<Picture> expected = ffmpeg_frames(path, host.info());
    ASSERT_GE(read.size(), expected.size());
    const size_t leading = read.size() - expected.size();
    for (size_t frame = 0; frame < leading; ++frame) EXPECT_TRUE(read[frame].substituted) << frame;
    std::vector<size_t> wrong;
    int repeats = 0;
    for (size_t frame = leading; frame < read.size(); ++frame) {
        if (read[frame].picture != expected[frame - leading]) wrong.push_back(frame);
        repeats += read[frame].substituted;
    }
    EXPECT_EQ(wrong, std::vector<size_t>{}) << leading << " leading frames";
    EXPECT_EQ(repeats, cut.gap_frames);

    std::vector<size_t> order(read.size());
    for (size_t frame = 0; frame < order.size(); ++frame) order[frame] = frame;
    std::shuffle(order.begin(), order.end(), std::mt19937(23));
    std::vector<size_t> wrong_sought;
    for (const size_t frame : order) {
        if (mpegInSeekFrame(&host.info(), uint32_t(frame)) != 0 || !(host.delivered() == read[frame]))
            wrong_sought.push_back(frame);
    }
    EXPECT_EQ(wrong_sought, std::vector<size_t>{}) << testing::PrintToString(host.host().take_errors());
}

INSTANTIATE_TEST_SUITE_P(
    Captures, CutFiles,
    testing::Values(CutCase{"cut_mpeg2.ts", false, false, 0}, CutCase{"cut_mpeg2.ts", true, false, 0},
                    CutCase{"cut_avc.ts", false, true, 0}, CutCase{"cut_avc.ts", true, true, 0},
                    CutCase{"dropped_mpeg2.ts", false, false, 4}, CutCase{"dropped_mpeg2.ts", true, false, 4},
                    CutCase{"dropped_avc.ts", false, true, 3}, CutCase{"dropped_avc.ts", true, true, 3}),
    cut_case_name);

}  // namespace
}  // namespace trovix::test
