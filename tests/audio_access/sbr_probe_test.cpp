// The open's probe for SBR that AAC frames carry without their headers saying so, on ADTS streams assembled
// element by element (FFmpeg's encoder makes no HE-AAC), through the exported functions and the AAC decoder
// module.
#include <gtest/gtest.h>
#include <trovix/mpegin.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "tests/audio_access/audio_host.h"
#include "tests/parsers/aac_syntax.h"

namespace trovix::test {
namespace {

constexpr unsigned k24000 = 6;
constexpr int kFrames = 40;
struct SbrCase {
    const char* name;
    Bytes block;
    unsigned channel_configuration;
    uint32_t sample_rate;
    uint32_t channels;
    int32_t samples_per_frame;
};

TEST(SbrProbe, TheOpenDescribesWhatTheDecoderWillGive) {
    const SbrHeaderFields valid;
    SbrHeaderFields beyond_limits;
    beyond_limits.xover_band = 7;  // Past the end of the master table: no usable band tables.
    const SbrCase cases[] = {
        // A one-channel core with a usable header is delivered as two channels at twice the rate.
        {"mono core", with_sbr(kSce, sbr_single_channel(&valid)), 1, 48000, 2, 2048},
        {"mono core, header beyond the limits", with_sbr(kSce, sbr_single_channel(&beyond_limits)), 1, 48000,
         1, 2048},
        {"channel pair", with_sbr(kCpe, sbr_channel_pair(&valid, true)), 2, 48000, 2, 2048},
        // SBR data belongs to the channel element just before the fill element, never to an LFE.
        {"after an LFE element",
         [&] {
             BitWriter w;
             silent_element(w, kSce);
             silent_element(w, kLfe);
             fill_element(w, SPL_AAC::EXT_SBR_DATA, sbr_single_channel(&valid));
             return raw_block(w);
         }(),
         1, 24000, 1, 1024},
    };
    const ScratchFolder folder;
    for (const SbrCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes frame =
            adts_frame(c.block, {.sampling_index = k24000, .channel_configuration = c.channel_configuration});
        Bytes stream;
        for (int i = 0; i < kFrames; ++i) stream.insert(stream.end(), frame.begin(), frame.end());
        const std::string path = folder.file("he.aac");
        write_file(path, stream);

        AudioHost host;
        ASSERT_TRUE(host.open(path, false)) << testing::PrintToString(host.errors);
        mpegInInfo& info = host.info();
        ASSERT_TRUE(info.audio_present) << host.last_error();
        EXPECT_EQ(info.sample_rate, c.sample_rate);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.bytes_per_sample_frame, 2 * c.channels);
        EXPECT_EQ(info.samples_per_frame, c.samples_per_frame);
        // The decoder gives as many samples as the open announced.
        std::vector<int16_t> samples(static_cast<size_t>(info.total_samples) * info.channels);
        const auto count = static_cast<int32_t>(info.total_samples);
        EXPECT_EQ(mpegInGetNextSample(&info, reinterpret_cast<uint8_t*>(samples.data()), count), count)
            << host.last_error();
        EXPECT_NEAR(static_cast<double>(info.total_samples), double{kFrames} * c.samples_per_frame,
                    c.samples_per_frame);
    }
}

int largest_difference(const int16_t* a, const int16_t* b, size_t count) {
    int largest = 0;
    for (size_t i = 0; i < count; ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

/// Reads the whole stream in order and seeks into it, in both modes.
void check_sbr_seeks(const std::string& path, int noise) {
    const std::vector<int16_t> expected = as_samples(ffmpeg_output(path, "-f s16le"));
    ASSERT_EQ(ffprobe_stream(path, "a:0").at("sample_rate"), "48000");
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost host;
        ASSERT_TRUE(host.open(path, index_mode)) << host.last_error();
        mpegInInfo& info = host.info();
        ASSERT_EQ(info.sample_rate, 48000u);
        ASSERT_EQ(info.channels, 2u);
        // FFmpeg decodes every frame whole; an MP4 file may say that the samples end before the last does.
        EXPECT_LE(info.total_samples, static_cast<int64_t>(expected.size() / 2));
        EXPECT_GT(info.total_samples, static_cast<int64_t>(expected.size() / 2) - 2048);
        const std::vector<int16_t> in_order = as_samples(read_in_requests(info));
        ASSERT_EQ(in_order.size(), static_cast<size_t>(info.total_samples) * 2) << host.last_error();
        const size_t compared = std::min(in_order.size(), expected.size());
        EXPECT_LE(largest_difference(in_order.data(), expected.data(), compared), 0);
        std::mt19937 random(11);
        for (int seek = 0; seek < 30; ++seek) {
            const int64_t sample = std::uniform_int_distribution<int64_t>(0, info.total_samples - 1)(random);
            const int32_t count = std::uniform_int_distribution<int32_t>(1, 3000)(random);
            const auto delivered =
                static_cast<int32_t>(std::min<int64_t>(count, info.total_samples - sample));
            std::vector<int16_t> got(static_cast<size_t>(count) * 2);
            ASSERT_EQ(mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(got.data()), sample, count),
                      delivered)
                << host.last_error();
            EXPECT_LE(largest_difference(got.data(), &in_order[sample * 2], size_t(delivered) * 2), noise)
                << "seek to " << sample << " for " << count;
        }
        // The long decode of such a seek comes after the checks of the request.
        std::vector<int16_t> room(20);
        EXPECT_EQ(mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(room.data()), info.total_samples, 10),
                  -1);
        EXPECT_NE(host.last_error().find("is greater then the total number of samples"), std::string::npos);
        mpegInSleepFiles(&info);
        EXPECT_EQ(mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(room.data()), 100000, 10), -1);
        EXPECT_EQ(host.last_error(), "Sleep mode is active");
        ASSERT_EQ(mpegInWakeFiles(&info), 0) << host.last_error();
        ASSERT_EQ(mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(room.data()), 100000, 10), 10);
        EXPECT_LE(largest_difference(room.data(), &in_order[100000 * 2], room.size()), noise);
    }
}

// A restarted decoder applies SBR only after it has seen its header, and the SBR of a frame depends on the
// frames before it; a seek decodes from far enough before the sample that it comes out as reading in order
// gives it. The stream is real AAC core audio (a sweep per channel) with SBR data added to every frame. The
// SBR noise generator runs on through the stream, so samples after a seek differ by its noise, far below the
// thousands by which they differ when the seek decodes from one frame before.
TEST(SbrSeek, SeeksGiveWhatReadingInOrderGives) {
    constexpr int kNoise = 64;
    const SbrHeaderFields valid;
    const Bytes stream =
        with_sbr_added(read_file(fixture("aac_24000_stereo_core.aac")), sbr_channel_pair(&valid, true));
    const ScratchFolder folder;
    const std::string elementary = folder.file("he_stereo.aac");
    write_file(elementary, stream);
    for (const char* kind : {"aac", "ts", "mp4"}) {
        SCOPED_TRACE(kind);
        const std::string path = folder.file(std::string("he_stereo_copy.") + kind);
        if (std::string(kind) == "aac") {
            write_file(path, stream);
        } else {
            output_of("ffmpeg -nostdin -v error -y -i " + elementary + " -c copy " + path);
        }
        check_sbr_seeks(path, kNoise);
    }
}

}  // namespace
}  // namespace trovix::test
