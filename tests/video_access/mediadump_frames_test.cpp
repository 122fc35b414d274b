// The example host's `frames` command against FFmpeg's pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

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

// RGB rows lie bottom-up in the library's buffers: the example host writes them top-down, as FFmpeg does,
// frame after frame (a picture sought between two read in order too), with the library's scaler settings.
TEST_P(MediadumpFrames, InBgraAreFfmpegsPicturesTopDown) {
    const std::string path = fixture(GetParam());
    const Bytes expected = ffmpeg_output(path,
                                         "-map 0:v -fps_mode passthrough -sws_flags "
                                         "bicubic+accurate_rnd+bitexact -f rawvideo -pix_fmt bgra");
    const Bytes got = mediadump_frames(path, "--fourcc BGRA");
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    const Bytes some = mediadump_frames(path, "--fourcc BGRA --at 0:2,5,2:1");
    const Bytes printed = output_of("'" TROVIX_BIN_DIR "/mediadump' info '" + path + "' 2>/dev/null");
    const std::string info = "\n" + std::string(printed.begin(), printed.end());
    const auto field = [&](const std::string& name) {
        const size_t at = info.find("\n" + name + "=");
        return at == std::string::npos ? size_t{0} : size_t(std::stoul(info.substr(at + name.size() + 2)));
    };
    const size_t size = field("width") * field("height") * 4;
    ASSERT_GT(size, 0u);
    ASSERT_GE(expected.size(), 6 * size);
    ASSERT_EQ(some.size(), 4 * size);
    for (const auto& [at, frame] : {std::pair<size_t, size_t>{0, 0}, {1, 1}, {2, 5}, {3, 2}}) {
        EXPECT_TRUE(std::equal(some.begin() + int64_t(at * size), some.begin() + int64_t((at + 1) * size),
                               expected.begin() + int64_t(frame * size)))
            << "picture " << at;
    }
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

/// A transport stream whose program map names its video by a type that tells nothing of the coding, and the
/// file it was made from, which names it.
struct UnnamedVideo {
    const char* file;
    const char* original;
};

class UnnamedVideoType : public testing::TestWithParam<UnnamedVideo> {};

// The codec is found by the stream's first headers: in scan and in index mode the file reads as the one that
// names its video, with FFmpeg's pictures.
TEST_P(UnnamedVideoType, IsFoundByItsHeadersAndReadsAsWhenNamed) {
    const UnnamedVideo& video = GetParam();
    const std::string original = fixture(video.original);
    const Bytes decoded =
        ffmpeg_output(original, "-map 0:v -fps_mode passthrough -f rawvideo -pix_fmt yuv420p");
    for (const char* mode : {"scan", "index"}) {
        SCOPED_TRACE(mode);
        const std::string options = std::string("--fourcc I420 --mode ") + mode;
        const Bytes got = mediadump_frames(fixture(video.file), options);
        ASSERT_FALSE(got.empty());
        EXPECT_TRUE(got == mediadump_frames(original, options));
        ASSERT_LE(got.size(), decoded.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), decoded.begin()));
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, UnnamedVideoType,
                         testing::Values(UnnamedVideo{"unnamed_avc.ts", "avc_aac.ts"},
                                         UnnamedVideo{"unnamed_hevc.ts", "hevc_open_gop.ts"},
                                         UnnamedVideo{"unnamed_mpeg2.ts", "mpeg2_mp2.ts"},
                                         UnnamedVideo{"unnamed_mpeg4.ts", "cf_mpeg4.ts"}),
                         [](const testing::TestParamInfo<UnnamedVideo>& param) {
                             std::string name = param.param.file;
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
