// The audio of DVD titles through the exported sample functions, against FFmpeg's decode of the video
// objects: read in order, and after seeks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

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

/// FFmpeg's packets of an audio stream of a file, each with its time stamp at 90 kHz.
struct TimedPacket {
    int64_t pts = 0;
    Bytes bytes;
};

std::vector<TimedPacket> ffmpeg_packets(const std::string& path, int stream) {
    const std::string selected = "a:" + std::to_string(stream);
    const Bytes text = output_of("ffprobe -v fatal -select_streams " + selected +
                                 " -show_entries packet=pts,size -of csv=p=0 '" + path + "'");
    const Bytes joined = ffmpeg_output(path, "-map 0:" + selected + " -c copy -f data");
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::vector<TimedPacket> packets;
    size_t at = 0;
    for (std::string line; std::getline(lines, line);) {
        long long pts = 0;
        size_t size = 0;
        if (std::sscanf(line.c_str(), "%lld,%zu", &pts, &size) != 2 || at + size > joined.size()) continue;
        packets.push_back(
            {pts, Bytes(joined.begin() + ptrdiff_t(at), joined.begin() + ptrdiff_t(at + size))});
        at += size;
    }
    return packets;
}

// AC-3 of a title passed through: the frames of the title, each whole and one of FFmpeg's packets of the
// video objects, in their order and with none left out, from the one that holds sample 0 to the one that
// holds the title's last sample; a seek hands out the frame that holds the sample sought.
TEST(DvdAudioPassThrough, Ac3GivesTheTitlesFramesAsFfmpegsPackets) {
    const std::vector<TimedPacket> packets = ffmpeg_packets(DvdDisc::original("VTS_01_1.VOB"), 0);
    ASSERT_GT(packets.size(), 200u);
    const DvdDisc disc;
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost host;
        mpegInInfo& info = host.info();
        info.audio_stream = 0;
        info.ac3_audio_stream = 1;
        info.audio_passthrough = 1;
        ASSERT_TRUE(host.open(disc.file("VTS_01_0.IFO"), index_mode)) << host.last_error();
        ASSERT_TRUE(info.audio_present) << host.last_error();
        ASSERT_EQ(info.audio_type, AUDIO_AC3);
        ASSERT_EQ(info.samples_per_frame, 1536);
        std::vector<uint8_t> room(size_t{2} * info.max_audio_frame_bytes);
        std::vector<Bytes> frames;
        for (int request = 0; request < 10000 && mpegInGetNextSample(&info, room.data(), 1) == 1; ++request)
            frames.emplace_back(room.begin(), room.begin() + info.coded_bytes_returned);
        const int64_t per_frame = info.samples_per_frame;
        ASSERT_EQ(int64_t(frames.size()), (info.total_samples + per_frame - 1) / per_frame);
        const auto first = std::find_if(packets.begin(), packets.end(),
                                        [&](const TimedPacket& packet) { return packet.bytes == frames[0]; });
        ASSERT_NE(first, packets.end());
        ASSERT_LE(size_t(packets.end() - first), packets.size());
        ASSERT_GE(size_t(packets.end() - first), frames.size());
        for (size_t frame = 0; frame < frames.size(); ++frame) {
            ASSERT_TRUE(frames[frame] == first[ptrdiff_t(frame)].bytes) << "frame " << frame;
        }
        for (const int64_t sample : {info.total_samples - 1, int64_t{0}, per_frame * 40 + 5, per_frame - 1}) {
            SCOPED_TRACE(sample);
            ASSERT_EQ(mpegInSeekSample64(&info, room.data(), sample, 1), 1) << host.last_error();
            const Bytes& expected = frames[size_t(sample / per_frame)];
            ASSERT_EQ(info.coded_bytes_returned, expected.size());
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), room.begin()));
        }
    }
}

}  // namespace
}  // namespace trovix::test
