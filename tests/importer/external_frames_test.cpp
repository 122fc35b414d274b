// A host that delivers the coded frames of one video stream itself, through the external-frame callbacks.
#include <gtest/gtest.h>

#include "tests/importer/counting_host.h"

namespace trovix::test {
namespace {

// The defaults describe a source that is accepted: answer 0, ten frames, MPEG-2 video. A case
// overrides one field at most, so a refusal can be traced to that field.
struct ExternalSource {
    int32_t answer = 0;
    int64_t frames = 10;
    uint32_t stream_type = STREAM_MPEG2_VIDEO;
    int closes = 0;

    // Stores the object's address as the handle, so the source must stay in place for as long as
    // the importer may call it. The lambdas capture nothing, as they must to become plain function
    // pointers, and those that need state reach it through the handle.
    void install(mpegInInfo& info) {
        info.external_frames = 1;
        info.user_handle = this;
        info.extFrameGetStreamInfo = [](void* handle, externalStreamInfo* stream) {
            const auto& source = *static_cast<ExternalSource*>(handle);
            stream->frame_count = source.frames;
            stream->stream_type = source.stream_type;
            return source.answer;
        };
        // No picture is ever delivered. The accepted cases still pass, so a probe succeeds on the
        // stream information without frame data.
        info.extFrameRead = [](void*, int64_t, int32_t*) -> const uint8_t* { return nullptr; };
        info.extFrameGetFrameInfo = [](void*, int64_t, externalFrameInfo*) { return 0; };
        info.extFrameClose = [](void* handle) { ++static_cast<ExternalSource*>(handle)->closes; };
    }
};

struct SourceCase {
    const char* name;
    ExternalSource source;
    const char* error;  ///< Empty when the stream is taken.
};

class ExternalFrameSource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(ExternalFrameSource, GivesTheOneVideoStream) {
    CountingHost host;
    mpegInInfo& info = host.instance();
    // A copy, because the parameter is const while the close callback raises the count. It also
    // starts each test from zero closes.
    ExternalSource source = GetParam().source;
    source.install(info);
    // Only a label, since the stream is described by the callbacks.
    info.file_name = "frames of the host";
    const bool taken = *GetParam().error == '\0';
    EXPECT_EQ(mpegInGetInfo(&info), taken ? 0 : 1);
    if (taken) {
        EXPECT_EQ(info.video_stream_count, 1u);
        EXPECT_EQ(info.video_streams[0].stream_type, source.stream_type);
        EXPECT_EQ(info.stream_kind, MPEGIN_KIND_ELEMENTARY);
        // Exactly one close is expected: none would leave the host's source open, and two would
        // end it twice.
        EXPECT_EQ(source.closes, 1) << "the probe ends the source";
    } else {
        ASSERT_FALSE(host.errors.empty());
        // The refusal must be the first error told, before any that follow from it.
        EXPECT_EQ(host.errors.front(), GetParam().error);
        EXPECT_EQ(info.video_stream_count, 0u);
    }
}

// Refused answers 3 but keeps ten frames of MPEG-2, so only the answer can stop it, and the 3 must
// reappear in the message. OtherCodec likewise fails by its stream type alone, whose number the
// message repeats.
INSTANTIATE_TEST_SUITE_P(
    Sources, ExternalFrameSource,
    ::testing::Values(
        SourceCase{"Mpeg2", {}, ""}, SourceCase{"Avc", {.stream_type = STREAM_AVC}, ""},
        SourceCase{"Refused", {.answer = 3}, "extFrameGetStreamInfo returned 3"},
        SourceCase{"NoFrames", {.frames = 0}, "The external frame source has no frames"},
        SourceCase{"OtherCodec", {.stream_type = STREAM_HEVC}, "Unsupported external frame stream type 13"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace trovix::test
