// Reading groups of pictures from a host's external frames, without a file: where the host's temporal
// offsets put each frame.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/video_access/internal_instance.h"
#include "video/gop/gop_reader.h"

namespace trovix::test {
namespace {

/// Frames of one byte each: only their records matter here.
struct OffsetFrames {
    std::vector<externalFrameInfo> records;
    uint8_t byte = 0;

    OffsetFrames(std::initializer_list<std::pair<uint8_t, int8_t>> frames) {
        for (const auto& [flags, offset] : frames) {
            externalFrameInfo record{};
            record.flags = flags;
            record.temporal_offset = offset;
            records.push_back(record);
        }
    }

    void install(mpegInInfo& info) {
        info.external_frames = 1;
        info.user_handle = this;
        info.extFrameRead = [](void* handle, int64_t, int32_t* size) -> const uint8_t* {
            *size = 1;
            return &static_cast<OffsetFrames*>(handle)->byte;
        };
        info.extFrameGetFrameInfo = [](void* handle, int64_t frame, externalFrameInfo* record) {
            *record = static_cast<OffsetFrames*>(handle)->records.at(size_t(frame));
            return 0;
        };
        info.context->source.external_frame_count = int64_t(records.size());
    }
};

struct OffsetCase {
    const char* name;
    OffsetFrames frames;
    bool placed;
};

class ExternalOffsets : public testing::TestWithParam<OffsetCase> {};

// The AVC reader places the frames by the host's offsets before it parses them.
TEST_P(ExternalOffsets, PlaceFramesOnlyInsideTheirGroup) {
    BareInstance bare;
    mpegInInfo& info = bare.info();
    info.context->options.derived_reader = true;  // No read-ahead thread.
    bare.video().format.codec = VideoCodec::avc;
    OffsetFrames frames = GetParam().frames;
    frames.install(info);
    ASSERT_EQ(video_reader_of(info).open_stream_reader(info, StreamAddress{}), kOk);
    ASSERT_EQ(create_gop_reader(info), kOk);
    EXPECT_EQ(read_gop(info, 0, 0, false, 0, false), kFailed);
    const bool refused = std::any_of(
        bare.errors().begin(), bare.errors().end(),
        [](const std::string& error) { return error.find("display position") != std::string::npos; });
    EXPECT_EQ(refused, !GetParam().placed) << testing::PrintToString(bare.errors());
}

// Decode order I P B B, shown I B B P; then the next group's I frame.
INSTANTIATE_TEST_SUITE_P(
    Avc, ExternalOffsets,
    testing::Values(
        OffsetCase{
            "InOrder",
            {{EXT_FRAME_I, 0}, {EXT_FRAME_P, 2}, {EXT_FRAME_B, -1}, {EXT_FRAME_B, -1}, {EXT_FRAME_I, 0}},
            true},
        OffsetCase{
            "PastTheGroup",
            {{EXT_FRAME_I, 0}, {EXT_FRAME_P, 3}, {EXT_FRAME_B, -1}, {EXT_FRAME_B, -1}, {EXT_FRAME_I, 0}},
            false},
        OffsetCase{
            "FarPast", {{EXT_FRAME_I, 0}, {EXT_FRAME_P, 127}, {EXT_FRAME_B, -1}, {EXT_FRAME_I, 0}}, false},
        OffsetCase{"BeforeTheGroup", {{EXT_FRAME_I, -1}, {EXT_FRAME_P, 1}, {EXT_FRAME_I, 0}}, false},
        OffsetCase{"FarBefore", {{EXT_FRAME_I, 0}, {EXT_FRAME_B, -128}, {EXT_FRAME_I, 0}}, false},
        OffsetCase{"TwiceOnePlace",
                   {{EXT_FRAME_I, 0}, {EXT_FRAME_P, 1}, {EXT_FRAME_B, 0}, {EXT_FRAME_I, 0}},
                   false}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace trovix::test
