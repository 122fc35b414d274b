// AVC and HEVC video through the importer and the real decoder modules, in transport and elementary streams:
// every frame read in order and sought in any order, against FFmpeg's pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/support/media.h"
#include "tests/video_access/importer_host.h"

namespace trovix::test {
namespace {

/// An importer whose pictures go into a frame of the host's, as these codecs require.
class ExternalFrameHost {
public:
    /// In scan mode a transport stream must be read without an index; an elementary stream of these codecs
    /// has no times to find its frames by, and is indexed.
    ExternalFrameHost(bool scan_mode, const std::string& path) : host_(FOURCC_I420, scan_mode) {
        host_.info().use_external_frame = 1;
        if (path.ends_with(".ts")) host_.info().index_mode_policy = MPEGIN_INDEX_NEVER;
    }

    mpegInInfo& info() { return host_.info(); }
    ImporterHost& host() { return host_; }

    bool open(const std::string& path) {
        if (!host_.open(path)) return false;
        const uint32_t width = info().width;
        const uint32_t height = info().height;
        chroma_width_ = (width + 1) / 2;
        chroma_rows_ = (height + 1) / 2;
        picture_.assign(size_t{width} * height + 2 * size_t{chroma_width_} * chroma_rows_, 0);
        frame_ = frame_desc{};
        frame_.width = width;
        frame_.height = height;
        frame_.fourcc = FOURCC_I420;
        frame_.planes[0] = picture_.data();
        frame_.planes[1] = frame_.planes[0] + size_t{width} * height;
        frame_.planes[2] = frame_.planes[1] + size_t{chroma_width_} * chroma_rows_;
        frame_.strides[0] = static_cast<int32_t>(width);
        frame_.strides[1] = frame_.strides[2] = static_cast<int32_t>(chroma_width_);
        info().external_frame_desc = &frame_;
        return true;
    }

    const Picture& picture() const { return picture_; }

    std::vector<Picture> read_all() {
        std::vector<Picture> pictures;
        for (uint32_t result = mpegInSeekFrame(&info(), 0); result == 0; result = mpegInGetNextFrame(&info()))
            pictures.push_back(picture_);
        return pictures;
    }

private:
    ImporterHost host_;
    Picture picture_;
    frame_desc frame_{};
    uint32_t chroma_width_ = 0;
    uint32_t chroma_rows_ = 0;
};

uint32_t ffprobe_frame_count(const std::string& path) {
    const Bytes text = output_of(
        "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
        "stream=nb_read_frames -of csv=p=0 '" +
        path + "'");
    return static_cast<uint32_t>(std::stoul(std::string(text.begin(), text.end())));
}

class NalVideoFrames : public testing::TestWithParam<ModeCase> {};

TEST_P(NalVideoFrames, AreFfmpegsPicturesInOrder) {
    const std::string path = fixture(GetParam().fixture);
    ExternalFrameHost host(GetParam().scan_mode, path);
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.host().take_errors());
    EXPECT_EQ(host.info().frame_count, ffprobe_frame_count(path));
    // The picture that the stream shows, cropped at each side that it names.
    const auto stream = ffprobe_stream(path, "v:0");
    EXPECT_EQ(host.info().width, std::stoul(stream.at("width")));
    EXPECT_EQ(host.info().height, std::stoul(stream.at("height")));
    const std::vector<Picture> expected = ffmpeg_i420_pictures(path, host.info().width, host.info().height);
    const std::vector<Picture> pictures = host.read_all();
    ASSERT_EQ(pictures.size(), expected.size()) << testing::PrintToString(host.host().take_errors());
    std::vector<size_t> wrong;
    for (size_t frame = 0; frame < pictures.size(); ++frame) {
        if (pictures[frame] != expected[frame]) wrong.push_back(frame);
    }
    EXPECT_EQ(wrong, std::vector<size_t>{});
    EXPECT_EQ(mpegInGetNextFrame(&host.info()), 2u) << "past the last frame";
}

TEST_P(NalVideoFrames, SoughtInShuffledOrderAreThoseReadInOrder) {
    const std::string path = fixture(GetParam().fixture);
    ExternalFrameHost host(GetParam().scan_mode, path);
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.host().take_errors());
    const std::vector<Picture> expected = ffmpeg_i420_pictures(path, host.info().width, host.info().height);
    ASSERT_EQ(expected.size(), host.info().frame_count);
    std::vector<int> order(expected.size());
    for (size_t frame = 0; frame < order.size(); ++frame) order[frame] = static_cast<int>(frame);
    std::shuffle(order.begin(), order.end(), std::mt19937(2024));
    std::vector<std::string> wrong;
    for (const int frame : order) {
        if (mpegInSeekFrame(&host.info(), uint32_t(frame)) != 0) {
            wrong.push_back(std::to_string(frame) + " failed");
        } else if (host.picture() != expected[size_t(frame)]) {
            wrong.push_back(std::to_string(frame));
        }
    }
    EXPECT_EQ(wrong, std::vector<std::string>{}) << testing::PrintToString(host.host().take_errors());
}

const ModeCase kCases[] = {
    {"avc_open_gop.ts", true},  {"avc_open_gop.ts", false},      {"avc_open_gop.264", true},
    {"avc_long_gop.ts", true},  {"avc_long_gop.264", false},     {"avc_1080p.ts", true},
    {"avc_1080p.264", false},   {"avc_crop_left_top.ts", false}, {"avc_crop_left_top.264", true},
    {"avc_mbaff.ts", true},     {"avc_mbaff.264", false},        {"avc_no_b.ts", true},
    {"hevc_open_gop.ts", true}, {"hevc_open_gop.ts", false},     {"hevc_open_gop.265", true},
    {"hevc_radl.ts", false},    {"hevc_350x286.265", true},
};
INSTANTIATE_TEST_SUITE_P(AvcHevc, NalVideoFrames, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ModeCase>& param) {
                             return case_name(param.param);
                         });

}  // namespace
}  // namespace trovix::test

namespace trovix::test {
namespace {

class CutAvc : public testing::TestWithParam<ModeCase> {};
class DamagedVideo : public testing::TestWithParam<ModeCase> {};

// A cut stream gives the pictures that are there, as FFmpeg decodes them, and ends.
TEST_P(CutAvc, GivesThePicturesThatAreThere) {
    const std::string path = fixture(GetParam().fixture);
    ExternalFrameHost host(GetParam().scan_mode, "");
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.host().take_errors());
    const std::vector<Picture> expected = ffmpeg_i420_pictures(path, host.info().width, host.info().height);
    ASSERT_GT(expected.size(), 10u);
    const std::vector<Picture> pictures = host.read_all();
    ASSERT_GE(pictures.size() + 2, expected.size());
    // The last picture or two may be the cut one, which each decoder conceals in its own way.
    for (size_t frame = 0; frame + 2 < expected.size(); ++frame)
        EXPECT_EQ(pictures[frame], expected[frame]) << frame;
}

// Whatever the damage, each frame either comes or fails with a text, in order and sought, and nothing hangs.
TEST_P(DamagedVideo, GivesEachFrameOrAnError) {
    const std::string path = fixture(GetParam().fixture);
    ExternalFrameHost host(GetParam().scan_mode, "");
    if (!host.open(path)) {
        EXPECT_NE(host.host().take_errors(), std::vector<std::string>{});
        return;
    }
    const uint32_t count = host.info().frame_count;
    ASSERT_GT(count, 0u);
    uint32_t result = mpegInSeekFrame(&host.info(), 0);
    uint32_t steps = 0;
    for (; result != 2 && steps <= count; ++steps) {
        if (result == 1) {
            EXPECT_NE(host.host().take_errors(), std::vector<std::string>{}) << steps;
        }
        result = mpegInGetNextFrame(&host.info());
    }
    EXPECT_LE(steps, count) << "steps past the frame count";
    std::vector<int> order(count);
    for (uint32_t frame = 0; frame < count; ++frame) order[frame] = static_cast<int>(frame);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (const int frame : order) {
        const uint32_t sought = mpegInSeekFrame(&host.info(), uint32_t(frame));
        EXPECT_TRUE(sought == 0 || sought == 1) << frame;
        if (sought == 1) {
            EXPECT_NE(host.host().take_errors(), std::vector<std::string>{}) << frame;
        }
    }
}

const ModeCase kCut[] = {
    {"va_avc_truncated.ts", true},
    {"va_avc_truncated.ts", false},
    {"va_avc_truncated.264", true},
};
INSTANTIATE_TEST_SUITE_P(Avc, CutAvc, testing::ValuesIn(kCut),
                         [](const testing::TestParamInfo<ModeCase>& param) {
                             return case_name(param.param);
                         });

const ModeCase kDamaged[] = {
    {"va_avc_truncated.ts", true}, {"va_avc_truncated.264", false}, {"va_avc_damaged.ts", true},
    {"va_avc_damaged.ts", false},  {"va_avc_damaged.264", false},   {"va_avc_damaged.264", true},
    {"va_hevc_damaged.ts", true},  {"va_hevc_damaged.ts", false},   {"va_hevc_damaged.265", false},
};
INSTANTIATE_TEST_SUITE_P(AvcHevc, DamagedVideo, testing::ValuesIn(kDamaged),
                         [](const testing::TestParamInfo<ModeCase>& param) {
                             return case_name(param.param);
                         });

}  // namespace
}  // namespace trovix::test
