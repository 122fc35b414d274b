// The example host: its command line, its exit status and what `info` prints.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/media.h"

namespace trovix::test {
namespace {

struct Outcome {
    int status;
    std::string output;
};

Outcome mediadump(const std::string& arguments) {
    const ScratchFolder folder;
    const std::string output = folder.file("out");
    const int code = std::system(
        ("'" TROVIX_BIN_DIR "/mediadump' " + arguments + " >'" + output + "' 2>/dev/null").c_str());
    std::ostringstream text;
    text << std::ifstream(output).rdbuf();
    return {WIFEXITED(code) ? WEXITSTATUS(code) : -1, text.str()};
}

class MediadumpUsage : public ::testing::TestWithParam<const char*> {};

TEST_P(MediadumpUsage, IsRefusedWithStatus2) {
    const Outcome run = mediadump(GetParam());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "") << "nothing goes to standard output";
}

INSTANTIATE_TEST_SUITE_P(CommandLines, MediadumpUsage,
                         ::testing::Values("", "info", "show clip.ts", "info a.ts b.ts",
                                           "info clip.ts --mode fast", "info clip.ts --api other",
                                           "info clip.ts --fourcc I420", "frames clip.ts --fourcc I42",
                                           "frames clip.ts --at 1,,2", "frames clip.ts --at 3:0",
                                           "frames clip.ts --at 3:", "frames clip.ts --s16",
                                           "samples clip.ts --at 5", "samples clip.ts --at",
                                           "samples clip.ts --audio", "info clip.ts --verbose"));

TEST(Mediadump, InfoListsTheStreamsOneKeyALine) {
    const Outcome run = mediadump("info '" + fixture("transport_programs.ts") + "'");
    EXPECT_NE(run.status, 2);
    for (const char* line :
         {"container=mpeg2-transport\n", "video_streams=2\n", "video.2.pid=258\n", "video.2.program=9\n",
          "mpeg_audio_streams=1\n", "ac3_streams=1\n", "ac3.1.pid=259\n"}) {
        EXPECT_NE(run.output.find(line), std::string::npos) << line << " in\n" << run.output;
    }
}

// Every mode opens the file; SR mode delivers into the library's buffers, and takes no frame of the host's.
TEST(Mediadump, InfoOpensTheFileInEveryMode) {
    const std::string file = fixture("mpeg2_mp2.mpg");
    for (const char* mode : {"scan", "index", "sr"}) {
        const Outcome run = mediadump(std::string("info --mode ") + mode + " '" + file + "'");
        EXPECT_EQ(run.status, 0) << mode;
        EXPECT_NE(run.output.find("frame_count=50\n"), std::string::npos) << mode << ":\n" << run.output;
    }
}

TEST(Mediadump, FailsWithStatus1WhenTheLibraryDoes) {
    EXPECT_EQ(mediadump("info /nonexistent/clip.ts").status, 1);
    // A file without audio has no samples to give.
    EXPECT_EQ(mediadump("samples '" + fixture("elementary.m2v") + "'").status, 1);
}

TEST(Mediadump, TheContainerFamilyGivesWhatFfmpegGives) {
    const std::string path = fixture("avc_aac.mp4");
    const Outcome info = mediadump("info --api container '" + path + "'");
    ASSERT_EQ(info.status, 0);
    for (const char* line : {"container_type=7\n", "title.1.stream.1.stream_type=10\n",
                             "title.1.stream.1.sample_count=50\n", "title.1.stream.2.channels=2\n"}) {
        EXPECT_NE(info.output.find(line), std::string::npos) << line << " in\n" << info.output;
    }
    const auto as_text = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
    EXPECT_TRUE(mediadump("frames --api container '" + path + "'").output ==
                as_text(ffmpeg_output(path, "-map 0:v -f rawvideo -pix_fmt yuv420p")));
    EXPECT_TRUE(mediadump("samples --api container '" + path + "'").output ==
                as_text(ffmpeg_output(path, "-map 0:a -f s16le")));
    // The coded frames, joined, decode to the file's pictures.
    const ScratchFolder folder;
    const std::string joined = folder.file("joined.264");
    std::ofstream(joined, std::ios::binary) << mediadump("coded --api container '" + path + "'").output;
    EXPECT_TRUE(ffmpeg_output(joined, "-f rawvideo -pix_fmt yuv420p") ==
                ffmpeg_output(path, "-map 0:v -f rawvideo -pix_fmt yuv420p"));
    EXPECT_EQ(mediadump("index --api container '" + path + "'").status, 1);
}

// Decoded audio comes at the sample size that the stream's description tells: 24-bit PCM as three bytes a
// sample, and narrowed to 16 bits on asking.
TEST(Mediadump, TheContainerFamilyWritesSamplesAtTheirOwnSize) {
    const auto as_text = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
    for (const char* name : {"in24_stereo.mov", "pcm24_stereo.avi", "in24_big_mono.mov"}) {
        const std::string path = fixture(name);
        const Outcome samples = mediadump("samples --api container '" + path + "'");
        EXPECT_EQ(samples.status, 0) << name;
        EXPECT_TRUE(samples.output == as_text(ffmpeg_output(path, "-map 0:a -f s24le"))) << name;
        const Outcome narrowed = mediadump("samples --s16 --api container '" + path + "'");
        EXPECT_EQ(narrowed.status, 0) << name;
        EXPECT_TRUE(
            narrowed.output ==
            as_text(ffmpeg_output(path, "-map 0:a -af aresample=osf=s16:dither_method=none -f s16le")))
            << name;
        const Outcome seek = mediadump("samples --api container --at 30000:1000 '" + path + "'");
        EXPECT_EQ(seek.status, 0) << name;
        EXPECT_EQ(seek.output, samples.output.substr(30000 * (samples.output.size() / 48000),
                                                     1000 * (samples.output.size() / 48000)))
            << name;
    }
}

// Pictures come at the size that the stream's description has where the container states none: MP4 leaves
// it to the headers of MPEG-4 Part 2 and H.263.
TEST(Mediadump, TheContainerFamilyGivesPicturesOfStreamsWithoutAContainerSize) {
    const auto as_text = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
    for (const char* name : {"cf_mpeg4_aac.mp4", "cf_h263_pcm.mov"}) {
        const std::string path = fixture(name);
        const Outcome frames = mediadump("frames --api container '" + path + "'");
        EXPECT_EQ(frames.status, 0) << name;
        EXPECT_TRUE(frames.output == as_text(ffmpeg_output(path, "-map 0:v -f rawvideo -pix_fmt yuv420p")))
            << name;
    }
}

/// Audio through the example host: what `info` says, the samples, and the coded frames that pass-through
/// gives, which are FFmpeg's packets of the stream.
struct AudioRoad {
    const char* fixture;
    const char* channels;
};

class MediadumpAudio : public ::testing::TestWithParam<AudioRoad> {};

TEST_P(MediadumpAudio, GivesFfmpegsSamplesAndPassesItsPacketsThrough) {
    const std::string path = fixture(GetParam().fixture);
    const auto as_text = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
    const Outcome info = mediadump("info '" + path + "'");
    ASSERT_EQ(info.status, 0);
    const std::string channels = std::string("channels=") + GetParam().channels + "\n";
    EXPECT_NE(info.output.find(channels), std::string::npos) << channels << " in\n" << info.output;
    const Outcome samples = mediadump("samples '" + path + "'");
    EXPECT_EQ(samples.status, 0);
    EXPECT_TRUE(samples.output == as_text(ffmpeg_output(path, "-map 0:a:0 -f s16le")));
    const Outcome coded = mediadump("coded --audio '" + path + "'");
    EXPECT_EQ(coded.status, 0);
    const std::string packets = as_text(ffmpeg_output(path, "-map 0:a:0 -c copy -f data"));
    EXPECT_EQ(coded.output.size(), packets.size());
    EXPECT_TRUE(coded.output == packets);
}

INSTANTIATE_TEST_SUITE_P(Streams, MediadumpAudio,
                         ::testing::Values(AudioRoad{"eac3_7_1.ts", "8"}, AudioRoad{"eac3_7_1.eac3", "8"},
                                           AudioRoad{"eac3_wide_surround.eac3", "8"},
                                           AudioRoad{"eac3_surround.ts", "6"}),
                         [](const ::testing::TestParamInfo<AudioRoad>& param) {
                             std::string name = param.param.fixture;
                             for (char& c : name) {
                                 if (c == '.') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace trovix::test
