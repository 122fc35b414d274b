// Samples through the exported sample functions and the real decoder modules, compared with FFmpeg's decode
// of the same file.
#include <gtest/gtest.h>
#include <trovix/module/audio_decoder.h>
#include <trovix/mpegin.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <span>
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
    /// A speech decoder started before the sample sought does not come back to the state of one that ran
    /// from the start: what it gives after a seek fits the samples asked for better than those one sample
    /// before or after.
    bool fits_best = false;
    /// The file whose decode by FFmpeg the samples must equal, when not the fixture itself: the same frames
    /// without what the fixture adds around them.
    const char* decoded_as = nullptr;
};

/// Whether `got`, read after a seek, are the samples of `expected` from `at` on (counted in values, not
/// sample frames): within the tolerance, or as `fits_best` says.
bool lands_on(const AudioCase& param, std::span<const int16_t> got, const std::vector<int16_t>& expected,
              size_t at, int& largest) {
    const auto misfit = [&](ptrdiff_t shift) {
        double sum = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const ptrdiff_t there = static_cast<ptrdiff_t>(at + i) + shift;
            if (there < 0 || static_cast<size_t>(there) >= expected.size()) continue;
            const double difference = got[i] - expected[static_cast<size_t>(there)];
            sum += difference * difference;
        }
        return sum;
    };
    largest = 0;
    for (size_t i = 0; i < got.size() && at + i < expected.size(); ++i)
        largest = std::max(largest, std::abs(got[i] - expected[at + i]));
    if (!param.fits_best) return largest <= param.tolerance;
    const auto channels = static_cast<ptrdiff_t>(param.channels);
    const double aligned = misfit(0);
    return aligned < misfit(-channels) && aligned < misfit(channels);
}

class SampleAccess : public testing::TestWithParam<AudioCase> {
protected:
    void SetUp() override {
        path_ = fixture(GetParam().fixture);
        const char* reference = GetParam().decoded_as;
        expected_ = as_samples(ffmpeg_output(reference ? fixture(reference) : path_, "-map 0:a:0 -f s16le"));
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
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost host;
        ASSERT_TRUE(host.open(path_, index_mode, false)) << host.last_error();
        mpegInInfo& info = host.info();
        ASSERT_TRUE(info.audio_present) << host.last_error();
        int64_t left_out = 0;
        if (info.video_present) {
            const double lead = std::stod(ffprobe_stream(path_, "v:0").at("start_time")) -
                                std::stod(ffprobe_stream(path_, "a:0").at("start_time"));
            left_out = std::max<int64_t>(0, std::llround(lead * param.sample_rate));
        }
        // The index counts every frame; the range scan counts whole frames from the video's start, which
        // may leave out part of the last.
        if (index_mode) {
            EXPECT_EQ(info.total_samples, expected_samples() - left_out);
        } else {
            EXPECT_LE(info.total_samples, expected_samples() - left_out);
            EXPECT_GT(info.total_samples, expected_samples() - left_out - info.samples_per_frame);
        }
        std::vector<int16_t> read(static_cast<size_t>(std::min<int64_t>(info.total_samples, 4096)) *
                                  param.channels);
        const auto count = static_cast<int32_t>(read.size() / param.channels);
        ASSERT_EQ(mpegInGetNextSample(&info, reinterpret_cast<uint8_t*>(read.data()), count), count);
        const auto from = static_cast<size_t>(left_out) * param.channels;
        ASSERT_LE(from + read.size(), expected_.size());
        int worst = 0;
        for (size_t i = 0; i < read.size(); ++i) {
            worst = std::max(worst, std::abs(read[i] - expected_[from + i]));
        }
        EXPECT_LE(worst, param.tolerance) << left_out << " samples left out";
        // Seeks count from the same sample 0.
        std::mt19937 random(5);
        for (int seek = 0; seek < 10; ++seek) {
            const int64_t sample =
                std::uniform_int_distribution<int64_t>(0, info.total_samples - 600)(random);
            std::vector<int16_t> part(size_t{500} * param.channels);
            ASSERT_EQ(mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(part.data()), sample, 500), 500)
                << host.last_error();
            const size_t there = static_cast<size_t>(left_out + sample) * param.channels;
            int largest = 0;
            EXPECT_TRUE(lands_on(param, part, expected_, there, largest))
                << "seek to " << sample << " is off by " << largest;
        }
    }
}

TEST_P(SampleAccess, ReadingInOrderGivesFfmpegsSamples) {
    const AudioCase& param = GetParam();
    const std::map<std::string, std::string> stream = ffprobe_stream(path_, "a:0");
    const bool audio_only = ffprobe_stream(path_, "v:0").empty();
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost host;
        ASSERT_TRUE(host.open(path_, index_mode)) << host.last_error();
        mpegInInfo& info = host.info();
        // An elementary stream whose size does not tell its length is indexed without a word.
        if (audio_only) {
            EXPECT_TRUE(host.errors.empty()) << host.last_error();
        }
        ASSERT_TRUE(info.audio_present) << host.last_error();
        EXPECT_EQ(info.channels, param.channels);
        EXPECT_EQ(info.sample_rate, param.sample_rate);
        EXPECT_EQ(info.bytes_per_sample_frame, 2 * param.channels);
        ASSERT_EQ(info.total_samples, expected_samples());
        // An elementary stream starts at 0; a multiplex at its first time stamp.
        if (stream.at("start_time") != "N/A") {
            EXPECT_NEAR(static_cast<double>(info.audio_start_time) / 27e6, std::stod(stream.at("start_time")),
                        1e-4);
        }

        // Requests of sizes that cut frames anywhere.
        const int32_t sizes[] = {1, 333, 4096, 1152, 7, 2000};
        std::vector<int16_t> read(expected_.size());
        int64_t at = 0;
        for (size_t request = 0; at < info.total_samples; ++request) {
            const int32_t count =
                static_cast<int32_t>(std::min<int64_t>(sizes[request % 6], info.total_samples - at));
            ASSERT_EQ(
                mpegInGetNextSample(&info, reinterpret_cast<uint8_t*>(&read[at * param.channels]), count),
                count)
                << "at " << at << ": " << host.last_error();
            ASSERT_EQ(info.bytes_returned, static_cast<int32_t>(count * info.bytes_per_sample_frame));
            at += count;
            ASSERT_EQ(info.current_sample, at);
        }
        EXPECT_TRUE(read == expected_);
    }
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
            got.resize(static_cast<size_t>(expected_count) * param.channels);
            if (reads_on) got.insert(got.end(), more.begin(), more.end());
            int largest = 0;
            if (!lands_on(param, got, expected_, static_cast<size_t>(sample) * param.channels, largest)) {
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
        AudioCase{"eac3_surround.ts", 6, 48000, 64}, AudioCase{"mpeg2_eac3.ts", 2, 48000, 64},
        AudioCase{"eac3_stereo.eac3", 2, 48000, 64}, AudioCase{"eac3_7_1.ts", 8, 48000, 64},
        AudioCase{"eac3_7_1.eac3", 8, 48000, 64}, AudioCase{"eac3_wide_surround.eac3", 8, 48000, 64},
        AudioCase{"ac3_7_1.ac3", 8, 48000, 64}, AudioCase{"mp2_44k_mono.mp2", 1, 44100, 1},
        AudioCase{"mp2_24k_stereo.mp2", 2, 24000, 1}, AudioCase{"mp3_44k_stereo.mp3", 2, 44100, 1},
        AudioCase{"mp3_vbr.mp3", 2, 44100, 1}, AudioCase{"ac3_44k_surround.ac3", 6, 44100, 128},
        AudioCase{"aac_48000_stereo.aac", 2, 48000, 64}, AudioCase{"aac_latm_mono.ts", 1, 24000, 64},
        AudioCase{"aac_latm_stereo.ts", 2, 44100, 64}, AudioCase{"aac_latm_surround.ts", 6, 48000, 64},
        AudioCase{"cf_mpeg4_aac.mp4", 2, 48000, 64, true},
        AudioCase{"cf_mpeg4_aac_faststart.mp4", 2, 48000, 64, true},
        AudioCase{"cf_mpeg4_mp3.avi", 2, 48000, 1}, AudioCase{"cf_mpeg4_ac3.mkv", 2, 48000, 64},
        AudioCase{"cf_mpeg4_mp3.mp4", 2, 48000, 1, true}, AudioCase{"cf_mpeg4_ac3.mp4", 2, 48000, 64, true},
        AudioCase{"cf_mpeg4_aac.mkv", 2, 48000, 64},
        AudioCase{"cf_mpeg4_aac_no_edits.mp4", 2, 48000, 64, true},
        AudioCase{"cf_late_video.mp4", 2, 48000, 64, true}, AudioCase{"cf_late_video.mkv", 2, 48000, 64},
        AudioCase{"cf_mpeg4_eac3.mkv", 2, 48000, 64}, AudioCase{"cf_mpeg4_eac3.mp4", 2, 48000, 64, true},
        AudioCase{"mpeg4_pcm.avi", 2, 48000, 0}, AudioCase{"mp3_mono.mpg", 1, 32000, 1},
        AudioCase{"ac3_mono.ts", 1, 48000, 64}, AudioCase{"aac_44100_5.1.latm", 6, 44100, 64},
        AudioCase{"amr_nb.3gp", 1, 8000, 0, false, true}, AudioCase{"amr_wb.3gp", 1, 16000, 0, false, true},
        AudioCase{"aac_id3.aac", 2, 48000, 64}, AudioCase{"aac_id3_cover.aac", 1, 44100, 64},
        AudioCase{"mp3_id3.mp3", 2, 44100, 1},
        // The channel mode changes inside the stream: every frame is the stream's, in the first frame's
        // channels, as FFmpeg gives them.
        AudioCase{"mp2_stereo_then_mono.mp2", 2, 48000, 1},
        AudioCase{"mp2_mono_then_stereo.mp2", 1, 48000, 1}, AudioCase{"mp2_stereo_then_mono.ts", 2, 48000, 1},
        // Each syncframe after a 16-byte block, which is none of the audio.
        AudioCase{"ac3_surround_prefixed.ac3", 6, 48000, 64, false, false, "ac3_surround.ac3"}),
    case_name<AudioCase>);

/// In scan mode and in index mode.
class SampleRequests : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.open(fixture("mp2_mono.ts"), GetParam())) << host_.last_error();
    }

    AudioHost host_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(1 << 16);
};

TEST_P(SampleRequests, RefusesWhatCannotBeServed) {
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

TEST_P(SampleRequests, ARequestPastTheEndIsShortenedAndTheNextFails) {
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

// The host turns pass-through on while decoded audio is open: the close releases the decoder with its
// module, so that nothing of the module is called after it went, and the next open decodes as before.
TEST_P(SampleRequests, PassThroughSetWhileOpenLeavesNoDecoderBehind) {
    mpegInInfo& info = host_.info();
    std::vector<uint8_t> before(buffer_.size());
    ASSERT_EQ(mpegInSeekSample64(&info, before.data(), 3000, 1000), 1000) << host_.last_error();
    ASSERT_NE(mpegInGetAudioDecoderInstance(&info), nullptr);
    info.audio_passthrough = 1;
    mpegInClose(&info);
    EXPECT_EQ(mpegInGetAudioDecoderInstance(&info), nullptr);
    info.audio_passthrough = 0;
    ASSERT_TRUE(host_.open(fixture("mp2_mono.ts"), GetParam())) << host_.last_error();
    std::vector<uint8_t> again(buffer_.size());
    ASSERT_EQ(mpegInSeekSample64(&info, again.data(), 3000, 1000), 1000) << host_.last_error();
    EXPECT_EQ(again, before);
}

// A host that has no memory for the audio frame buffer is told so at the open, which goes on with the video,
// and not at its first request for samples.
TEST(AudioFrameBuffer, ALackOfMemoryShowsAtTheOpen) {
    struct Refusing {
        std::vector<std::string> errors;
        static void* allocate(void*, uint64_t size) {
            // 1152 samples a frame of MPEG audio layer II, 128 bytes each.
            return size == 1152 * 128 ? nullptr : std::malloc(size_t(size));
        }
        static void release(void*, void* block) { std::free(block); }
        static int error(void* app, const char* format, ...) {
            char text[1024];
            va_list arguments;
            va_start(arguments, format);
            std::vsnprintf(text, sizeof text, format, arguments);
            va_end(arguments);
            static_cast<Refusing*>(app)->errors.emplace_back(text);
            return 0;
        }
    } host;
    callback_record callbacks{};
    callbacks.app = &host;
    callbacks.malloc = Refusing::allocate;
    callbacks.free = Refusing::release;
    callbacks.err_printf = Refusing::error;
    mpegInInfo* info = mpegInCreate(&callbacks, nullptr);
    ASSERT_NE(info, nullptr);
    mpegInSetComponentPath(info, 0, 0, TROVIX_BIN_DIR "/");
    info->output_fourcc = FOURCC_I420;
    ASSERT_EQ(mpegInOpen(info, fixture("mpeg2_mp2.ts").c_str()), 0);
    EXPECT_EQ(info->video_present, 1u);
    EXPECT_EQ(info->audio_present, 0u);
    EXPECT_NE(
        std::find(host.errors.begin(), host.errors.end(), "Unable to allocate memory for audio frame buffer"),
        host.errors.end());
    mpegInFree(info);
}

TEST_P(SampleRequests, ASleepingInstanceRefusesAndWakesWhereItWas) {
    mpegInInfo& info = host_.info();
    std::vector<uint8_t> before(buffer_.size());
    ASSERT_EQ(mpegInSeekSample64(&info, before.data(), 5000, 2000), 2000);
    ASSERT_EQ(mpegInSeekSample64(&info, buffer_.data(), 3000, 1000), 1000);
    mpegInSleepFiles(&info);
    EXPECT_EQ(mpegInGetNextSample(&info, buffer_.data(), 10), -1);
    EXPECT_EQ(host_.last_error(), "Sleep mode is active");
    host_.errors.clear();
    EXPECT_EQ(mpegInSeekSample64(&info, buffer_.data(), 0, 10), -1);
    EXPECT_EQ(host_.last_error(), "Sleep mode is active");
    ASSERT_EQ(mpegInWakeFiles(&info), 0) << host_.last_error();
    EXPECT_EQ(info.current_sample, 4000);
    // Reading on gives the samples that follow: 4000 to 5999, of which 5000 to 5999 were read before.
    std::vector<uint8_t> after(buffer_.size());
    ASSERT_EQ(mpegInGetNextSample(&info, after.data(), 2000), 2000) << host_.last_error();
    const size_t frame = info.bytes_per_sample_frame;
    const std::vector<int16_t> earlier = as_samples(Bytes(before.begin(), before.begin() + 1000 * frame));
    const std::vector<int16_t> later =
        as_samples(Bytes(after.begin() + 1000 * frame, after.begin() + 2000 * frame));
    int largest = 0;
    for (size_t i = 0; i < earlier.size(); ++i) largest = std::max(largest, std::abs(earlier[i] - later[i]));
    EXPECT_LE(largest, 1);
}

// A file without a known end can be sought to its start only; what is read there is not cut short by a total
// that nobody knows, and reads end with the data.
TEST(OpenEndedAudio, SeeksOnlyToItsStartAndReadsToTheEndOfTheData) {
    const std::string path = fixture("mp2_mono.ts");
    const std::vector<int16_t> expected = as_samples(ffmpeg_output(path, "-map 0:a:0 -f s16le"));
    AudioHost host;
    host.info().open_ended = 1;
    ASSERT_TRUE(host.open(path, false)) << host.last_error();
    mpegInInfo& info = host.info();
    std::vector<int16_t> read(4000);
    EXPECT_EQ(mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(read.data()), 5, 10), -1);
    EXPECT_EQ(host.last_error(), "Invalid sample number 0x0000000000000005, must be 0");
    ASSERT_EQ(mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(read.data()), 0, 4000), 4000)
        << host.last_error();
    EXPECT_TRUE(std::equal(read.begin(), read.end(), expected.begin()));
    int64_t at = 4000;
    for (int request = 0; request < 1000; ++request) {
        const int32_t got = mpegInGetNextSample(&info, reinterpret_cast<uint8_t*>(read.data()), 4000);
        if (got < 0) break;
        ASSERT_EQ(got, 4000);
        const size_t compared =
            std::min<size_t>(4000, expected.size() > size_t(at) ? expected.size() - at : 0);
        EXPECT_TRUE(std::equal(read.begin(), read.begin() + compared, expected.begin() + at)) << "at " << at;
        at += got;
    }
    EXPECT_GE(at, static_cast<int64_t>(expected.size()));
    EXPECT_LT(at, static_cast<int64_t>(expected.size()) + 4000 * 3);
}

INSTANTIATE_TEST_SUITE_P(Modes, SampleRequests, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& mode) {
                             return std::string(mode.param ? "index" : "scan");
                         });

struct DamageCase {
    const char* fixture;
    uint32_t channels;
};

/// Whether `count` sample frames from `at` were all written: the buffer was filled with a pattern before
/// the request that no run of decoded sweeps or silence repeats.
bool all_written(const std::vector<int16_t>& samples, size_t at, size_t count) {
    constexpr int16_t kUnwritten = 0x5555;
    size_t run = 0;
    for (size_t i = at; i < at + count; ++i) {
        run = samples[i] == kUnwritten ? run + 1 : 0;
        if (run == 16) return false;
    }
    return true;
}

class DamagedAudio : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedAudio, ACutStreamGivesFfmpegsSamplesThenSilence) {
    const uint32_t channels = GetParam().channels;
    ScratchFolder folder;
    const std::string original = fixture(GetParam().fixture);
    const Bytes whole = read_file(original);
    // Cut within a packet in the middle of the file.
    const std::string cut = folder.file(std::string("cut") + original.substr(original.rfind('.')));
    write_file(cut, std::span(whole).first(whole.size() / 2 + 100));
    const std::vector<int16_t> expected = as_samples(ffmpeg_output(cut, "-map 0:a:0 -f s16le"));
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost host;
        ASSERT_TRUE(host.open(cut, index_mode)) << host.last_error();
        mpegInInfo& info = host.info();
        const auto frame = static_cast<size_t>(info.samples_per_frame) * channels;
        const size_t total = static_cast<size_t>(info.total_samples) * channels;
        ASSERT_GE(total + frame, expected.size());
        std::vector<int16_t> read(total + frame, 0x5555);
        ASSERT_EQ(mpegInGetNextSample(&info, reinterpret_cast<uint8_t*>(read.data()),
                                      static_cast<int32_t>(info.total_samples)),
                  info.total_samples);
        ASSERT_TRUE(all_written(read, 0, total));
        // The frame that the cut shortened is silence, as is anything after it; FFmpeg decodes what it can
        // of it.
        size_t same = 0;
        while (same < std::min(expected.size(), total) && std::abs(read[same] - expected[same]) <= 64) ++same;
        EXPECT_GE(same + frame, std::min(expected.size(), total));
        for (size_t i = same; i < total; ++i) ASSERT_EQ(read[i], 0) << i;
        // The last samples are reached by a seek too.
        std::vector<int16_t> last(frame, 0x5555);
        const int64_t from = info.total_samples - info.samples_per_frame;
        ASSERT_EQ(
            mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(last.data()), from, info.samples_per_frame),
            info.samples_per_frame)
            << host.last_error();
        EXPECT_TRUE(all_written(last, 0, last.size()));
    }
}

// Bytes overwritten in the middle of the file: what cannot be decoded is silence or a failure with a
// message, and every request ends.
TEST_P(DamagedAudio, OverwrittenBytesGiveSilenceOrAFailureWithAMessage) {
    const uint32_t channels = GetParam().channels;
    ScratchFolder folder;
    const std::string original = fixture(GetParam().fixture);
    Bytes damaged = read_file(original);
    std::mt19937 random(3);
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 6000; ++i) damaged[i] = uint8_t(random());
    const std::string path = folder.file(std::string("damaged") + original.substr(original.rfind('.')));
    write_file(path, damaged);
    const std::vector<int16_t> expected = as_samples(ffmpeg_output(original, "-map 0:a:0 -f s16le"));
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost host;
        ASSERT_TRUE(host.open(path, index_mode)) << host.last_error();
        mpegInInfo& info = host.info();
        ASSERT_GT(info.total_samples, 0);
        const size_t total = static_cast<size_t>(info.total_samples) * channels;
        std::vector<int16_t> read(total, 0x5555);
        const int32_t got = mpegInGetNextSample(&info, reinterpret_cast<uint8_t*>(read.data()),
                                                static_cast<int32_t>(info.total_samples));
        if (got < 0) {
            EXPECT_FALSE(host.last_error().empty());
        } else {
            ASSERT_EQ(got, info.total_samples);
            EXPECT_TRUE(all_written(read, 0, total));
        }
        // The first quarter lies before the damage.
        int largest = 0;
        for (size_t i = 0; got > 0 && i < std::min(total, expected.size()) / 4; ++i) {
            largest = std::max(largest, std::abs(read[i] - expected[i]));
        }
        EXPECT_LE(largest, 64);
        for (int seek = 0; seek < 20; ++seek) {
            const int64_t sample = std::uniform_int_distribution<int64_t>(0, info.total_samples - 1)(random);
            std::vector<int16_t> part(2000 * channels, 0x5555);
            host.errors.clear();
            const int32_t answer =
                mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(part.data()), sample, 2000);
            const auto wanted = static_cast<int32_t>(std::min<int64_t>(2000, info.total_samples - sample));
            if (answer < 0) {
                EXPECT_FALSE(host.last_error().empty()) << "sample " << sample;
            } else {
                EXPECT_EQ(answer, wanted) << "sample " << sample;
                EXPECT_TRUE(all_written(part, 0, static_cast<size_t>(answer) * channels))
                    << "sample " << sample;
            }
        }
    }
}

// The file loses its second half after the open has measured it (and, in index mode, indexed it).
TEST_P(DamagedAudio, DataThatEndsBeforeTheLengthFoundGivesSilenceAfterIt) {
    const uint32_t channels = GetParam().channels;
    ScratchFolder folder;
    const std::string original = fixture(GetParam().fixture);
    const Bytes whole = read_file(original);
    const std::string path = folder.file(std::string("shrinking") + original.substr(original.rfind('.')));
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        write_file(path, whole);
        AudioHost host;
        ASSERT_TRUE(host.open(path, index_mode)) << host.last_error();
        mpegInInfo& info = host.info();
        write_file(path, std::span(whole).first(whole.size() / 2));
        const size_t total = static_cast<size_t>(info.total_samples) * channels;
        std::vector<int16_t> read(total, 0x5555);
        ASSERT_EQ(mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(read.data()), 0,
                                     static_cast<int32_t>(info.total_samples)),
                  info.total_samples)
            << host.last_error();
        EXPECT_TRUE(all_written(read, 0, total));
        EXPECT_TRUE(std::all_of(read.begin() + static_cast<ptrdiff_t>(total * 3 / 4), read.end(),
                                [](int16_t sample) { return sample == 0; }));
        // A seek into what is gone fails with a message, or gives silence.
        host.errors.clear();
        std::vector<int16_t> gone(size_t{1000} * channels, 0x5555);
        const int32_t answer = mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(gone.data()),
                                                  info.total_samples * 7 / 8, 1000);
        if (answer < 0) {
            EXPECT_FALSE(host.last_error().empty());
        } else {
            EXPECT_EQ(answer, 1000);
            EXPECT_TRUE(std::all_of(gone.begin(), gone.end(), [](int16_t sample) { return sample == 0; }));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, DamagedAudio,
                         testing::Values(DamageCase{"mp2_mono.ts", 1}, DamageCase{"mp3_stereo.ts", 2},
                                         DamageCase{"ac3_stereo.mpg", 2}, DamageCase{"aac_surround.ts", 6},
                                         DamageCase{"eac3_surround.ts", 6}, DamageCase{"eac3_stereo.eac3", 2},
                                         DamageCase{"aac_latm_stereo.ts", 2},
                                         DamageCase{"ac3_44k_surround.ac3", 6},
                                         DamageCase{"ac3_surround_prefixed.ac3", 6}),
                         case_name<DamageCase>);

// Two recordings one after the other: the time stamps start again half way. Index mode counts the frames, so
// that every sample of both is read and sought as FFmpeg decodes it.
TEST(IndexMode, ReadsAndSeeksAcrossTimeStampsThatStartAgain) {
    ScratchFolder folder;
    const Bytes once = read_file(fixture("mp2_mono.ts"));
    Bytes twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    const std::string path = folder.file("twice.ts");
    write_file(path, twice);
    const std::vector<int16_t> expected = as_samples(ffmpeg_output(path, "-f s16le"));
    AudioHost host;
    ASSERT_TRUE(host.open(path, true)) << host.last_error();
    mpegInInfo& info = host.info();
    ASSERT_EQ(info.total_samples, static_cast<int64_t>(expected.size()));
    std::vector<int16_t> read(expected.size());
    const auto count = static_cast<int32_t>(info.total_samples);
    ASSERT_EQ(mpegInGetNextSample(&info, reinterpret_cast<uint8_t*>(read.data()), count), count);
    EXPECT_TRUE(read == expected);
    std::mt19937 random(11);
    for (int seek = 0; seek < 20; ++seek) {
        const int64_t sample = std::uniform_int_distribution<int64_t>(0, info.total_samples - 1)(random);
        const auto wanted = static_cast<int32_t>(std::min<int64_t>(1500, info.total_samples - sample));
        std::vector<int16_t> part(static_cast<size_t>(wanted));
        ASSERT_EQ(mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(part.data()), sample, wanted), wanted)
            << host.last_error();
        int largest = 0;
        for (size_t i = 0; i < part.size(); ++i) {
            largest = std::max(largest, std::abs(part[i] - expected[static_cast<size_t>(sample) + i]));
        }
        EXPECT_LE(largest, 1) << "seek to " << sample;
    }
}

// ETSI TS 102 366 annex E: a dependent substream follows the independent one of its access unit and adds
// the channels of its chanmap; one without a chanmap adds none. The count and the channels stay those of the
// 5.1 stream, and the access units decode as FFmpeg decodes them.
TEST(Eac3Substreams, ADependentSubstreamWithoutAChannelMapAddsNoChannels) {
    const std::string path = fixture("eac3_unmapped_dependent.eac3");
    const std::vector<int16_t> expected = as_samples(ffmpeg_output(path, "-f s16le"));
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost host;
        ASSERT_TRUE(host.open(path, index_mode)) << host.last_error();
        mpegInInfo& info = host.info();
        ASSERT_EQ(info.channels, 6u);
        ASSERT_EQ(info.total_samples, static_cast<int64_t>(expected.size() / 6));
        std::vector<int16_t> read(expected.size());
        const auto count = static_cast<int32_t>(info.total_samples);
        ASSERT_EQ(mpegInGetNextSample(&info, reinterpret_cast<uint8_t*>(read.data()), count), count)
            << host.last_error();
        EXPECT_TRUE(read == expected);
        std::vector<int16_t> sought(6 * 1000);
        ASSERT_EQ(mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(sought.data()), 10000, 1000), 1000);
        int largest = 0;
        for (size_t i = 0; i < sought.size(); ++i) {
            largest = std::max(largest, std::abs(sought[i] - expected[6 * 10000 + i]));
        }
        EXPECT_LE(largest, 64);
    }
}

}  // namespace
}  // namespace trovix::test

namespace trovix::test {
namespace {

/// useSameStreamMux of each LOAS frame (ISO/IEC 14496-3, 1.7.2) in a run of frames.
std::vector<bool> loas_frames_without_configuration(const Bytes& frames) {
    std::vector<bool> flags;
    for (size_t at = 0; at + 3 < frames.size();) {
        const size_t length = ((frames[at + 1] & 0x1Fu) << 8) | frames[at + 2];
        flags.push_back((frames[at + 3] & 0x80) != 0);
        at += length + 3;
    }
    return flags;
}

// The multiplex configuration comes every so many frames; a stream cut before one is read from there on, as
// FFmpeg reads it.
TEST(LatmAudio, AStreamThatBeginsWithoutItsConfigurationIsReadFromTheFirstOne) {
    ScratchFolder folder;
    const Bytes whole = read_file(fixture("aac_latm_stereo.ts"));
    const size_t packets = whole.size() / 188;
    const std::string cut = folder.file("cut.ts");
    write_file(cut, std::span(whole).subspan(packets * 3 / 10 * 188));
    const std::vector<bool> flags =
        loas_frames_without_configuration(ffmpeg_output(cut, "-map 0:a:0 -c copy -f data"));
    ASSERT_FALSE(flags.empty());
    ASSERT_TRUE(flags.front()) << "the cut should leave the configuration behind";
    const std::vector<int16_t> expected = as_samples(ffmpeg_output(cut, "-map 0:a:0 -f s16le"));
    AudioHost host;
    ASSERT_TRUE(host.open(cut, false)) << host.last_error();
    mpegInInfo& info = host.info();
    EXPECT_EQ(info.sample_rate, 44100u);
    EXPECT_EQ(info.channels, 2u);
    ASSERT_EQ(info.total_samples * 2, static_cast<int64_t>(expected.size()));
    std::vector<int16_t> read(expected.size());
    ASSERT_EQ(mpegInGetNextSample(&info, reinterpret_cast<uint8_t*>(read.data()),
                                  static_cast<int32_t>(info.total_samples)),
              info.total_samples);
    EXPECT_TRUE(read == expected);
}

}  // namespace
}  // namespace trovix::test

namespace trovix::test {
namespace {

// The host asks the Dolby decoder for the stream's own channels again: plain AC-3 is told apart by its
// first header's audio coding mode and LFE flag, so 5.1 comes back as six channels, as FFmpeg decodes it.
TEST(Ac3Settings, TheStreamsChannelsAreItsCodingModeAndItsLfe) {
    const std::string path = fixture("ac3_surround.ts");
    const std::vector<int16_t> expected = as_samples(ffmpeg_output(path, "-map 0:a:0 -f s16le"));
    AudioHost host;
    ASSERT_TRUE(host.open(path, false)) << host.last_error();
    mpegInInfo& info = host.info();
    ASSERT_EQ(info.ac3_acmod, 7u);
    EXPECT_EQ(info.ac3_lfeon, 1u);
    ddp_decoder_settings settings{};
    ASSERT_EQ(mpegInAudioAuxinfo(&info, 0, DECODER_GET_SETTINGS, &settings, sizeof settings), 0u);
    settings.channels = 0;
    ASSERT_EQ(mpegInAudioAuxinfo(&info, 0, DECODER_SET_SETTINGS, &settings, sizeof settings), 0u)
        << host.last_error();
    EXPECT_EQ(info.channels, 6u);
    EXPECT_EQ(info.bytes_per_sample_frame, 12u);
    std::vector<int16_t> read(6 * 3000);
    ASSERT_EQ(mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(read.data()), 0, 3000), 3000);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), expected.begin()));
}

}  // namespace
}  // namespace trovix::test

namespace trovix::test {
namespace {

// AC-3 with its 16-bit words swapped (sync bytes 77 0B) reads as the stream it was made from, in order and
// after a seek; pass-through hands out its frames as they are coded.
TEST(ByteSwappedAc3, ReadsAsTheStreamInItsOwnOrder) {
    const std::string path = fixture("ac3_byte_swapped.ts");
    const std::string original = fixture("ac3_surround.ts");
    const std::vector<int16_t> expected = as_samples(ffmpeg_output(original, "-map 0:a:0 -f s16le"));
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost host;
        ASSERT_TRUE(host.open(path, index_mode)) << host.last_error();
        mpegInInfo& info = host.info();
        ASSERT_EQ(info.channels, 6u);
        EXPECT_EQ(info.ac3_acmod, 7u);
        EXPECT_EQ(info.ac3_bsid, 8u);
        ASSERT_EQ(info.total_samples, static_cast<int64_t>(expected.size() / 6));
        std::vector<int16_t> read(expected.size());
        const auto count = static_cast<int32_t>(info.total_samples);
        ASSERT_EQ(mpegInGetNextSample(&info, reinterpret_cast<uint8_t*>(read.data()), count), count)
            << host.last_error();
        EXPECT_TRUE(read == expected);
        std::vector<int16_t> sought(6 * 1000);
        ASSERT_EQ(mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(sought.data()), 50000, 1000), 1000);
        int largest = 0;
        for (size_t i = 0; i < sought.size(); ++i) {
            largest = std::max(largest, std::abs(sought[i] - expected[6 * 50000 + i]));
        }
        EXPECT_LE(largest, 64);
    }
    Bytes swapped = ffmpeg_output(original, "-map 0:a:0 -c copy -f data");
    for (size_t at = 0; at + 1 < swapped.size(); at += 2) std::swap(swapped[at], swapped[at + 1]);
    AudioHost host;
    host.info().audio_passthrough = 1;
    ASSERT_TRUE(host.open(path, false)) << host.last_error();
    mpegInInfo& info = host.info();
    std::vector<uint8_t> room(size_t{8} * info.max_audio_frame_bytes);
    Bytes frames;
    for (int32_t got = 0; (got = mpegInGetNextSample(&info, room.data(), 4)) > 0;) {
        frames.insert(frames.end(), room.begin(), room.begin() + info.coded_bytes_returned);
        if (got < 4) break;
    }
    EXPECT_EQ(frames.size(), swapped.size());
    EXPECT_TRUE(frames == swapped);
}

}  // namespace
}  // namespace trovix::test

namespace trovix::test {
namespace {

// Audio that leads the video, whose first PES packet has no time stamp: its first frames take their times
// from the frames after them, not from the start that the alignment with the video moved, so that sample 0
// is the sample heard with the first picture, as when the packet has its time stamp.
TEST(UntimedAudioStart, GivesTheSamplesOfTheStreamWithItsTimeStamp) {
    const std::string timed = fixture("mp2_early_audio.ts");
    const std::string untimed = fixture("mp2_early_audio_untimed_start.ts");
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost reference;
        AudioHost host;
        // The audio before the first picture is left out.
        ASSERT_TRUE(reference.open(timed, index_mode, false)) << reference.last_error();
        ASSERT_TRUE(host.open(untimed, index_mode, false)) << host.last_error();
        mpegInInfo& expected = reference.info();
        mpegInInfo& info = host.info();
        ASSERT_TRUE(info.audio_present) << host.last_error();
        ASSERT_GT(expected.audio_start_time, 0);
        EXPECT_EQ(info.audio_start_time, expected.audio_start_time);
        ASSERT_EQ(info.total_samples, expected.total_samples);
        const auto count = static_cast<int32_t>(info.total_samples);
        std::vector<int16_t> want(size_t{info.channels} * static_cast<size_t>(count));
        std::vector<int16_t> got(want.size());
        ASSERT_EQ(mpegInGetNextSample(&expected, reinterpret_cast<uint8_t*>(want.data()), count), count);
        ASSERT_EQ(mpegInGetNextSample(&info, reinterpret_cast<uint8_t*>(got.data()), count), count)
            << host.last_error();
        EXPECT_TRUE(got == want);
        for (const int64_t sample : {int64_t{0}, int64_t{20000}, info.total_samples - 500}) {
            SCOPED_TRACE(sample);
            std::vector<int16_t> sought(size_t{info.channels} * 500);
            std::vector<int16_t> sought_reference(sought.size());
            ASSERT_EQ(mpegInSeekSample64(&expected, reinterpret_cast<uint8_t*>(sought_reference.data()),
                                         sample, 500),
                      500);
            ASSERT_EQ(mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(sought.data()), sample, 500), 500)
                << host.last_error();
            EXPECT_TRUE(sought == sought_reference);
        }
    }
}

struct CutCase {
    const char* fixture;
    int tolerance;  ///< As in the table of streams above.
};

class CutFiles : public testing::TestWithParam<CutCase> {};

// A transport stream cut out of a longer one starts its sound well before its first picture. Without the
// setting to keep the sound's start, sample 0 is the one heard with the first picture, some frames into the
// sound: the decoder must have decoded the frame before it, in index mode as in scan mode, or the first
// samples come out as a decoder started afresh gives them.
TEST_P(CutFiles, TheSoundLinedUpWithTheFirstPictureIsFfmpegsFromThere) {
    constexpr double kTicksPerSecond = 27'000'000.0;
    constexpr uint32_t kChannels = 2;
    const std::string path = fixture(GetParam().fixture);
    const std::vector<int16_t> expected = as_samples(ffmpeg_output(path, "-map 0:a:0 -f s16le"));
    const std::map<std::string, std::string> audio = ffprobe_stream(path, "a:0");
    const double rate = std::stod(audio.at("sample_rate"));
    for (const bool index_mode : {true, false}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost host;
        ASSERT_TRUE(host.open(path, index_mode, false)) << host.last_error();
        mpegInInfo& info = host.info();
        ASSERT_TRUE(info.audio_present && info.video_present) << host.last_error();
        const double lead =
            double(info.video_start_time) / kTicksPerSecond - std::stod(audio.at("start_time"));
        const auto left_out = static_cast<size_t>(std::llround(lead * rate));
        ASSERT_GT(left_out, static_cast<size_t>(info.samples_per_frame) * 2)
            << "the cut keeps no sound before the picture";
        const auto compare = [&](std::span<const int16_t> got, size_t first) {
            const size_t there = (left_out + first) * kChannels;
            if (there + got.size() > expected.size()) return std::string("past ffmpeg's samples");
            for (size_t i = 0; i < got.size(); ++i) {
                if (std::abs(got[i] - expected[there + i]) > GetParam().tolerance)
                    return "sample " + std::to_string(first + i / kChannels) + " differs by " +
                           std::to_string(std::abs(got[i] - expected[there + i]));
            }
            return std::string();
        };
        std::vector<int16_t> read(size_t{4096} * kChannels);
        ASSERT_EQ(mpegInGetNextSample(&info, reinterpret_cast<uint8_t*>(read.data()), 4096), 4096)
            << host.last_error();
        EXPECT_EQ(compare(read, 0), "") << "reading in order";
        for (const int64_t first : {int64_t{5}, int64_t{0}, int64_t{300}, int64_t{1151}, int64_t{2000}}) {
            std::vector<int16_t> part(size_t{2000} * kChannels);
            ASSERT_EQ(mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(part.data()), first, 2000), 2000)
                << host.last_error();
            EXPECT_EQ(compare(part, static_cast<size_t>(first)), "") << "seek to " << first;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, CutFiles,
                         testing::Values(CutCase{"road_mpeg2_mp2_cut.ts", 1},
                                         CutCase{"road_avc_aac_cut.ts", 64}),
                         case_name<CutCase>);
}  // namespace
}  // namespace trovix::test
