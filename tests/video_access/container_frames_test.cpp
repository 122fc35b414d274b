// The frames of MP4/MOV, AVI and Matroska files through the importer, against FFmpeg's pictures: read in
// order, sought by number and by time in shuffled order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/support/media.h"
#include "tests/video_access/importer_host.h"

namespace trovix::test {
namespace {

/// The host's own I420 frame, which the decoders of these codecs write into.
class HostFrame {
public:
    void attach(mpegInInfo& info) {
        width_ = info.width;
        height_ = info.height;
        const uint32_t chroma = ((width_ + 1) / 2) * ((height_ + 1) / 2);
        memory_.assign(size_t{width_} * height_ + 2 * size_t{chroma}, 0);
        frame_ = frame_desc{.width = width_, .height = height_, .fourcc = FOURCC_I420};
        frame_.planes[0] = memory_.data();
        frame_.planes[1] = memory_.data() + size_t{width_} * height_;
        frame_.planes[2] = frame_.planes[1] + chroma;
        frame_.strides[0] = static_cast<int32_t>(width_);
        frame_.strides[1] = frame_.strides[2] = static_cast<int32_t>((width_ + 1) / 2);
        info.external_frame_desc = &frame_;
    }
    const Picture& picture() const { return memory_; }

private:
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    Picture memory_;
    frame_desc frame_{};
};

/// Opens with the host's frame; false with the reason in the errors.
bool open_with_frame(ImporterHost& host, HostFrame& frame, const std::string& path) {
    host.info().use_external_frame = 1;
    if (!host.open(path)) return false;
    frame.attach(host.info());
    return true;
}

std::vector<Picture> reference_pictures(const std::string& path, uint32_t width, uint32_t height) {
    const Bytes bytes = ffmpeg_output(path, "-map 0:v -fps_mode passthrough -f rawvideo -pix_fmt yuv420p");
    const size_t size = size_t{width} * height + 2 * size_t{(width + 1) / 2} * ((height + 1) / 2);
    std::vector<Picture> pictures;
    for (size_t offset = 0; offset + size <= bytes.size(); offset += size) {
        pictures.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(offset),
                              bytes.begin() + static_cast<ptrdiff_t>(offset + size));
    }
    return pictures;
}

std::vector<Picture> read_all(ImporterHost& host, const HostFrame& frame) {
    std::vector<Picture> pictures;
    for (uint32_t result = mpegInSeekFrame(&host.info(), 0); result == 0;
         result = mpegInGetNextFrame(&host.info())) {
        pictures.push_back(frame.picture());
    }
    return pictures;
}

template <class Deliver>
std::vector<int> wrong_frames(const std::vector<Picture>& expected, const std::vector<int>& order,
                              const HostFrame& frame, Deliver deliver) {
    std::vector<int> wrong;
    for (const int number : order) {
        if (deliver(number) != 0 || frame.picture() != expected[size_t(number)]) wrong.push_back(number);
    }
    return wrong;
}

class ContainerFrames : public testing::TestWithParam<const char*> {};

TEST_P(ContainerFrames, AreFfmpegsInOrderAndWhenSought) {
    const std::string path = fixture(GetParam());
    ImporterHost host;
    HostFrame frame;
    ASSERT_TRUE(open_with_frame(host, frame, path)) << testing::PrintToString(host.take_errors());
    const std::vector<Picture> expected = reference_pictures(path, host.info().width, host.info().height);
    ASSERT_EQ(host.info().frame_count, expected.size());

    const std::vector<Picture> pictures = read_all(host, frame);
    ASSERT_EQ(pictures.size(), expected.size()) << testing::PrintToString(host.take_errors());
    std::vector<int> wrong;
    for (size_t number = 0; number < pictures.size(); ++number) {
        if (pictures[number] != expected[number]) wrong.push_back(int(number));
    }
    EXPECT_EQ(wrong, std::vector<int>{});

    std::vector<int> order(expected.size());
    for (size_t number = 0; number < order.size(); ++number) order[number] = int(number);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    EXPECT_EQ(wrong_frames(expected, order, frame,
                           [&](int number) { return mpegInSeekFrame(&host.info(), uint32_t(number)); }),
              std::vector<int>{})
        << testing::PrintToString(host.take_errors());

    const double frame_ticks = 27'000'000.0 / host.info().delivered_frame_rate;
    const int64_t start = host.info().video_start_time;
    std::shuffle(order.begin(), order.end(), std::mt19937(8));
    EXPECT_EQ(wrong_frames(expected, order, frame,
                           [&](int number) {
                               const auto time = start + static_cast<int64_t>((number + 0.4) * frame_ticks);
                               return mpegInSeekVideoTime(&host.info(), time);
                           }),
              std::vector<int>{})
        << testing::PrintToString(host.take_errors());
}

INSTANTIATE_TEST_SUITE_P(Containers, ContainerFrames,
                         testing::Values("cf_mpeg4_aac.mp4", "cf_mpeg4_aac_faststart.mp4", "cf_mpeg4_mp3.avi",
                                         "cf_mpeg4_ac3.mkv"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

}  // namespace
}  // namespace trovix::test
