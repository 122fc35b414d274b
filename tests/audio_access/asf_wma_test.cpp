// WMA of ASF files through the exported sample functions, the real ASF demuxer and the WMA decoder module:
// in order as FFmpeg decodes it, and after seeks to any sample as reading in order gives it.
#include <gtest/gtest.h>
#include <trovix/mpegin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include "tests/audio_access/audio_host.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

struct WmaCase {
    const char* fixture;
    /// Of a sample after a seek, against reading in order.
    int32_t seek_tolerance;
};

int16_t sample_at(const Bytes& bytes, size_t index) {
    return static_cast<int16_t>(bytes[2 * index] | bytes[2 * index + 1] << 8);
}

class AsfWma : public testing::TestWithParam<WmaCase> {};

TEST_P(AsfWma, ReadsFfmpegsSamplesInOrderAndAfterShuffledSeeks) {
    const std::string path = fixture(GetParam().fixture);
    const Bytes expected = ffmpeg_output(path, "-map 0:a:0 -f s16le");
    AudioHost host;
    ASSERT_TRUE(host.open(path, false)) << host.last_error();
    mpegInInfo& info = host.info();
    ASSERT_TRUE(info.audio_present) << host.last_error();
    const size_t frame_bytes = info.bytes_per_sample_frame;
    const auto decoded = static_cast<int64_t>(expected.size() / frame_bytes);
    // The stream's stated duration runs to the end of its last object.
    ASSERT_GE(info.total_samples, decoded);
    ASSERT_LT(info.total_samples, decoded + info.sample_rate / 10);

    Bytes read(expected.size());
    for (int64_t at = 0; at < decoded;) {
        const auto count = static_cast<int32_t>(std::min<int64_t>(1000 + at % 777, decoded - at));
        ASSERT_EQ(mpegInGetNextSample(&info, &read[size_t(at) * frame_bytes], count), count) << at;
        at += count;
    }
    EXPECT_TRUE(read == expected);

    std::mt19937 random(5);
    std::vector<int64_t> wrong;
    for (int seek = 0; seek < 40; ++seek) {
        const int64_t sample = std::uniform_int_distribution<int64_t>(0, decoded - 3000)(random);
        Bytes got(3000 * frame_bytes);
        if (mpegInSeekSample64(&info, got.data(), sample, 3000) != 3000) {
            wrong.push_back(sample);
            continue;
        }
        const size_t first = size_t(sample) * frame_bytes / 2;
        int32_t largest = 0;
        for (size_t i = 0; i < got.size() / 2; ++i)
            largest = std::max(largest, std::abs(sample_at(got, i) - sample_at(expected, first + i)));
        if (largest > GetParam().seek_tolerance) wrong.push_back(sample);
    }
    EXPECT_EQ(wrong, std::vector<int64_t>{});
}

INSTANTIATE_TEST_SUITE_P(Files, AsfWma,
                         testing::Values(WmaCase{"wma2_44k_stereo.asf", 0}, WmaCase{"wma2_22k_mono.asf", 0},
                                         WmaCase{"wma1_32k_stereo.asf", 0}, WmaCase{"road_wma1_gst.asf", 0}),
                         [](const auto& param) {
                             std::string name = param.param.fixture;
                             for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
}  // namespace trovix::test
