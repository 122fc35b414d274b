// Frame numbers and times: the frames of the host's own records, and the times of frames under pulldown.
#include <gtest/gtest.h>

#include "tests/video_access/internal_instance.h"

namespace trovix::test {
namespace {

/// Stored frames I0 P3 B1 B2 I4 ... as the host describes them: a frame's display number less its stored
/// number, and its key frame's stored number less its own.
struct HostFrames {
    std::vector<externalFrameInfo> records;
    int calls = 0;

    static int32_t answer(void* handle, int64_t frame, externalFrameInfo* record) {
        auto& frames = *static_cast<HostFrames*>(handle);
        ++frames.calls;
        if (frame < 0 || frame >= int64_t(frames.records.size())) return 7;
        *record = frames.records[size_t(frame)];
        return 0;
    }
};

externalFrameInfo record(int8_t temporal_offset, int8_t key_offset, uint8_t type) {
    externalFrameInfo info{};
    info.temporal_offset = temporal_offset;
    info.key_frame_offset = key_offset;
    info.flags = type;
    return info;
}

class ExternalFrames : public testing::Test {
protected:
    void SetUp() override {
        // Stored: I0 P3 B1 B2 | I4 P7 B5 B6
        for (int group = 0; group < 2; ++group) {
            frames.records.push_back(record(0, 0, EXT_FRAME_I));
            frames.records.push_back(record(2, -1, EXT_FRAME_P));
            frames.records.push_back(record(-1, -2, EXT_FRAME_B));
            frames.records.push_back(record(-1, -3, EXT_FRAME_B));
        }
        mpegInInfo& info = instance.info();
        info.extFrameGetFrameInfo = HostFrames::answer;
        info.user_handle = &frames;
        info.frame_count = uint32_t(frames.records.size());
    }

    BareInstance instance;
    HostFrames frames;
};

TEST_F(ExternalFrames, MapEachShownFrameToItsStoredOne) {
    const int32_t expected_stored[] = {0, 2, 3, 1, 4, 6, 7, 5};
    for (int32_t shown = 0; shown < 8; ++shown) {
        externalFrameInfo found{};
        EXPECT_EQ(coded_frame_for_display(instance.info(), shown, found), expected_stored[shown]) << shown;
    }
}

TEST_F(ExternalFrames, AFrameShownWhereItIsStoredNeedsOneRecord) {
    externalFrameInfo found{};
    ASSERT_EQ(coded_frame_for_display(instance.info(), 4, found), 4);
    EXPECT_EQ(frames.calls, 1);
}

TEST_F(ExternalFrames, KeyFramesAndTheCallbacksFailure) {
    externalFrameInfo key{};
    EXPECT_EQ(reference_frame_external(instance.info(), 6, frames.records[6], key), 4);
    EXPECT_EQ(reference_frame_external(instance.info(), 4, frames.records[4], key), 4);
    externalFrameInfo found{};
    EXPECT_EQ(coded_frame_for_display(instance.info(), 9, found), -1);
    EXPECT_EQ(instance.errors().back(), "Frame info function returned 7 for frame 9");
}

struct TimeCase {
    double frame_rate, delivered_rate;
    uint32_t rate_code, pulldown_pattern;
    bool first_top_field_first, first_repeat_first_field;
    int32_t frame;
    int64_t time;
};

TEST(FrameTime, CountsTheRepeatedFieldsOfPulldown) {
    constexpr int64_t kStart = 1000;
    const TimeCase cases[] = {
        {25, 25, 3, 0, false, false, 10, kStart + 10 * 1'080'000},
        // 24 film frames a second in 29.97 interlaced frames: every other frame shows a third field.
        {30000.0 / 1001, 24000.0 / 1001, 4, 1, false, false, 3, kStart + 3 * 900'900 + 1 * 450'450},
        {30000.0 / 1001, 24000.0 / 1001, 4, 2, true, true, 3, kStart + 3 * 900'900 + 1 * 450'450 + 450'450},
        // 50 pictures a second shown as 25 frames.
        {50, 25, 6, 6, false, false, 5, kStart + 10 * 540'000},
    };
    for (const TimeCase& c : cases) {
        BareInstance instance;
        mpegInInfo& info = instance.info();
        info.frame_rate = c.frame_rate;
        info.delivered_frame_rate = c.delivered_rate;
        info.video_frame_rate_code = c.rate_code;
        info.pulldown_pattern = c.pulldown_pattern;
        info.first_top_field_first = c.first_top_field_first;
        info.first_repeat_first_field = c.first_repeat_first_field;
        info.video_start_time = kStart;
        info.frame_rate = c.frame_rate;
        instance.video().timeline.frame_duration = truncated(27'000'000.0 / c.frame_rate);
        instance.video().timeline.field_duration = instance.video().timeline.frame_duration / 2;
        EXPECT_EQ(frame_time(info, c.frame), c.time) << c.rate_code << " " << c.frame;
    }
}

}  // namespace
}  // namespace trovix::test
