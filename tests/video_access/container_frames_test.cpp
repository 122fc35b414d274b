// The video of MXF and ASF files (VC-1 of the advanced and of the main profile among them), of raw DV and of
// MPEG-2 in MP4 and Matroska files, read in order, sought by frame in shuffled order and sought by time,
// against FFmpeg's pictures. DV and JPEG 2000 are decoded into the host's frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

#include "tests/support/media.h"
#include "tests/video_access/importer_host.h"

namespace trovix::test {
namespace {

struct Case {
    const char* fixture;
    bool external_frame;  ///< The codec is decoded only into the host's frame.
    bool scan_mode = true;
    /// 4:2:2 and 4:1:1 video: only the luma is the same bit for bit, the chroma is scaled to 4:2:0 another
    /// way.
    bool luma_only = false;
    const char* pixel_format = "yuv420p";  ///< Of FFmpeg's pictures.
};

std::string name_of(const testing::TestParamInfo<Case>& info) {
    std::string name = info.param.fixture;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name + (info.param.scan_mode ? "" : "_index");
}

size_t i420_bytes(uint32_t width, uint32_t height) {
    return size_t{width} * height + 2 * size_t{(width + 1) / 2} * ((height + 1) / 2);
}

std::vector<Picture> reference_pictures(const std::string& path, uint32_t width, uint32_t height,
                                        const Case& param) {
    const Bytes bytes = ffmpeg_output(
        path, std::string("-map 0:v -fps_mode passthrough -f rawvideo -pix_fmt ") + param.pixel_format);
    const bool luma_only = param.luma_only;
    const size_t size = i420_bytes(width, height);
    const size_t kept = luma_only ? size_t{width} * height : size;
    std::vector<Picture> pictures;
    for (size_t offset = 0; offset + size <= bytes.size(); offset += size) {
        pictures.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(offset),
                              bytes.begin() + static_cast<ptrdiff_t>(offset + kept));
    }
    return pictures;
}

/// An importer whose pictures come in the record's buffers or in a frame of the host's, in I420.
class Reader {
public:
    explicit Reader(const Case& param) : param_(param), host_(FOURCC_I420, param.scan_mode) {
        host_.info().use_external_frame = param.external_frame ? 1 : 0;
    }

    bool open(const std::string& path) {
        if (!host_.open(path)) return false;
        mpegInInfo& info = host_.info();
        if (param_.external_frame) {
            memory_.assign(i420_bytes(info.width, info.height), 0);
            const uint32_t chroma_width = (info.width + 1) / 2;
            frame_ = frame_desc{.width = info.width, .height = info.height, .fourcc = FOURCC_I420};
            frame_.planes[0] = memory_.data();
            frame_.planes[1] = memory_.data() + size_t{info.width} * info.height;
            frame_.planes[2] = frame_.planes[1] + size_t{chroma_width} * ((info.height + 1) / 2);
            frame_.strides[0] = static_cast<int32_t>(info.width);
            frame_.strides[1] = frame_.strides[2] = static_cast<int32_t>(chroma_width);
            info.external_frame_desc = &frame_;
        }
        return true;
    }

    mpegInInfo& info() { return host_.info(); }
    ImporterHost& host() { return host_; }

    Picture picture() {
        if (!param_.external_frame) return copy_i420(host_.info());
        std::fill(memory_.begin(), memory_.end(), uint8_t{0x55});
        return {};
    }
    /// The picture that the last call delivered.
    Picture delivered() {
        Picture picture = param_.external_frame ? memory_ : copy_i420(host_.info());
        if (param_.luma_only) picture.resize(size_t{host_.info().width} * host_.info().height);
        return picture;
    }

    std::vector<Picture> read_all() {
        std::vector<Picture> pictures;
        for (uint32_t result = mpegInSeekFrame(&info(), 0); result == 0;
             result = mpegInGetNextFrame(&info())) {
            pictures.push_back(delivered());
        }
        return pictures;
    }

private:
    Case param_;
    ImporterHost host_;
    std::vector<uint8_t> memory_;
    frame_desc frame_{};
};

class ContainerFrames : public testing::TestWithParam<Case> {};

TEST_P(ContainerFrames, InOrderAreFfmpegsPictures) {
    const std::string path = fixture(GetParam().fixture);
    Reader reader(GetParam());
    ASSERT_TRUE(reader.open(path)) << testing::PrintToString(reader.host().take_errors());
    mpegInInfo& info = reader.info();
    const std::vector<Picture> expected = reference_pictures(path, info.width, info.height, GetParam());
    ASSERT_EQ(info.frame_count, expected.size());
    const std::vector<Picture> pictures = reader.read_all();
    ASSERT_EQ(pictures.size(), expected.size()) << testing::PrintToString(reader.host().take_errors());
    int wrong = 0;
    for (size_t frame = 0; frame < pictures.size(); ++frame) {
        if (pictures[frame] != expected[frame]) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(mpegInGetNextFrame(&info), 2u) << "past the last frame";
}

TEST_P(ContainerFrames, ShuffledSeeksByFrameAndByTimeGiveTheFramesAskedFor) {
    const std::string path = fixture(GetParam().fixture);
    Reader reader(GetParam());
    ASSERT_TRUE(reader.open(path)) << testing::PrintToString(reader.host().take_errors());
    mpegInInfo& info = reader.info();
    const std::vector<Picture> expected = reference_pictures(path, info.width, info.height, GetParam());
    ASSERT_EQ(info.frame_count, expected.size());
    std::vector<int> order(expected.size());
    for (size_t frame = 0; frame < order.size(); ++frame) order[frame] = static_cast<int>(frame);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::vector<int> wrong;
    for (const int frame : order) {
        reader.picture();
        if (mpegInSeekFrame(&info, uint32_t(frame)) != 0 || reader.delivered() != expected[size_t(frame)])
            wrong.push_back(frame);
    }
    EXPECT_EQ(wrong, std::vector<int>{});

    // The time of a frame, and a time within its period, find that frame.
    std::vector<int> wrong_by_time;
    const double period = 27'000'000.0 / info.frame_rate;
    for (size_t i = 0; i < std::min<size_t>(order.size(), 20); ++i) {
        const int frame = order[i];
        const auto time = info.video_start_time + static_cast<int64_t>(frame * period + (i % 2) * period / 3);
        reader.picture();
        if (mpegInSeekVideoTime(&info, time) != 0 || reader.delivered() != expected[size_t(frame)])
            wrong_by_time.push_back(frame);
    }
    EXPECT_EQ(wrong_by_time, std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(
    Files, ContainerFrames,
    testing::Values(Case{"mpeg2_pcm.mxf", false}, Case{"mpeg2_pcm.mxf", false, false},
                    Case{"dv_pcm.mxf", true}, Case{"j2k_pcm24.mxf", true}, Case{"mpeg4_pcm.asf", true},
                    Case{"mpeg4_pcm.asf", true, false}, Case{"dv_pcm.mxf", true, false},
                    Case{"decode_dv25_pal.dv", true, false}, Case{"decode_dv25_pal.dv", true},
                    Case{"decode_dv50.dv", true, true, true}, Case{"decode_dv25_ntsc.dv", true, true, true},
                    Case{"cf_mpeg2_aac.mp4", false}, Case{"cf_mpeg2_ac3.mkv", false},
                    Case{"vc1_pcm.asf", true}, Case{"vc1_pcm.asf", true, false}, Case{"wmv3_pcm.asf", true},
                    Case{"wmv3_pcm.asf", true, false},
                    Case{"cf_mjpeg_ac3.mkv", false, true, false, "yuvj420p"},
                    Case{"cf_mjpeg_ac3.mkv", true, false, false, "yuvj420p"},
                    Case{"d10.mxf", false, true, true}, Case{"avc_intra_pcm.mxf", true},
                    Case{"mpeg2_15fps_pcm.mxf", false}, Case{"mpeg2_15fps_pcm.mxf", false, false},
                    Case{"mpeg2_timecode.mxf", false}),
    name_of);

// A host that sets `i_frames_are_keys` above 1 asks for that many frames of run-in before each AVC target:
// a seek in MP4 or Matroska decodes from the key frame of the frame that many before it (the key time it
// publishes), and still gives the frame asked for, in scan and SR mode.
TEST(ContainerFrames, AnAvcRunInStartsDecodingThatManyFramesBefore) {
    constexpr uint32_t kRunIn = 20;
    for (const char* name : {"avc_aac.mp4", "avc_aac.mkv"}) {
        for (const bool sr_mode : {false, true}) {
            SCOPED_TRACE(std::string(name) + (sr_mode ? " sr" : " scan"));
            const std::string path = fixture(name);
            // Outside SR mode AVC is decoded into the host's frame only.
            const Case param{name, !sr_mode};
            Reader reader(param);
            mpegInInfo& info = reader.info();
            info.i_frames_are_keys = kRunIn;
            info.use_all_frames = sr_mode ? 1 : 0;
            ASSERT_TRUE(reader.open(path)) << testing::PrintToString(reader.host().take_errors());
            const std::vector<Picture> expected = reference_pictures(path, info.width, info.height, param);
            ASSERT_EQ(info.frame_count, expected.size());
            const double period = 27'000'000.0 / info.frame_rate;
            for (const uint32_t frame : {45u, 30u, 21u, 38u}) {
                reader.picture();
                ASSERT_EQ(mpegInSeekFrame(&info, frame), 0u)
                    << frame << testing::PrintToString(reader.host().take_errors());
                EXPECT_TRUE(reader.delivered() == expected[frame]) << frame;
                const double run_in_start = double(info.video_start_time) + (frame - kRunIn) * period;
                EXPECT_LE(double(info.published_key_time), run_in_start + period / 2) << frame;
            }
        }
    }
}

/// The times of ffmpeg's pictures of the first video stream, in 27 MHz ticks, in the order it gives them.
std::vector<int64_t> ffmpeg_picture_times(const std::string& path) {
    const Bytes text = output_of(
        "ffprobe -v fatal -select_streams v:0 -show_entries frame=best_effort_timestamp_time "
        "-of default=nw=1:nk=1 '" +
        path + "'");
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::vector<int64_t> times;
    for (std::string line; std::getline(lines, line);)
        times.push_back(line.empty() || line == "N/A" ? -1 : std::llround(std::stod(line) * 27'000'000.0));
    return times;
}

// Each delivered picture tells the time of the packet that it came in (`picture_time`), also for the
// codecs whose frames are decoded one at a time without a decoder that keeps times (DV, Motion JPEG):
// reading in order and after seeks in shuffled order, the pictures stand as far apart as ffmpeg's.
TEST(ContainerFrames, EachPictureHasTheTimeOfItsPacket) {
    const Case cases[] = {{"dv_pcm.mxf", true},
                          {"road_dv_alaw.mov", true},
                          {"j2k_pcm24.mxf", true},
                          {"cf_mjpeg_ac3.mkv", false},
                          {"cf_mjpeg_ac3.mkv", true, false},
                          {"road_mjpeg_alaw.avi", false},
                          {"road_mjpeg_ms_adpcm.mov", true}};
    for (const Case& param : cases) {
        SCOPED_TRACE(std::string(param.fixture) + (param.external_frame ? " into the host's frame" : ""));
        const std::string path = fixture(param.fixture);
        const std::vector<int64_t> expected = ffmpeg_picture_times(path);
        Reader reader(param);
        ASSERT_TRUE(reader.open(path)) << testing::PrintToString(reader.host().take_errors());
        mpegInInfo& info = reader.info();
        ASSERT_EQ(info.frame_count, expected.size());
        ASSERT_GE(expected[0], 0);
        std::vector<int64_t> in_order;
        for (uint32_t result = mpegInSeekFrame(&info, 0); result == 0; result = mpegInGetNextFrame(&info))
            in_order.push_back(info.picture_time);
        ASSERT_EQ(in_order.size(), expected.size());
        if (in_order[0] < 0) {
            ADD_FAILURE() << "the first picture has no time";
            continue;
        }
        // The library counts from the start of its own time line; a tick of rounding either way is allowed.
        const auto off = [&](size_t frame, int64_t time) {
            return time < 0 || std::abs((time - in_order[0]) - (expected[frame] - expected[0])) > 1;
        };
        std::vector<int> wrong;
        for (size_t frame = 0; frame < in_order.size(); ++frame) {
            if (off(frame, in_order[frame])) wrong.push_back(int(frame));
        }
        EXPECT_EQ(wrong, std::vector<int>{}) << "in order";
        std::vector<int> order(expected.size());
        for (size_t frame = 0; frame < order.size(); ++frame) order[frame] = static_cast<int>(frame);
        std::shuffle(order.begin(), order.end(), std::mt19937(11));
        order.resize(std::min<size_t>(order.size(), 12));
        wrong.clear();
        for (const int frame : order) {
            if (mpegInSeekFrame(&info, uint32_t(frame)) != 0 || off(size_t(frame), info.picture_time))
                wrong.push_back(frame);
        }
        EXPECT_EQ(wrong, std::vector<int>{}) << "after seeks";
    }
}

}  // namespace
}  // namespace trovix::test
