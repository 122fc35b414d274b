// The example host on every road: each command in each mode of the importer family on files of each video
// codec, against FFmpeg's pictures and packets; and DTS, which is handed out coded, in every container.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/media.h"

namespace trovix::test {
namespace {

struct Outcome {
    int status = -1;
    Bytes output;
    std::string errors;
};

Outcome mediadump(const std::string& arguments) {
    const ScratchFolder folder;
    const std::string output = folder.file("out");
    const std::string errors = folder.file("errors");
    const int code = std::system(
        ("'" TROVIX_BIN_DIR "/mediadump' " + arguments + " >'" + output + "' 2>'" + errors + "'").c_str());
    std::ostringstream text;
    text << std::ifstream(errors).rdbuf();
    return {WIFEXITED(code) ? WEXITSTATUS(code) : -1, read_file(output), text.str()};
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

/// One file of a video codec, and what SR mode does with it.
struct VideoRoad {
    const char* file;
    const char* fourcc;  ///< The output that FFmpeg's pixel format below writes the same.
    const char* pix_fmt;
    const char* sr_refusal;  ///< The library's text where SR mode, which takes no frame of the host's, cannot
                             ///< be used with the codec; null where it can.
};

std::string name_of(const char* file) {
    std::string name = file;
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

class MediadumpRoads : public testing::TestWithParam<VideoRoad> {};

// All pictures in order, and some after seeks in an order of the host's, in scan, index and SR mode.
TEST_P(MediadumpRoads, FramesAreFfmpegsPicturesInEveryMode) {
    const VideoRoad& road = GetParam();
    const std::string path = fixture(road.file);
    const Bytes expected = ffmpeg_output(
        path, std::string("-map 0:v -fps_mode passthrough -f rawvideo -pix_fmt ") + road.pix_fmt);
    ASSERT_FALSE(expected.empty());
    for (const char* mode : {"scan", "index", "sr"}) {
        SCOPED_TRACE(mode);
        const std::string options = std::string(" --fourcc ") + road.fourcc + " --mode " + mode;
        const Outcome all = mediadump("frames " + quoted(path) + options);
        if (std::string(mode) == "sr" && road.sr_refusal) {
            EXPECT_EQ(all.status, 1);
            EXPECT_NE(all.errors.find(road.sr_refusal), std::string::npos) << all.errors;
            continue;
        }
        ASSERT_EQ(all.status, 0) << all.errors;
        EXPECT_EQ(all.output.size(), expected.size());
        EXPECT_TRUE(all.output == expected);
        const Outcome some = mediadump("frames " + quoted(path) + options + " --at 20,3,17,3");
        ASSERT_EQ(some.status, 0) << some.errors;
        const size_t size = some.output.size() / 4;
        ASSERT_GT(size, 0u);
        for (const auto& [at, frame] : {std::pair{0, 20}, {1, 3}, {2, 17}, {3, 3}}) {
            EXPECT_TRUE(std::equal(some.output.begin() + int64_t(at * size),
                                   some.output.begin() + int64_t((at + 1) * size),
                                   expected.begin() + int64_t(frame * size)))
                << "frame " << frame;
        }
    }
}

// The audio beside every codec's video opens in every mode, as does the information of every mode.
TEST_P(MediadumpRoads, SamplesAndInfoOpenInEveryMode) {
    const std::string path = fixture(GetParam().file);
    for (const char* mode : {"scan", "index", "sr"}) {
        SCOPED_TRACE(mode);
        const Outcome samples = mediadump("samples " + quoted(path) + " --mode " + mode);
        EXPECT_EQ(samples.status, 0) << samples.errors;
        EXPECT_GT(samples.output.size(), 48000u);
        const Outcome info = mediadump("info " + quoted(path) + " --mode " + mode);
        EXPECT_EQ(info.status, 0) << info.errors;
        const std::string text(info.output.begin(), info.output.end());
        EXPECT_NE(text.find("audio_present=1\n"), std::string::npos) << text;
        const bool video = std::string(mode) != "sr" || !GetParam().sr_refusal;
        EXPECT_EQ(text.find("video_present=1\n") != std::string::npos, video) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, MediadumpRoads,
    testing::Values(VideoRoad{"avc_aac.ts", "I420", "yuv420p", nullptr},
                    VideoRoad{"avc_aac.mp4", "I420", "yuv420p", nullptr},
                    VideoRoad{"avc_aac.mkv", "I420", "yuv420p", nullptr},
                    VideoRoad{"mpeg2_mp2.ts", "I420", "yuv420p", nullptr},
                    VideoRoad{"hevc_ac3.mkv", "I420", "yuv420p",
                              "An external frame buffer must be used with HEVC video"},
                    VideoRoad{"cf_mpeg4_aac.mp4", "I420", "yuv420p",
                              "An external frame buffer must be used with MPEG4 video"},
                    VideoRoad{"mpeg4_pcm.avi", "I420", "yuv420p",
                              "An external frame buffer must be used with MPEG4 video"},
                    VideoRoad{"prores_pcm.mov", "UYVY", "uyvy422",
                              "An external frame buffer must be used with ProRes video"}),
    [](const testing::TestParamInfo<VideoRoad>& param) { return name_of(param.param.file); });

// The index of an H.264 file holds its video too, and the files it saved reopen with the same pictures.
TEST(MediadumpRoads, IndexSavesTheVideoOfEveryCodecAndSavedModeReadsIt) {
    for (const char* file : {"avc_aac.ts", "hevc_open_gop.ts", "mpeg2_mp2.ts"}) {
        SCOPED_TRACE(file);
        ScratchFolder folder;
        const std::string media = folder.copy_in(fixture(file), "clip.ts");
        const Outcome index = mediadump("index " + quoted(media));
        ASSERT_EQ(index.status, 0) << index.errors;
        const std::string listed(index.output.begin(), index.output.end());
        EXPECT_NE(listed.find("video_index=" + folder.file("clip.vdx")), std::string::npos) << listed;
        const Outcome indexed = mediadump("frames " + quoted(media) + " --mode index --at 40,0,21,20");
        const Outcome saved = mediadump("frames " + quoted(media) + " --mode saved --at 40,0,21,20");
        ASSERT_EQ(saved.status, 0) << saved.errors;
        ASSERT_FALSE(indexed.output.empty());
        EXPECT_TRUE(saved.output == indexed.output);
    }
}

// Coded frames come from SR mode; those of H.264, joined, are the video's elementary stream.
// An MXF file without an index table, cut before its footer, which the example host opens by name: the walk
// of its KLV packets is cut into pieces that threads walk at once, and gives what the walk from the start
// gives alone. The counts are FFmpeg's, and the last pictures and samples after seeks to them are FFmpeg's,
// in both families and in scan and index mode.
TEST(MediadumpRoads, AnMxfFileWithoutAnIndexWalkedInPiecesGivesFfmpegsLastFramesAndSamples) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "one core: the walk is not cut into pieces";
    const std::string path = fixture("j2k_pcm_noindex_long.mxf");
    ASSERT_GE(read_file(path).size(), size_t{4} << 20) << "a file of two pieces of 2 MiB";
    constexpr size_t kPicture = 160 * 90 * 3 / 2;
    const Bytes pictures = ffmpeg_output(path, "-map 0:v -f rawvideo -pix_fmt yuv420p");
    const Bytes samples = ffmpeg_output(path, "-map 0:a -f s16le");
    ASSERT_EQ(pictures.size(), 500 * kPicture);
    ASSERT_EQ(samples.size(), size_t{960000} * 4);
    const auto picture = [&](size_t frame) {
        return Bytes(pictures.begin() + static_cast<ptrdiff_t>(frame * kPicture),
                     pictures.begin() + static_cast<ptrdiff_t>((frame + 1) * kPicture));
    };
    Bytes last_three = picture(499);
    for (const size_t frame : {size_t{498}, size_t{0}}) {
        const Bytes next = picture(frame);
        last_three.insert(last_three.end(), next.begin(), next.end());
    }
    const Bytes last_samples(samples.end() - 2 * 1920 * 4, samples.end());
    for (const char* api : {"importer", "container"}) {
        for (const char* mode : {"scan", "index"}) {
            SCOPED_TRACE(std::string(api) + " " + mode);
            const std::string options = std::string(" --api ") + api + " --mode " + mode;
            const Outcome info = mediadump("info " + quoted(path) + " --mode " + mode);
            const std::string text(info.output.begin(), info.output.end());
            EXPECT_NE(text.find("frame_count=500\n"), std::string::npos) << text;
            EXPECT_NE(text.find("total_samples=960000\n"), std::string::npos) << text;
            const Outcome frames =
                mediadump("frames " + quoted(path) + options + " --fourcc I420 --at 499,498,0");
            ASSERT_EQ(frames.status, 0) << frames.errors;
            EXPECT_TRUE(frames.output == last_three);
            if (std::string(api) == "container") continue;
            const Outcome sought = mediadump("samples " + quoted(path) + options + " --s16 --at 956160:3840");
            ASSERT_EQ(sought.status, 0) << sought.errors;
            EXPECT_TRUE(sought.output == last_samples);
        }
    }
}

TEST(MediadumpRoads, CodedH264FramesDecodeToFfmpegsPictures) {
    for (const char* file : {"avc_aac.ts", "avc_aac.mp4"}) {
        SCOPED_TRACE(file);
        const std::string path = fixture(file);
        const Outcome coded = mediadump("coded " + quoted(path));
        ASSERT_EQ(coded.status, 0) << coded.errors;
        ScratchFolder folder;
        write_file(folder.file("coded.264"), coded.output);
        const char* options = "-map 0:v -fps_mode passthrough -f rawvideo -pix_fmt yuv420p";
        EXPECT_TRUE(ffmpeg_output(folder.file("coded.264"), options) == ffmpeg_output(path, options));
    }
}

/// The sizes of the audio packets that FFmpeg's demuxer reads, in order.
std::vector<size_t> packet_sizes(const std::string& path) {
    const Bytes listed = output_of(
        "ffprobe -v error -select_streams a:0 -show_entries packet=size -of csv=p=0 " + quoted(path));
    std::vector<size_t> sizes;
    std::istringstream lines(std::string(listed.begin(), listed.end()));
    // Some demuxers add an empty field, or a line of side data.
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            sizes.push_back(std::stoul(line));
    }
    return sizes;
}

class MediadumpDts : public testing::TestWithParam<const char*> {};

// DTS is never decoded: its samples are its coded frames, FFmpeg's packets, in every mode and both families;
// a range gives the frames that hold its samples.
TEST_P(MediadumpDts, SamplesAreTheCodedFramesInEveryMode) {
    const std::string path = fixture(GetParam());
    const Bytes expected = ffmpeg_output(path, "-map 0:a:0 -c copy -f data");
    ASSERT_FALSE(expected.empty());
    for (const char* arguments : {"--mode scan", "--mode index", "--mode sr", "--api container"}) {
        SCOPED_TRACE(arguments);
        const Outcome run = mediadump("samples " + quoted(path) + " " + arguments);
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.output.size(), expected.size());
        EXPECT_TRUE(run.output == expected);
    }
    const std::vector<size_t> sizes = packet_sizes(path);
    ASSERT_GT(sizes.size(), 100u);
    std::vector<size_t> starts{0};
    for (size_t size : sizes) starts.push_back(starts.back() + size);
    const auto frames = [&](size_t first, size_t end) {
        return Bytes(expected.begin() + int64_t(starts[first]), expected.begin() + int64_t(starts[end]));
    };
    // 512 samples a frame: 5000 to 7999 lie in frames 9 to 15; the last sample in the last frame.
    const int64_t last = int64_t(sizes.size()) * 512 - 1;
    Bytes wanted = frames(9, 16);
    const Bytes first = frames(0, 1);
    const Bytes end = frames(sizes.size() - 1, sizes.size());
    wanted.insert(wanted.end(), first.begin(), first.end());
    wanted.insert(wanted.end(), end.begin(), end.end());
    for (const char* mode : {"scan", "index"}) {
        SCOPED_TRACE(mode);
        const Outcome run = mediadump("samples " + quoted(path) + " --mode " + mode + " --at 5000:3000,0:1," +
                                      std::to_string(last) + ":1");
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.output.size(), wanted.size());
        EXPECT_TRUE(run.output == wanted);
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, MediadumpDts,
                         testing::Values("dts_surround.ts", "dts_mpeg4.mp4", "dts_stereo.mov",
                                         "dts_surround.avi", "dts_mpeg2.mkv"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             return name_of(param.param);
                         });

}  // namespace
}  // namespace trovix::test
