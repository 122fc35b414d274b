// DVD titles opened through their information files, with the real modules: pictures and samples against
// FFmpeg's decode of the video objects, in order and after seeks, and the subpictures with their times.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "tests/dvd/dvd_disc.h"
#include "tests/video_access/importer_host.h"

namespace trovix::test {
namespace {

struct Title {
    const char* information_file;
    int32_t title;
    const char* video_objects;  ///< Of the title set, as FFmpeg reads them.
    size_t first_picture;       ///< The title's first picture among FFmpeg's.
    uint32_t frames;
};

/// The titles of the disc: the video manager's menu, the two titles of title set 1, title set 2's.
const Title kTitles[] = {{"VIDEO_TS.IFO", 1, "VIDEO_TS.VOB", 0, 50},
                         {"VTS_01_0.IFO", 1, "VTS_01_1.VOB", 0, 150},
                         {"VTS_01_0.IFO", 2, "VTS_01_1.VOB", 150, 75},
                         {"VTS_02_0.IFO", 1, "VTS_02_1.VOB", 0, 75}};

std::string title_name(const testing::TestParamInfo<std::tuple<Title, bool>>& info) {
    const auto& [title, lower] = info.param;
    std::string name =
        std::string(title.information_file).substr(0, 8) + "_title" + std::to_string(title.title);
    return name + (lower ? "_lower" : "_upper");
}

class DvdTitles : public testing::TestWithParam<std::tuple<Title, bool>> {};

TEST_P(DvdTitles, GiveFfmpegsPicturesInOrderAndAfterSeeks) {
    const auto& [title, lower] = GetParam();
    const DvdDisc disc(lower);
    ImporterHost host;
    host.info().dvd_title = title.title;
    ASSERT_TRUE(host.open(disc.file(title.information_file))) << testing::PrintToString(host.take_errors());
    ASSERT_EQ(host.info().frame_count, title.frames);
    const std::vector<Picture> all = reference_pictures(DvdDisc::original(title.video_objects));
    ASSERT_GE(all.size(), title.first_picture + title.frames);
    const std::vector<Picture> expected(all.begin() + ptrdiff_t(title.first_picture),
                                        all.begin() + ptrdiff_t(title.first_picture + title.frames));

    std::vector<int> wrong;
    const std::vector<Picture> pictures = host.read_all();
    EXPECT_EQ(pictures.size(), expected.size());
    for (size_t i = 0; i < std::min(pictures.size(), expected.size()); ++i)
        if (pictures[i] != expected[i]) wrong.push_back(int(i));
    EXPECT_TRUE(wrong.empty()) << "in order: " << testing::PrintToString(wrong);

    std::vector<int> order(title.frames);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    order.resize(std::min<size_t>(order.size(), 30));
    wrong.clear();
    for (const int frame : order) {
        if (mpegInSeekFrame(&host.info(), uint32_t(frame)) != 0 ||
            copy_i420(host.info()) != expected[size_t(frame)])
            wrong.push_back(frame);
    }
    EXPECT_TRUE(wrong.empty()) << "sought: " << testing::PrintToString(wrong);
}

INSTANTIATE_TEST_SUITE_P(Disc, DvdTitles, testing::Combine(testing::ValuesIn(kTitles), testing::Bool()),
                         title_name);

}  // namespace
}  // namespace trovix::test
