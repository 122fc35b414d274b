// The audio of DVD titles through the exported sample functions, against FFmpeg's decode of the video
// objects: read in order, and after seeks.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/audio_access/audio_host.h"
#include "tests/dvd/dvd_disc.h"

namespace trovix::test {
namespace {

struct DvdAudio {
    const char* information_file;
    const char* video_objects;
    int ffmpeg_stream;  ///< Its number among the audio streams of the video objects, as FFmpeg counts them.
    int32_t mpegInInfo::*selection;
    const char* name;
    /// What a sample after a seek may differ by from the one read in order: the decoders of MPEG audio and
    /// AC-3 carry state from frame to frame. Far below what a sample of the sweeps moves.
    int tolerance;
};

const DvdAudio kAudio[] = {
    {"VTS_01_0.IFO", "VTS_01_1.VOB", 0, &mpegInInfo::ac3_audio_stream, "ac3", 64},
    {"VTS_01_0.IFO", "VTS_01_1.VOB", 1, &mpegInInfo::audio_stream, "mp2", 1},
    {"VTS_02_0.IFO", "VTS_02_1.VOB", 0, &mpegInInfo::lpcm_audio_stream, "lpcm", 0},
};

std::vector<int16_t> as_samples(const Bytes& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

class DvdAudioStreams : public testing::TestWithParam<DvdAudio> {
protected:
    void SetUp() override {
        const DvdAudio& param = GetParam();
        host_.info().audio_stream = 0;
        host_.info().*param.selection = 1;
        host_.info().output_flags |= MPEGIN_OUTPUT_AUDIO;
        ASSERT_TRUE(host_.open(disc_.file(param.information_file), false)) << host_.last_error();
        ASSERT_GT(host_.info().total_samples, 0);
        expected_ =
            as_samples(ffmpeg_output(DvdDisc::original(param.video_objects),
                                     "-map 0:a:" + std::to_string(param.ffmpeg_stream) + " -f s16le"));
        // The title's samples come first in the video objects.
        ASSERT_GE(int64_t(expected_.size()), host_.info().total_samples * 2);
    }

    DvdDisc disc_;
    AudioHost host_;
    std::vector<int16_t> expected_;
};

TEST_P(DvdAudioStreams, ReadInOrderAreFfmpegsSamples) {
    mpegInInfo& info = host_.info();
    ASSERT_EQ(info.channels, 2u);
    std::vector<int16_t> read(size_t(info.total_samples) * 2);
    int64_t at = 0;
    while (at < info.total_samples) {
        const auto count = int32_t(std::min<int64_t>(4000, info.total_samples - at));
        ASSERT_EQ(mpegInGetNextSample(&info, reinterpret_cast<uint8_t*>(&read[size_t(at) * 2]), count), count)
            << "at " << at << ": " << host_.last_error();
        at += count;
    }
    int wrong = 0;
    for (size_t i = 0; i < read.size(); ++i) wrong += read[i] != expected_[i];
    EXPECT_EQ(wrong, 0);
}

TEST_P(DvdAudioStreams, SoughtAreWhatReadingInOrderGives) {
    mpegInInfo& info = host_.info();
    std::mt19937 random(11);
    int wrong = 0;
    for (int seek = 0; seek < 25; ++seek) {
        const int64_t sample = std::uniform_int_distribution<int64_t>(0, info.total_samples - 1)(random);
        const int32_t count = std::uniform_int_distribution<int32_t>(1, 3000)(random);
        const auto expected_count = int32_t(std::min<int64_t>(count, info.total_samples - sample));
        std::vector<int16_t> got(size_t(count) * 2);
        ASSERT_EQ(mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(got.data()), sample, count),
                  expected_count)
            << "sample " << sample << ": " << host_.last_error();
        int largest = 0;
        for (size_t i = 0; i < size_t(expected_count) * 2; ++i)
            largest = std::max(largest, std::abs(got[i] - expected_[size_t(sample) * 2 + i]));
        if (largest > GetParam().tolerance) {
            ++wrong;
            ADD_FAILURE() << "seek to " << sample << " for " << count << " is off by " << largest;
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Disc, DvdAudioStreams, testing::ValuesIn(kAudio),
                         [](const testing::TestParamInfo<DvdAudio>& audio) {
                             return std::string(audio.param.name);
                         });

}  // namespace
}  // namespace trovix::test
