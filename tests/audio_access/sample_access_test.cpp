// Samples through the exported sample functions and the real decoder modules, compared with FFmpeg's decode
// of the same file.
#include <gtest/gtest.h>
#include <trovix/mpegin.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/audio_access/audio_host.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

struct AudioCase {
    const char* fixture;
    uint32_t channels;
    uint32_t sample_rate;
    /// How far a sample after a seek may differ from the one read in order: MPEG audio rounds with a state
    /// carried from frame to frame, and the AC-3 and AAC decoders draw noise from a generator that runs on
    /// through the stream. Far below what one sample of the sweeps moves, so that a wrong offset shows.
    int tolerance;
    /// FFmpeg decodes the whole of the last frame; the container says where the samples end.
    bool ends_where_the_container_says = false;
};

std::string case_name(const testing::TestParamInfo<AudioCase>& info) {
    std::string name = info.param.fixture;
    for (char& c : name) {
        if (c == '.') c = '_';
    }
    return name;
}

/// Interleaved 16-bit samples.
std::vector<int16_t> as_samples(const Bytes& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

class SampleAccess : public testing::TestWithParam<AudioCase> {
protected:
    void SetUp() override {
        path_ = fixture(GetParam().fixture);
        expected_ = as_samples(ffmpeg_output(path_, "-map 0:a:0 -f s16le"));
        if (GetParam().ends_where_the_container_says) {
            const double seconds = std::stod(ffprobe_stream(path_, "a:0").at("duration"));
            const auto samples = static_cast<size_t>(std::llround(seconds * GetParam().sample_rate));
            expected_.resize(std::min(expected_.size(), samples * GetParam().channels));
        }
    }

    int64_t expected_samples() const { return static_cast<int64_t>(expected_.size() / GetParam().channels); }

    std::string path_;
    std::vector<int16_t> expected_;
};

// Without the setting to keep it, the audio that is played before the video's first picture is left out:
// sample 0 is the one heard with the first picture.
TEST_P(SampleAccess, AudioBeforeTheVideoIsLeftOut) {
    const AudioCase& param = GetParam();
    AudioHost host;
    // The decoders of MPEG-4 Part 2 write into the host's frame only; without one the video would be left
    // out.
    host.info().use_external_frame = 1;
    ASSERT_TRUE(host.open(path_, false, false)) << host.last_error();
    mpegInInfo& info = host.info();
    ASSERT_TRUE(info.audio_present) << host.last_error();
    int64_t left_out = 0;
    if (info.video_present) {
        const double lead = std::stod(ffprobe_stream(path_, "v:0").at("start_time")) -
                            std::stod(ffprobe_stream(path_, "a:0").at("start_time"));
        left_out = std::max<int64_t>(0, std::llround(lead * param.sample_rate));
    }
    std::vector<int16_t> read(static_cast<size_t>(std::min<int64_t>(info.total_samples, 4096)) *
                              param.channels);
    const auto count = static_cast<int32_t>(read.size() / param.channels);
    ASSERT_EQ(mpegInGetNextSample(&info, reinterpret_cast<uint8_t*>(read.data()), count), count);
    const auto from = static_cast<size_t>(left_out) * param.channels;
    ASSERT_LE(from + read.size(), expected_.size());
    int worst = 0;
    for (size_t i = 0; i < read.size(); ++i) worst = std::max(worst, std::abs(read[i] - expected_[from + i]));
    EXPECT_LE(worst, param.tolerance) << left_out << " samples left out";
}

TEST_P(SampleAccess, ReadingInOrderGivesFfmpegsSamples) {
    const AudioCase& param = GetParam();
    AudioHost host;
    ASSERT_TRUE(host.open(path_, false)) << host.last_error();
    mpegInInfo& info = host.info();
    ASSERT_TRUE(info.audio_present) << host.last_error();
    EXPECT_EQ(info.channels, param.channels);
    EXPECT_EQ(info.sample_rate, param.sample_rate);
    EXPECT_EQ(info.bytes_per_sample_frame, 2 * param.channels);
    ASSERT_EQ(info.total_samples, expected_samples());

    // Requests of sizes that cut frames anywhere.
    const int32_t sizes[] = {1, 333, 4096, 1152, 7, 2000};
    std::vector<int16_t> read(expected_.size());
    int64_t at = 0;
    for (size_t request = 0; at < info.total_samples; ++request) {
        const int32_t count =
            static_cast<int32_t>(std::min<int64_t>(sizes[request % 6], info.total_samples - at));
        ASSERT_EQ(mpegInGetNextSample(&info, reinterpret_cast<uint8_t*>(&read[at * param.channels]), count),
                  count)
            << "at " << at << ": " << host.last_error();
        ASSERT_EQ(info.bytes_returned, static_cast<int32_t>(count * info.bytes_per_sample_frame));
        at += count;
        ASSERT_EQ(info.current_sample, at);
    }
    EXPECT_TRUE(read == expected_);
}

TEST_P(SampleAccess, SeeksInAnyOrderGiveWhatReadingInOrderGives) {
    const AudioCase& param = GetParam();
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost host;
        ASSERT_TRUE(host.open(path_, index_mode)) << host.last_error();
        mpegInInfo& info = host.info();
        ASSERT_EQ(info.total_samples, expected_samples());
        std::mt19937 random(7);
        int wrong = 0;
        for (int seek = 0; seek < 40; ++seek) {
            const int64_t sample = std::uniform_int_distribution<int64_t>(0, info.total_samples - 1)(random);
            const int32_t count = std::uniform_int_distribution<int32_t>(1, 3000)(random);
            const int32_t expected_count =
                static_cast<int32_t>(std::min<int64_t>(count, info.total_samples - sample));
            std::vector<int16_t> got(static_cast<size_t>(count) * param.channels, 0x5555);
            ASSERT_EQ(mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(got.data()), sample, count),
                      expected_count)
                << "sample " << sample << ": " << host.last_error();
            // A read on after the seek continues where it ended.
            std::vector<int16_t> more(100 * param.channels);
            const bool reads_on = sample + expected_count + 100 <= info.total_samples;
            if (reads_on) {
                ASSERT_EQ(mpegInGetNextSample(&info, reinterpret_cast<uint8_t*>(more.data()), 100), 100);
            }
            int largest = 0;
            for (size_t i = 0; i < static_cast<size_t>(expected_count) * param.channels; ++i) {
                largest = std::max(largest, std::abs(got[i] - expected_[sample * param.channels + i]));
            }
            for (size_t i = 0; reads_on && i < more.size(); ++i) {
                const size_t there = static_cast<size_t>(sample + expected_count) * param.channels + i;
                largest = std::max(largest, std::abs(more[i] - expected_[there]));
            }
            if (largest > param.tolerance) {
                ++wrong;
                ADD_FAILURE() << "seek to " << sample << " for " << count << " is off by " << largest;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, SampleAccess,
    testing::Values(
        AudioCase{"mpeg2_mp2.ts", 2, 48000, 1}, AudioCase{"mpeg2_mp2.mpg", 2, 48000, 1},
        AudioCase{"mp2_mono.ts", 1, 44100, 1}, AudioCase{"mp3_stereo.ts", 2, 48000, 1},
        AudioCase{"mp3_vbr.mpg", 2, 44100, 1}, AudioCase{"ac3_surround.ts", 6, 48000, 64},
        AudioCase{"ac3_stereo.mpg", 2, 48000, 64}, AudioCase{"aac_surround.ts", 6, 48000, 64},
        AudioCase{"aac_mono.ts", 1, 32000, 64}, AudioCase{"avc_aac.ts", 2, 48000, 64},
        AudioCase{"cf_mpeg4_aac.mp4", 2, 48000, 64, true},
        AudioCase{"cf_mpeg4_aac_faststart.mp4", 2, 48000, 64, true},
        AudioCase{"cf_mpeg4_mp3.avi", 2, 48000, 1}, AudioCase{"cf_mpeg4_ac3.mkv", 2, 48000, 64},
        AudioCase{"cf_mpeg4_mp3.mp4", 2, 48000, 1, true}, AudioCase{"cf_mpeg4_ac3.mp4", 2, 48000, 64, true},
        AudioCase{"cf_mpeg4_aac.mkv", 2, 48000, 64},
        AudioCase{"cf_mpeg4_aac_no_edits.mp4", 2, 48000, 64, true},
        AudioCase{"cf_late_video.mp4", 2, 48000, 64, true}, AudioCase{"cf_late_video.mkv", 2, 48000, 64},
        AudioCase{"cf_mpeg4_eac3.mkv", 2, 48000, 64}, AudioCase{"cf_mpeg4_eac3.mp4", 2, 48000, 64, true}),
    case_name);

class SampleRequests : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host_.open(fixture("mp2_mono.ts"), false)) << host_.last_error(); }

    AudioHost host_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(1 << 16);
};

TEST_F(SampleRequests, RefusesWhatCannotBeServed) {
    mpegInInfo& info = host_.info();
    const int64_t total = info.total_samples;
    EXPECT_EQ(mpegInGetNextSample(&info, nullptr, 0), 0);
    EXPECT_TRUE(host_.errors.empty());
    EXPECT_EQ(mpegInGetNextSample(&info, nullptr, 10), -1);
    EXPECT_EQ(host_.last_error(), "Invalid destination buffer");
    EXPECT_EQ(mpegInSeekSample64(&info, buffer_.data(), total, 10), -1);
    EXPECT_NE(host_.last_error().find("is greater then the total number of samples"), std::string::npos);
    EXPECT_EQ(mpegInSeekSample64(&info, buffer_.data(), -5, 10), -1);
    EXPECT_EQ(mpegInGetNextSample(nullptr, buffer_.data(), 10), -1);
    EXPECT_EQ(mpegInSeekSample(nullptr, buffer_.data(), 0, 10), -1);
}

TEST_F(SampleRequests, ARequestPastTheEndIsShortenedAndTheNextFails) {
    mpegInInfo& info = host_.info();
    const int64_t total = info.total_samples;
    ASSERT_EQ(mpegInSeekSample64(&info, buffer_.data(), total - 10, 1000), 10);
    EXPECT_EQ(info.current_sample, total);
    EXPECT_EQ(mpegInGetNextSample(&info, buffer_.data(), 1), -1);
    EXPECT_NE(host_.last_error().find("Requested sample"), std::string::npos);
    // A seek back makes it readable again, and a seek with nothing asked for only positions.
    EXPECT_EQ(mpegInSeekSample(&info, nullptr, 5, 0), 0);
    EXPECT_EQ(info.current_sample, 5);
    EXPECT_EQ(mpegInGetNextSample(&info, buffer_.data(), 3), 3);
}

TEST(DamagedAudio, ACutStreamGivesFfmpegsSamplesThenSilence) {
    ScratchFolder folder;
    const Bytes whole = read_file(fixture("mp2_mono.ts"));
    // Cut within a transport packet in the middle of the file.
    const std::string cut = folder.file("cut.ts");
    write_file(cut, std::span(whole).first(whole.size() / 2 + 100));
    const std::vector<int16_t> expected = as_samples(ffmpeg_output(cut, "-map 0:a:0 -f s16le"));
    AudioHost host;
    ASSERT_TRUE(host.open(cut, false)) << host.last_error();
    mpegInInfo& info = host.info();
    ASSERT_GE(info.total_samples, static_cast<int64_t>(expected.size()) - 1152);
    std::vector<int16_t> read(static_cast<size_t>(info.total_samples) + 1152, 0x5555);
    ASSERT_EQ(mpegInGetNextSample(&info, reinterpret_cast<uint8_t*>(read.data()),
                                  static_cast<int32_t>(info.total_samples)),
              info.total_samples);
    // The frame that the cut shortened is silence, as is anything after it; FFmpeg decodes what it can of it.
    const size_t total = static_cast<size_t>(info.total_samples);
    size_t same = 0;
    while (same < std::min(expected.size(), total) && read[same] == expected[same]) ++same;
    EXPECT_GE(same, total - static_cast<size_t>(info.samples_per_frame));
    for (size_t i = same; i < total; ++i) ASSERT_EQ(read[i], 0) << i;
}

}  // namespace
}  // namespace trovix::test
