// The example host's `frames` command against FFmpeg's pictures.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/media.h"

namespace trovix::test {
namespace {

Bytes mediadump_frames(const std::string& path, const std::string& options) {
    return output_of("'" TROVIX_BIN_DIR "/mediadump' frames '" + path + "' " + options + " 2>/dev/null");
}

class MediadumpFrames : public testing::TestWithParam<const char*> {};

TEST_P(MediadumpFrames, InI420AreFfmpegsPictures) {
    const std::string path = fixture(GetParam());
    const Bytes expected = ffmpeg_output(path, "-map 0:v -fps_mode passthrough -f rawvideo -pix_fmt yuv420p");
    const Bytes got = mediadump_frames(path, "--fourcc I420");
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

INSTANTIATE_TEST_SUITE_P(Mpeg, MediadumpFrames,
                         testing::Values("va_closed_gop.vob", "va_open_gop.mpg", "va_open_gop.ts",
                                         "va_mpeg1.mpg", "va_progressive.m2v", "va_interlaced.m2v",
                                         "va_interlaced.ts", "va_mpeg1.m1v"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(MediadumpFrames, NamedFramesComeInTheOrderAsked) {
    const std::string path = fixture("va_open_gop.ts");
    const Bytes all = mediadump_frames(path, "--fourcc I420");
    // FIRST:COUNT seeks the first and reads on.
    const Bytes some = mediadump_frames(path, "--fourcc I420 --at 40,3,3,20:3");
    const size_t size = 352 * 288 * 3 / 2;
    ASSERT_EQ(some.size(), 6 * size);
    const auto frame = [&](const Bytes& bytes, size_t number, size_t at) {
        return std::equal(bytes.begin() + int64_t(at * size), bytes.begin() + int64_t((at + 1) * size),
                          all.begin() + int64_t(number * size));
    };
    EXPECT_TRUE(frame(some, 40, 0));
    EXPECT_TRUE(frame(some, 3, 1));
    EXPECT_TRUE(frame(some, 3, 2));
    EXPECT_TRUE(frame(some, 20, 3));
    EXPECT_TRUE(frame(some, 21, 4));
    EXPECT_TRUE(frame(some, 22, 5));
}

// The coded frames, joined, are the video's elementary stream.
TEST(MediadumpCoded, DecodeToFfmpegsPictures) {
    const std::string path = fixture("va_open_gop.mpg");
    ScratchFolder folder;
    const Bytes coded = output_of("'" TROVIX_BIN_DIR "/mediadump' coded '" + path + "' 2>/dev/null");
    ASSERT_FALSE(coded.empty());
    write_file(folder.file("coded.m2v"), coded);
    const char* options = "-map 0:v -fps_mode passthrough -f rawvideo -pix_fmt yuv420p";
    EXPECT_TRUE(ffmpeg_output(folder.file("coded.m2v"), options) == ffmpeg_output(path, options));
}

}  // namespace
}  // namespace trovix::test
