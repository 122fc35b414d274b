// A host that steps backwards, frame by frame, from the end (mpegInSeekFrame of N-1, N-2, ...): every picture
// is the one that reading in order gives, while the decoded pictures are kept for the steps after, also once
// the store is full and is filled again further back, and after the host's frame changes its format.
#include <trovix/module/video_decoder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

#include "tests/support/media.h"
#include "tests/video_access/importer_host.h"

namespace trovix::test {
namespace {

/// An instance whose pictures go into a frame of the host's (I420 or YV12), or into the library's buffers.
class SteppingHost {
public:
    SteppingHost(const ModeCase& mode_case, bool host_frame) : host_(FOURCC_I420, mode_case.scan_mode) {
        host_frame_ = host_frame;
        host_.info().use_external_frame = host_frame ? 1 : 0;
        host_.info().index_mode_policy = MPEGIN_INDEX_NEVER;
    }

    mpegInInfo& info() { return host_.info(); }
    std::vector<std::string> errors() { return host_.take_errors(); }

    bool open(const std::string& path) {
        if (!host_.open(path)) return false;
        if (host_frame_) describe(FOURCC_I420);
        return true;
    }

    /// The host's frame from now on holds this FourCC: I420, or YV12 with the chroma planes the other way.
    void describe(uint32_t fourcc) {
        const uint32_t width = info().width;
        const uint32_t height = info().height;
        const size_t luma = size_t{width} * height;
        const size_t chroma = size_t{(width + 1) / 2} * ((height + 1) / 2);
        memory_.assign(luma + 2 * chroma, 0);
        frame_ = frame_desc{.width = width, .height = height, .fourcc = fourcc};
        frame_.planes[0] = memory_.data();
        frame_.planes[1] = memory_.data() + luma;
        frame_.planes[2] = memory_.data() + luma + chroma;
        frame_.strides[0] = static_cast<int32_t>(width);
        frame_.strides[1] = frame_.strides[2] = static_cast<int32_t>((width + 1) / 2);
        info().external_frame_desc = &frame_;
    }

    /// The delivered picture as I420: its planes in that order, rows without padding.
    Picture picture() {
        if (!host_frame_) return copy_i420(host_.info());
        if (frame_.fourcc == FOURCC_I420) return memory_;
        const size_t luma = size_t{frame_.width} * frame_.height;
        const size_t chroma = (memory_.size() - luma) / 2;
        Picture swapped(memory_.begin(), memory_.begin() + int64_t(luma));
        swapped.insert(swapped.end(), memory_.begin() + int64_t(luma + chroma), memory_.end());
        swapped.insert(swapped.end(), memory_.begin() + int64_t(luma),
                       memory_.begin() + int64_t(luma + chroma));
        return swapped;
    }

    std::vector<Picture> read_all() {
        std::vector<Picture> pictures;
        for (uint32_t result = mpegInSeekFrame(&info(), 0); result == 0; result = mpegInGetNextFrame(&info()))
            pictures.push_back(picture());
        return pictures;
    }

    /// The sizes of the blocks that the host's allocation callback hands out from now on.
    void log_allocations() { host_.log_allocations(); }
    std::vector<uint64_t> allocations() const { return host_.allocations(); }

    /// The pictures that the decoder has decoded since it was made.
    uint64_t decoded() {
        bufstream* decoder = mpegInGetVideoDecoderInstance(&info());
        uint64_t count = 0;
        if (!decoder || decoder->auxinfo(decoder, 0, VIDEO_GET_DECODED_COUNT, &count, sizeof count) != 0)
            ADD_FAILURE() << "the decoder does not count its pictures";
        return count;
    }

private:
    ImporterHost host_;
    bool host_frame_ = false;
    Picture memory_;
    frame_desc frame_{};
};

struct StepCase {
    ModeCase mode;
    bool host_frame;
};

std::string name_of(const StepCase& step_case) {
    return case_name(step_case.mode) + (step_case.host_frame ? "_host_frame" : "_library_buffers");
}

std::string step_case_name(const testing::TestParamInfo<StepCase>& info) { return name_of(info.param); }

void PrintTo(const StepCase& step_case, std::ostream* out) { *out << name_of(step_case); }

class StepsBack : public testing::TestWithParam<StepCase> {
protected:
    /// The pictures of every frame, read in order by an instance of its own.
    std::vector<Picture> in_order(const std::string& path) {
        SteppingHost reader(GetParam().mode, GetParam().host_frame);
        EXPECT_TRUE(reader.open(path)) << testing::PrintToString(reader.errors());
        return reader.read_all();
    }
};

TEST_P(StepsBack, FromTheEndGiveThePicturesOfReadingInOrder) {
    const std::string path = fixture(GetParam().mode.fixture);
    const std::vector<Picture> expected = in_order(path);
    SteppingHost host(GetParam().mode, GetParam().host_frame);
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.errors());
    const auto frames = static_cast<int32_t>(host.info().frame_count);
    ASSERT_EQ(size_t(frames), expected.size());
    // The small pictures of these files fill the store's 64 pictures, so that the walk fills it more than
    // once.
    ASSERT_GT(frames, 64);
    const uint64_t before = host.decoded();
    for (int32_t frame = frames - 1; frame >= 0; --frame) {
        ASSERT_EQ(mpegInSeekFrame(&host.info(), uint32_t(frame)), 0u)
            << frame << testing::PrintToString(host.errors());
        ASSERT_EQ(host.info().current_frame, frame);
        EXPECT_TRUE(host.picture() == expected[size_t(frame)]) << "frame " << frame;
        EXPECT_EQ(host.info().picture_substituted, 0u) << frame;
    }
    // Each group is decoded once for its own frames, and once more where a window of the store begins in it;
    // seeking afresh for every frame decodes the pictures from the key picture on each time.
    EXPECT_LE(host.decoded() - before, uint64_t(2 * frames));

    // Reading on from a frame that came out of the store decodes from there.
    ASSERT_EQ(mpegInSeekFrame(&host.info(), 5), 0u);
    for (int32_t frame = 6; frame < 20; ++frame) {
        ASSERT_EQ(mpegInGetNextFrame(&host.info()), 0u) << frame;
        EXPECT_TRUE(host.picture() == expected[size_t(frame)]) << "frame " << frame;
    }
}

// A step back close to the start of the file keeps the few pictures from there on, and takes the memory of
// those, not of all that the store may hold (64 of these small pictures).
TEST_P(StepsBack, CloseToTheStartTakeTheMemoryOfTheirWindowOnly) {
    const std::string path = fixture(GetParam().mode.fixture);
    const std::vector<Picture> expected = in_order(path);
    ASSERT_GT(expected.size(), 4u);
    SteppingHost host(GetParam().mode, GetParam().host_frame);
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.errors());
    ASSERT_EQ(mpegInSeekFrame(&host.info(), 0), 0u);
    for (int32_t frame = 1; frame <= 3; ++frame) ASSERT_EQ(mpegInGetNextFrame(&host.info()), 0u) << frame;
    host.log_allocations();
    ASSERT_EQ(mpegInSeekFrame(&host.info(), 2), 0u) << testing::PrintToString(host.errors());
    EXPECT_TRUE(host.picture() == expected[2]);
    ASSERT_EQ(mpegInSeekFrame(&host.info(), 1), 0u) << testing::PrintToString(host.errors());
    EXPECT_TRUE(host.picture() == expected[1]);
    const std::vector<uint64_t> sizes = host.allocations();
    const uint64_t largest = sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
    // The window holds the frames 0 to 2.
    EXPECT_LE(largest, 3 * expected[0].size()) << testing::PrintToString(sizes);
}

/// Steps back through groups of 1080p pictures, larger than a small store holds: each picture is the one
/// that reading in order gives (compared by checksum, as the pictures of the whole clip would take 300 MB),
/// and the decoder decodes at most twice as many pictures as reading the clip in order does.
class StepsBackThroughLargePictures : public StepsBack {};

TEST_P(StepsBackThroughLargePictures, DecodeNoPictureMoreThanTwiceAGroup) {
    const std::string path = fixture(GetParam().mode.fixture);
    const auto checksum = [](const Picture& picture) {
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(picture.data()), picture.size()));
    };
    std::vector<size_t> expected;
    uint64_t in_order = 0;
    {
        SteppingHost reader(GetParam().mode, GetParam().host_frame);
        ASSERT_TRUE(reader.open(path)) << testing::PrintToString(reader.errors());
        const uint64_t before = reader.decoded();
        for (uint32_t result = mpegInSeekFrame(&reader.info(), 0); result == 0;
             result = mpegInGetNextFrame(&reader.info()))
            expected.push_back(checksum(reader.picture()));
        in_order = reader.decoded() - before;
    }
    SteppingHost host(GetParam().mode, GetParam().host_frame);
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.errors());
    ASSERT_EQ(host.info().width, 1920u);
    const auto frames = static_cast<int32_t>(host.info().frame_count);
    ASSERT_EQ(size_t(frames), expected.size());
    ASSERT_EQ(frames, 100);
    const uint64_t before = host.decoded();
    for (int32_t frame = frames - 1; frame >= 0; --frame) {
        ASSERT_EQ(mpegInSeekFrame(&host.info(), uint32_t(frame)), 0u)
            << frame << testing::PrintToString(host.errors());
        EXPECT_EQ(checksum(host.picture()), expected[size_t(frame)]) << "frame " << frame;
    }
    const uint64_t stepping = host.decoded() - before;
    EXPECT_GE(in_order, uint64_t(frames));
    EXPECT_LE(stepping, 2 * in_order) << "read in order: " << in_order;
}

/// The library's buffers keep the format of the open; the host's frame may change it between two requests.
class StepsBackIntoTheHostsFrame : public StepsBack {};

TEST_P(StepsBackIntoTheHostsFrame, AfterItsFormatChangesGiveThePicturesOfTheNewFormat) {
    const std::string path = fixture(GetParam().mode.fixture);
    const std::vector<Picture> expected = in_order(path);
    SteppingHost host(GetParam().mode, true);
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.errors());
    const auto last = static_cast<int32_t>(host.info().frame_count) - 1;
    // Into the store in I420, then asked for again, and further back, in YV12.
    for (int32_t frame = last; frame > last - 10; --frame)
        ASSERT_EQ(mpegInSeekFrame(&host.info(), uint32_t(frame)), 0u);
    host.describe(FOURCC_YV12);
    for (int32_t frame = last - 5; frame > last - 30; --frame) {
        ASSERT_EQ(mpegInSeekFrame(&host.info(), uint32_t(frame)), 0u) << frame;
        EXPECT_TRUE(host.picture() == expected[size_t(frame)]) << "frame " << frame;
    }
    host.describe(FOURCC_I420);
    for (int32_t frame = last - 29; frame < last - 20; ++frame) {
        ASSERT_EQ(mpegInSeekFrame(&host.info(), uint32_t(frame)), 0u) << frame;
        EXPECT_TRUE(host.picture() == expected[size_t(frame)]) << "frame " << frame;
    }
}

// AVC with a B pyramid and open groups, HEVC with CRA pictures whose RASL pictures refer to the group before,
// MPEG-2 with open groups; each in scan and in index mode.
INSTANTIATE_TEST_SUITE_P(
    Files, StepsBack,
    testing::Values(StepCase{{"avc_open_gop.ts", true}, true}, StepCase{{"avc_open_gop.ts", false}, true},
                    StepCase{{"hevc_open_gop.ts", true}, true}, StepCase{{"hevc_open_gop.ts", false}, true},
                    StepCase{{"va_open_gop.ts", true}, false}, StepCase{{"va_open_gop.ts", false}, false},
                    StepCase{{"va_open_gop.ts", true}, true}, StepCase{{"va_open_gop.ts", false}, true}),
    step_case_name);

INSTANTIATE_TEST_SUITE_P(Files, StepsBackThroughLargePictures,
                         testing::Values(StepCase{{"va_avc_1080p_groups.ts", true}, true},
                                         StepCase{{"va_avc_1080p_groups.ts", false}, true}),
                         step_case_name);

INSTANTIATE_TEST_SUITE_P(Files, StepsBackIntoTheHostsFrame,
                         testing::Values(StepCase{{"avc_open_gop.ts", true}, true},
                                         StepCase{{"avc_open_gop.ts", false}, true},
                                         StepCase{{"hevc_open_gop.ts", true}, true},
                                         StepCase{{"va_open_gop.ts", false}, true}),
                         step_case_name);

}  // namespace
}  // namespace trovix::test
