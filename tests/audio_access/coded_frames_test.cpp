// Whole coded frames through the exported sample functions in pass-through, compared with FFmpeg's copy of
// the stream.
#include <gtest/gtest.h>
#include <trovix/mpegin.h>

#include <string>
#include <vector>

#include "tests/audio_access/audio_host.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

struct CodedCase {
    const char* fixture;
    const char* copy_format;  ///< FFmpeg's muxer of the bare stream.
};

std::string case_name(const testing::TestParamInfo<CodedCase>& info) {
    std::string name = info.param.fixture;
    for (char& c : name) {
        if (c == '.') c = '_';
    }
    return name;
}

class PassThrough : public testing::TestWithParam<CodedCase> {};

// Requests of several frames at a time, the last cut short by the end of the stream.
TEST_P(PassThrough, GivesTheCodedFramesByteForByte) {
    const std::string path = fixture(GetParam().fixture);
    const Bytes expected =
        ffmpeg_output(path, std::string("-map 0:a:0 -c copy -f ") + GetParam().copy_format);
    AudioHost host;
    host.info().audio_passthrough = 1;
    ASSERT_TRUE(host.open(path, false)) << testing::PrintToString(host.errors);
    mpegInInfo& info = host.info();
    ASSERT_TRUE(info.audio_present) << host.last_error();
    ASSERT_GT(info.max_audio_frame_bytes, 0u);
    ASSERT_GT(info.samples_per_frame, 0);
    const int32_t per_request = 3;
    std::vector<uint8_t> room(size_t{per_request} * info.max_audio_frame_bytes * 2);
    Bytes read;
    int64_t frames = 0;
    for (int request = 0; request < 10000; ++request) {
        const int64_t before = info.current_sample;
        const int32_t got = mpegInGetNextSample(&info, room.data(), per_request);
        if (got <= 0) break;
        ASSERT_LE(got, per_request);
        read.insert(read.end(), room.begin(), room.begin() + info.coded_bytes_returned);
        frames += got;
        ASSERT_EQ(info.current_sample, before + int64_t{got} * info.samples_per_frame);
        if (got < per_request) break;
    }
    EXPECT_EQ(read.size(), expected.size());
    EXPECT_TRUE(read == expected) << frames << " frames";
}

INSTANTIATE_TEST_SUITE_P(Streams, PassThrough, testing::Values(CodedCase{"dts_surround.ts", "dts"}),
                         case_name);

}  // namespace
}  // namespace trovix::test
