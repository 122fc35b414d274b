// Whole coded frames through the exported sample functions in pass-through, compared with FFmpeg's copy of
// the stream.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <trovix/mpegin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/audio_access/audio_host.h"
#include "tests/importer/host_files.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

std::string case_name(const testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    for (char& c : name) {
        if (c == '.') c = '_';
    }
    return name;
}

class PassThrough : public testing::TestWithParam<const char*> {};

/// Requests of several frames at a time, the last cut short by the end of the stream, give FFmpeg's packets:
/// those of the file, or of `packets_of`, which holds the same frames without what the file adds around them;
/// or `expected_frames`, FFmpeg's packets in the form that pass-through gives them.
void expect_ffmpegs_packets(const char* name, const char* packets_of = nullptr,
                            const Bytes* expected_frames = nullptr) {
    const std::string path = fixture(name);
    // The packets of FFmpeg's demuxer are the coded frames.
    const Bytes expected = expected_frames ? *expected_frames
                                           : ffmpeg_output(packets_of ? fixture(packets_of) : path,
                                                           "-map 0:a:0 -c copy -f data");
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost host;
        host.info().audio_passthrough = 1;
        ASSERT_TRUE(host.open(path, index_mode)) << testing::PrintToString(host.errors);
        mpegInInfo& info = host.info();
        ASSERT_TRUE(info.audio_present) << host.last_error();
        ASSERT_GT(info.max_audio_frame_bytes, 0u);
        ASSERT_GT(info.samples_per_frame, 0);
        const int32_t per_request = 3;
        std::vector<uint8_t> room(size_t{per_request} * info.max_audio_frame_bytes * 2);
        Bytes read;
        int64_t frames = 0;
        for (int request = 0; request < 10000; ++request) {
            const int64_t before = info.current_sample;
            const int32_t got = mpegInGetNextSample(&info, room.data(), per_request);
            if (got <= 0) break;
            ASSERT_LE(got, per_request);
            read.insert(read.end(), room.begin(), room.begin() + info.coded_bytes_returned);
            frames += got;
            ASSERT_EQ(info.current_sample, before + int64_t{got} * info.samples_per_frame);
            if (got < per_request) break;
        }
        EXPECT_EQ(read.size(), expected.size());
        EXPECT_TRUE(read == expected) << frames << " frames";
        if (index_mode) continue;
        // The same file with the same settings is opened again without a scan; it reads the same.
        ASSERT_TRUE(host.open(path, false)) << host.last_error();
        Bytes again;
        for (int32_t got = 0; (got = mpegInGetNextSample(&info, room.data(), per_request)) > 0;) {
            again.insert(again.end(), room.begin(), room.begin() + info.coded_bytes_returned);
        }
        EXPECT_TRUE(again == expected) << "after opening again: " << again.size() << " bytes";
    }
}

TEST_P(PassThrough, GivesTheCodedFramesByteForByte) { expect_ffmpegs_packets(GetParam()); }

/// A seek lands on the frame that holds the sample, and hands out whole frames from there.
void expect_seeks_to_give_the_frame_that_holds_the_sample(const char* name) {
    AudioHost host;
    host.info().audio_passthrough = 1;
    ASSERT_TRUE(host.open(fixture(name), false)) << host.last_error();
    mpegInInfo& info = host.info();
    std::vector<uint8_t> room(size_t{4} * info.max_audio_frame_bytes * 2);
    std::vector<Bytes> frames;
    while (mpegInGetNextSample(&info, room.data(), 1) == 1) {
        frames.emplace_back(room.begin(), room.begin() + info.coded_bytes_returned);
    }
    ASSERT_GT(frames.size(), 4u);
    const int64_t per_frame = info.samples_per_frame;
    const int64_t last_sample = static_cast<int64_t>(frames.size()) * per_frame - 1;
    for (const int64_t sample : {last_sample / 2 + 17, int64_t{0}, last_sample - 3, per_frame}) {
        SCOPED_TRACE(sample);
        const int32_t got = mpegInSeekSample64(&info, room.data(), sample, 2);
        const size_t first = static_cast<size_t>(sample / per_frame);
        const size_t expected_count = std::min<size_t>(2, frames.size() - first);
        ASSERT_EQ(got, static_cast<int32_t>(expected_count)) << host.last_error();
        Bytes expected = frames[first];
        if (expected_count == 2)
            expected.insert(expected.end(), frames[first + 1].begin(), frames[first + 1].end());
        ASSERT_EQ(info.coded_bytes_returned, expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), room.begin()));
        EXPECT_EQ(info.current_sample, static_cast<int64_t>(first + expected_count) * per_frame);
    }
}

TEST_P(PassThrough, SeeksGiveTheFrameThatHoldsTheSample) {
    expect_seeks_to_give_the_frame_that_holds_the_sample(GetParam());
}

// Elementary AC-3 whose syncframes each come after a 16-byte block: the frames come without the blocks, as
// the plain stream of the same frames holds them, and a seek lands on a whole frame.
TEST(PrefixedAc3PassThrough, GivesTheFramesWithoutTheirBlocks) {
    expect_ffmpegs_packets("ac3_surround_prefixed.ac3", "ac3_surround.ac3");
    expect_seeks_to_give_the_frame_that_holds_the_sample("ac3_surround_prefixed.ac3");
}

INSTANTIATE_TEST_SUITE_P(Streams, PassThrough,
                         testing::Values("dts_surround.ts", "mp2_mono.ts", "mp3_vbr.mpg", "ac3_surround.ts",
                                         "aac_mono.ts", "aac_latm_stereo.ts", "mpeg2_mp2.mpg",
                                         "eac3_surround.ts", "eac3_7_1.ts", "eac3_7_1.eac3", "ac3_7_1.ac3",
                                         "ac3_stereo.mpg", "mp3_44k_stereo.mp3", "aac_48000_stereo.aac",
                                         "cf_mpeg4_mp3.avi", "cf_mpeg4_ac3.mkv", "amr_nb.3gp", "amr_wb.3gp",
                                         "dts_mpeg4.mp4", "dts_stereo.mov", "dts_surround.avi",
                                         "dts_mpeg2.mkv", "cf_mpeg4_eac3.mkv", "cf_mpeg4_eac3.avi",
                                         "aac_48000_stereo.latm", "mp2_48k_stereo.mp2", "eac3_stereo.eac3"),
                         case_name);

// AAC that its container holds without headers comes in ADTS frames, each FFmpeg's packet behind the header
// that FFmpeg's own ADTS copy gives it. In MP4 the first packet lies before sample 0 by the edit list, and is
// left out.
class ContainerAacPassThrough : public testing::TestWithParam<const char*> {};

TEST_P(ContainerAacPassThrough, GivesFfmpegsPacketsInAdtsFrames) {
    const std::string path = fixture(GetParam());
    Bytes frames = ffmpeg_output(path, "-map 0:a:0 -c copy -f adts");
    ASSERT_GT(frames.size(), 7u);
    ASSERT_EQ(frames[0], 0xFF);
    if (path.ends_with(".mp4")) {
        const size_t first = size_t(frames[3] & 3) << 11 | size_t(frames[4]) << 3 | frames[5] >> 5;
        ASSERT_LT(first, frames.size());
        frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(first));
    }
    expect_ffmpegs_packets(GetParam(), nullptr, &frames);
}

INSTANTIATE_TEST_SUITE_P(Streams, ContainerAacPassThrough,
                         testing::Values("cf_mpeg4_aac.mkv", "cf_mpeg4_aac.avi", "cf_mpeg4_aac.mp4"),
                         case_name);

// In MP4 the first frame begins before sample 0 by the samples that its edit list leaves out, so that frames
// do not begin at whole multiples of their length; their bytes are FFmpeg's packets all the same.
class Mp4PassThrough : public testing::TestWithParam<const char*> {};

TEST_P(Mp4PassThrough, GivesTheCodedFramesByteForByte) { expect_ffmpegs_packets(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Streams, Mp4PassThrough,
                         testing::Values("cf_mpeg4_mp3.mp4", "cf_mpeg4_ac3.mp4", "cf_mpeg4_eac3.mp4"),
                         case_name);

/// A stream of a kind that has no coded frames of its own, and the name that the refusal gives it.
struct UnframedAudio {
    const char* fixture;
    const char* kind;
};

class UnframedPassThrough : public testing::TestWithParam<UnframedAudio> {};

// Uncompressed audio, ADPCM and WMA have no frames to hand out: pass-through refuses them at open, with the
// reason, instead of answering every request with an empty frame. The same file opens for its samples.
TEST_P(UnframedPassThrough, IsRefusedAtOpenWithTheReason) {
    const std::string path = fixture(GetParam().fixture);
    const std::string reason = std::string(GetParam().kind) + " audio cannot be passed through, only decoded";
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost host;
        host.info().audio_passthrough = 1;
        const bool opened = host.open(path, index_mode);
        EXPECT_FALSE(opened && host.info().audio_present);
        EXPECT_NE(std::find(host.errors.begin(), host.errors.end(), reason), host.errors.end())
            << testing::PrintToString(host.errors);
        AudioHost decoding;
        ASSERT_TRUE(decoding.open(path, index_mode)) << decoding.last_error();
        EXPECT_TRUE(decoding.info().audio_present);
        EXPECT_GT(decoding.info().total_samples, 0);
    }
    const ScratchFolder folder;
    const std::string output = folder.file("frames");
    const std::string command =
        "'" TROVIX_BIN_DIR "/mediadump' coded --audio '" + path + "' >'" + output + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_TRUE(read_file(output).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, UnframedPassThrough,
    testing::Values(UnframedAudio{"lpcm16_stereo.mpg", "PCM"},
                    UnframedAudio{"hdmv16_stereo.m2ts", "HDMV LPCM"},
                    UnframedAudio{"s302m16_stereo.ts", "SMPTE 302M"},
                    UnframedAudio{"twos16_stereo.mov", "PCM"}, UnframedAudio{"pcm24_stereo.avi", "PCM"},
                    UnframedAudio{"pcm16_stereo.asf", "PCM"}, UnframedAudio{"pcm24_stereo.mxf", "AES3"},
                    UnframedAudio{"alaw_stereo.mov", "A-law"}, UnframedAudio{"mulaw_mono.asf", "mu-law"},
                    UnframedAudio{"ms_adpcm_stereo.asf", "Microsoft ADPCM"},
                    UnframedAudio{"ima_adpcm_mono.mov", "IMA ADPCM"},
                    UnframedAudio{"wma2_44k_stereo.asf", "WMA"}, UnframedAudio{"wma1_32k_stereo.asf", "WMA"}),
    [](const testing::TestParamInfo<UnframedAudio>& param) {
        return case_name({param.param.fixture, param.index});
    });

/// Every sample, read in requests of changing sizes.
std::vector<int16_t> read_all(mpegInInfo& info) {
    const std::vector<int16_t> read = as_samples(read_in_requests(info));
    if (read.size() != static_cast<size_t>(info.total_samples) * info.channels)
        ADD_FAILURE() << "a request was cut short";
    return read;
}

class SrMode : public testing::TestWithParam<const char*> {};

/// As in the seeks of the decoded path: MPEG audio rounds with a state carried from frame to frame, and the
/// AC-3 and AAC decoders draw noise from a generator that runs on through the stream.
constexpr int kSeekTolerance = 64;

// Whole frames into the decoder give what the decoder fed from the reader gives, in order and after seeks.
TEST_P(SrMode, DecodesAsTheReaderFedDecoderDoes) {
    const std::string path = fixture(GetParam());
    AudioHost plain;
    ASSERT_TRUE(plain.open(path, false)) << plain.last_error();
    const std::vector<int16_t> expected = read_all(plain.info());
    AudioHost host;
    host.info().use_all_frames = 1;
    host.info().use_external_frame = 0;  // SR mode refuses a frame of the host's
    ASSERT_TRUE(host.open(path, false)) << testing::PrintToString(host.errors);
    mpegInInfo& info = host.info();
    ASSERT_EQ(info.total_samples, plain.info().total_samples);
    EXPECT_TRUE(read_all(info) == expected);
    for (const int64_t sample : {info.total_samples / 2, int64_t{0}, info.total_samples - 5, int64_t{1500}}) {
        std::vector<int16_t> got(size_t{700} * info.channels);
        const auto count = static_cast<int32_t>(std::min<int64_t>(700, info.total_samples - sample));
        ASSERT_EQ(mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(got.data()), sample, count), count)
            << host.last_error();
        got.resize(static_cast<size_t>(count) * info.channels);
        // Decoders that carry state from frame to frame come back to it within rounding and their noise.
        int largest = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            largest = std::max(largest,
                               std::abs(got[i] - expected[static_cast<size_t>(sample) * info.channels + i]));
        }
        EXPECT_LE(largest, kSeekTolerance) << "after a seek to " << sample;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, SrMode,
                         testing::Values("mp2_mono.ts", "mp3_vbr.mpg", "ac3_stereo.mpg", "aac_mono.ts",
                                         "aac_latm_stereo.ts"),
                         case_name);

/// The largest difference between the samples from `at` of `got` and those of `expected` from `from`.
int largest_difference(const std::vector<int16_t>& got, size_t at, const std::vector<int16_t>& expected,
                       size_t from, size_t count) {
    int largest = 0;
    for (size_t i = 0; i < count; ++i)
        largest = std::max(largest, std::abs(got[at + i] - expected[from + i]));
    return largest;
}

/// An instance in SR mode, which delivers the audio beside every picture.
bool open_sr(AudioHost& host, const std::string& path, bool index_mode) {
    host.info().use_all_frames = 1;
    host.info().use_external_frame = 0;  // SR mode refuses a frame of the host's
    return host.open(path, index_mode);
}

// Sample 0 is heard with the first picture: the half second before the audio starts is silence, in order and
// after seeks, and the audio after it is what an instance outside SR mode gives.
TEST(SrAudio, AudioThatStartsAfterTheVideoIsPrecededBySilence) {
    const std::string path = fixture("mp2_late_audio.ts");
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost plain;
        ASSERT_TRUE(plain.open(path, index_mode)) << plain.last_error();
        const std::vector<int16_t> audio = read_all(plain.info());
        AudioHost host;
        ASSERT_TRUE(open_sr(host, path, index_mode)) << testing::PrintToString(host.errors);
        mpegInInfo& info = host.info();
        const auto silent = static_cast<int64_t>(
            double(plain.info().audio_start_time - info.video_start_time) / (27e6 / info.sample_rate));
        EXPECT_NEAR(double(silent), 0.49 * info.sample_rate, 0.01 * info.sample_rate);
        ASSERT_EQ(info.total_samples, plain.info().total_samples + silent);
        EXPECT_EQ(info.leading_silence_flag, 0u);
        const std::vector<int16_t> read = read_all(info);
        ASSERT_EQ(read.size(), (audio.size() / info.channels + silent) * info.channels);
        EXPECT_EQ(info.leading_silence_flag, 1u);
        EXPECT_TRUE(std::all_of(read.begin(), read.begin() + silent * info.channels,
                                [](int16_t v) { return v == 0; }));
        EXPECT_TRUE(std::equal(audio.begin(), audio.end(), read.begin() + silent * info.channels));
        const int64_t seeks[] = {100, silent - 10, silent, silent + 5000, 0, info.total_samples - 50};
        for (const int64_t sample : seeks) {
            const auto count = static_cast<int32_t>(std::min<int64_t>(3000, info.total_samples - sample));
            std::vector<int16_t> got(size_t(count) * info.channels);
            ASSERT_EQ(mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(got.data()), sample, count), count)
                << host.last_error();
            std::vector<int16_t> more(size_t{500} * info.channels);
            const bool reads_on = sample + count + 500 <= info.total_samples;
            if (reads_on) {
                ASSERT_EQ(mpegInGetNextSample(&info, reinterpret_cast<uint8_t*>(more.data()), 500), 500);
            }
            EXPECT_LE(largest_difference(got, 0, read, size_t(sample) * info.channels, got.size()), 1)
                << "seek to " << sample;
            if (reads_on) {
                EXPECT_LE(
                    largest_difference(more, 0, read, size_t(sample + count) * info.channels, more.size()), 1)
                    << "reading on after " << sample;
            }
        }
    }
}

// A request that begins in the silence and goes on into audio that cannot be found any more fails as a
// whole, with the message of the seek to the audio's start, rather than counting the silence.
TEST(SrAudio, ARequestIntoAudioThatIsGoneFails) {
    const ScratchFolder folder;
    const std::string path = folder.copy_in(fixture("mp2_late_audio.ts"));
    AudioHost host;
    ASSERT_TRUE(open_sr(host, path, false)) << testing::PrintToString(host.errors);
    mpegInInfo& info = host.info();
    write_file(path, Bytes(188, 0));
    std::vector<int16_t> room(size_t{30000} * info.channels);
    EXPECT_EQ(mpegInGetNextSample(&info, reinterpret_cast<uint8_t*>(room.data()), 30000), -1);
    EXPECT_FALSE(host.errors.empty());
    EXPECT_EQ(info.leading_silence_flag, 1u);
}

/// Opens in SR mode, or in scan mode with the audio that begins before the video kept.
bool open_in(AudioHost& host, const std::string& path, bool sr) {
    return sr ? open_sr(host, path, false) : host.open(path, false);
}

std::string mode_name(const testing::TestParamInfo<bool>& param) { return param.param ? "sr" : "scan"; }

class TimeGaps : public testing::TestWithParam<bool> {};

// A gap in the time stamps of less than a second is silence of its length, so that the samples after it keep
// the numbers that their times give, in order and after seeks; a longer one asks for index mode. In SR mode,
// and in scan mode, which numbers the samples of a multiplex by their times too.
TEST_P(TimeGaps, AGapInTheTimeStampsIsHeardAsSilence) {
    const std::string path = fixture("mp2_gap_half_second.ts");
    const std::vector<int16_t> decoded = [&] {
        const Bytes bytes = ffmpeg_output(path, "-f s16le");
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }();
    AudioHost host;
    ASSERT_TRUE(open_in(host, path, GetParam())) << testing::PrintToString(host.errors);
    mpegInInfo& info = host.info();
    ASSERT_EQ(info.channels, 1u);
    const std::vector<int16_t> read = read_all(info);
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(info.gap_silence_flag, 1u);
    // The first part is 42 frames from 1.4 s; the second starts at 2.889978 s.
    const size_t first_part = 42 * 1152;
    const auto gap = static_cast<size_t>(std::llround((2.889978 - 1.4 - 42 * 0.024) * 48000));
    EXPECT_LE(largest_difference(read, 0, decoded, 0, first_part), 1);
    EXPECT_TRUE(std::all_of(read.begin() + first_part, read.begin() + first_part + gap - 2,
                            [](int16_t v) { return v == 0; }));
    const size_t second_part = std::min(decoded.size() - first_part, read.size() - first_part - gap);
    EXPECT_LE(largest_difference(read, first_part + gap, decoded, first_part, second_part), 1);
    for (const int64_t sample :
         {int64_t{48000}, int64_t(first_part + 100), int64_t(first_part + gap + 7), int64_t{5}}) {
        std::vector<int16_t> got(3000);
        ASSERT_EQ(mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(got.data()), sample, 3000), 3000)
            << host.last_error();
        EXPECT_LE(largest_difference(got, 0, read, size_t(sample), got.size()), 1) << "seek to " << sample;
    }

    AudioHost too_long;
    ASSERT_TRUE(open_in(too_long, fixture("mp2_gap_two_seconds.ts"), GetParam())) << too_long.last_error();
    std::vector<int16_t> room(4096);
    int32_t got = 0;
    for (int request = 0; request < 100 && got >= 0; ++request) {
        got = mpegInGetNextSample(&too_long.info(), reinterpret_cast<uint8_t*>(room.data()), 4096);
    }
    EXPECT_EQ(got, -1);
    EXPECT_EQ(too_long.last_error(), "Discontinuous audio timecode, must use index mode");
}

INSTANTIATE_TEST_SUITE_P(Modes, TimeGaps, testing::Bool(), mode_name);

struct DroppedCase {
    const char* fixture;
    bool sr;
};

class DroppedPackets : public testing::TestWithParam<DroppedCase> {};

// Captures that lost packets of sound in their first groups: the sound read in order is FFmpeg's with each
// gap filled by silence of its length, and every sample sought is the one read in order (within the
// decoders' rounding after a restart), so that the sound stays with the pictures.
TEST_P(DroppedPackets, SoundIsFfmpegsWithItsGapsFilled) {
    const std::string path = fixture(GetParam().fixture);
    AudioHost host;
    ASSERT_TRUE(open_in(host, path, GetParam().sr)) << testing::PrintToString(host.errors);
    mpegInInfo& info = host.info();
    const std::vector<int16_t> read = read_all(info);
    EXPECT_EQ(info.gap_silence_flag, 1u);
    // FFmpeg fills every gap of more than a millisecond, and pads its start from the multiplex's first time
    // on, which lies a little before the sound's: its samples are ours after that padding.
    const Bytes bytes = ffmpeg_output(path, "-map 0:a -af aresample=async=1:min_hard_comp=0.001 -f s16le");
    std::vector<int16_t> filled(bytes.size() / 2);
    std::memcpy(filled.data(), bytes.data(), filled.size() * 2);
    const size_t channels = info.channels;
    const size_t probe = 2000 * channels;
    ASSERT_GT(read.size(), 2 * probe);
    std::optional<size_t> padding;
    for (size_t samples = 0; samples < 4800 && !padding; ++samples) {
        const size_t from = samples * channels;
        if (from + 2 * probe <= filled.size() &&
            largest_difference(read, probe, filled, from + probe, probe) <= 1)
            padding = from;
    }
    ASSERT_TRUE(padding.has_value()) << "the start of the sound is not FFmpeg's";
    const size_t common = std::min(read.size(), filled.size() - *padding);
    EXPECT_GE(common + size_t(info.samples_per_frame) * channels, read.size());
    EXPECT_LE(largest_difference(read, 0, filled, *padding, common), 1);

    std::mt19937 random(31);
    std::vector<int64_t> wrong;
    for (int seek = 0; seek < 40; ++seek) {
        const auto sample = int64_t(random() % uint64_t(info.total_samples - 1000));
        std::vector<int16_t> got(1000 * channels);
        if (mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(got.data()), sample, 1000) != 1000 ||
            largest_difference(got, 0, read, size_t(sample) * channels, got.size()) > kSeekTolerance) {
            wrong.push_back(sample);
        }
    }
    EXPECT_EQ(wrong, std::vector<int64_t>{}) << host.last_error();
}

INSTANTIATE_TEST_SUITE_P(Captures, DroppedPackets,
                         testing::Values(DroppedCase{"dropped_mpeg2.ts", false},
                                         DroppedCase{"dropped_mpeg2.ts", true},
                                         DroppedCase{"dropped_avc.ts", false},
                                         DroppedCase{"dropped_avc.ts", true}),
                         [](const testing::TestParamInfo<DroppedCase>& param) {
                             std::string name = param.param.fixture;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name + (param.param.sr ? "_sr" : "_scan");
                         });

enum class Mode { decoded, sr, pass_through };

struct Damage {
    const char* fixture;
    Mode mode;
};

/// The file cut short in the middle of a packet, and with a stretch in the middle overwritten.
std::vector<Bytes> damaged_copies(const Bytes& whole) {
    Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 2 / 3 + 77));
    Bytes scribbled = whole;
    for (size_t i = whole.size() / 3; i < whole.size() / 3 + 3000; ++i)
        scribbled[i] = static_cast<uint8_t>(i * 37);
    return {cut, scribbled};
}

class DamagedCodedAudio : public testing::TestWithParam<Damage> {};

// Every request is answered, with samples, silence, a short count or -1 and a message; nothing hangs.
TEST_P(DamagedCodedAudio, IsReadToTheEndWithoutHanging) {
    ScratchFolder folder;
    const Bytes whole = read_file(fixture(GetParam().fixture));
    int copy = 0;
    for (const Bytes& damaged : damaged_copies(whole)) {
        SCOPED_TRACE(copy == 0 ? "cut" : "overwritten");
        const std::string path = folder.file("damaged" + std::to_string(copy++) + ".ts");
        write_file(path, damaged);
        AudioHost host;
        host.info().use_all_frames = GetParam().mode == Mode::sr ? 1 : 0;
        host.info().audio_passthrough = GetParam().mode == Mode::pass_through ? 1 : 0;
        if (!host.open(path, false) || !host.info().audio_present) {
            EXPECT_FALSE(host.errors.empty());
            continue;
        }
        mpegInInfo& info = host.info();
        std::vector<uint8_t> room(size_t{4096} * std::max<uint32_t>(info.bytes_per_sample_frame, 1) +
                                  size_t{4} * info.max_audio_frame_bytes);
        const int32_t request = GetParam().mode == Mode::pass_through ? 4 : 4096;
        for (int step = 0; step < 100000 && info.current_sample < info.total_samples; ++step) {
            const int32_t got = mpegInGetNextSample(&info, room.data(), request);
            if (got < 0) {
                EXPECT_FALSE(host.errors.empty());
                break;
            }
            if (got == 0) break;
        }
        EXPECT_GT(info.current_sample, info.total_samples / 4);
        for (const int64_t sample : {info.total_samples / 2, int64_t{0}, info.total_samples - 1}) {
            if (mpegInSeekSample64(&info, room.data(), sample, 1) < 0) {
                EXPECT_FALSE(host.errors.empty());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, DamagedCodedAudio,
                         testing::Values(Damage{"dts_surround.ts", Mode::pass_through},
                                         Damage{"aac_latm_stereo.ts", Mode::decoded},
                                         Damage{"aac_latm_stereo.ts", Mode::sr},
                                         Damage{"aac_latm_stereo.ts", Mode::pass_through},
                                         Damage{"mp3_vbr.mpg", Mode::sr},
                                         Damage{"ac3_surround.ts", Mode::pass_through}));

// A first header that its successor confirms describes the stream: one whose fields cannot is refused with
// its reason, told once, rather than passed over for a later frame. The frames after it are sound.
TEST(FirstHeaders, ThatCannotDescribeTheStreamAreRefusedWithTheirReason) {
    const struct {
        const char* fixture;
        const char* message;
    } cases[] = {
        {"aac_ssr_first.ts", "Invalid AAC AOT"},
        {"aac_ltp_first.ts", "Invalid AAC AOT"},
        {"mp2_free_form_first.ts", "Cannot handle free-form MPEG bitrate"},
    };
    for (const auto& row : cases) {
        for (const bool index_mode : {false, true}) {
            SCOPED_TRACE(std::string(row.fixture) + (index_mode ? ", index mode" : ", scan mode"));
            AudioHost host;
            const bool opened = host.open(fixture(row.fixture), index_mode);
            EXPECT_TRUE(!opened || !host.info().audio_present);
            EXPECT_EQ(std::count(host.errors.begin(), host.errors.end(), row.message), 1)
                << testing::PrintToString(host.errors);
            EXPECT_EQ(std::count(host.errors.begin(), host.errors.end(), "Unable to find audio sync header"),
                      0);
        }
    }
}

}  // namespace
}  // namespace trovix::test

namespace trovix::test {
namespace {

/// One packet of FFmpeg's demuxer: its time stamp (90 kHz) and duration, and its bytes.
struct Packet {
    int64_t pts = 0;
    int64_t duration = 0;
    Bytes bytes;
};

std::vector<Packet> ffmpeg_packets(const std::string& path) {
    const Bytes text = output_of(
        "ffprobe -v fatal -select_streams a:0 -show_entries packet=pts,duration,size -of csv=p=0 '" + path +
        "'");
    const Bytes joined = ffmpeg_output(path, "-map 0:a:0 -c copy -f data");
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::vector<Packet> packets;
    size_t at = 0;
    for (std::string line; std::getline(lines, line);) {
        Packet packet;
        long long pts = 0, duration = 0;
        size_t size = 0;
        if (std::sscanf(line.c_str(), "%lld,%lld,%zu", &pts, &duration, &size) != 3) continue;
        packet.pts = pts;
        packet.duration = duration;
        packet.bytes.assign(joined.begin() + static_cast<ptrdiff_t>(at),
                            joined.begin() + static_cast<ptrdiff_t>(at + size));
        at += size;
        packets.push_back(packet);
    }
    return packets;
}

// DTS that starts before the video: sample 0 is heard with the first picture, so pass-through begins with
// the frame that holds that moment, and a seek counts from there, not from the stream's first frame.
TEST(DtsPassThrough, BeginsWithTheFrameThatHoldsSampleZero) {
    const std::string path = fixture("mpeg2_dts_early_audio.ts");
    const std::vector<Packet> packets = ffmpeg_packets(path);
    ASSERT_GT(packets.size(), 100u);
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost host;
        host.info().audio_passthrough = 1;
        // The audio before the first picture is left out.
        ASSERT_TRUE(host.open(path, index_mode, false)) << host.last_error();
        mpegInInfo& info = host.info();
        ASSERT_TRUE(info.audio_present);
        EXPECT_EQ(info.audio_start_time, info.video_start_time);
        ASSERT_GT(info.video_start_time, packets.front().pts * 300 + 27'000'000 / 4) << "the audio leads";
        std::vector<uint8_t> room(size_t{4} * info.max_audio_frame_bytes);
        // -1: the first frame read after the open, which stands on sample 0.
        for (const int64_t sample : {int64_t{-1}, int64_t{0}, int64_t{10} * info.samples_per_frame + 7}) {
            SCOPED_TRACE(sample);
            // The packet whose span holds the sample's time, at 90 kHz.
            const int64_t time =
                (info.audio_start_time + std::max<int64_t>(sample, 0) * 27'000'000 / info.sample_rate) / 300;
            const auto holding = std::find_if(packets.begin(), packets.end(), [&](const Packet& packet) {
                return packet.pts <= time && time < packet.pts + packet.duration;
            });
            ASSERT_NE(holding, packets.end());
            const int32_t got = sample < 0 ? mpegInGetNextSample(&info, room.data(), 1)
                                           : mpegInSeekSample64(&info, room.data(), sample, 1);
            ASSERT_EQ(got, 1) << host.last_error();
            const Packet& expected = *holding;
            ASSERT_EQ(info.coded_bytes_returned, expected.bytes.size());
            EXPECT_TRUE(std::equal(expected.bytes.begin(), expected.bytes.end(), room.begin()));
            EXPECT_EQ(info.first_sample_pts, expected.pts * 300);
        }
    }
}

// A DTS seek in a multiplex finds the frame before the one sought by its index entry, or by an estimate of
// its byte and its time, rather than by counting from the stream's start; an elementary stream is indexed
// at the open, in scan mode too, and the entry names the frame's byte (ten minutes of frames; frames of two
// sizes; and frames of one size at the start, in the middle and at the end, with others between, which no
// measure by the length can count): in both modes, in a multiplex, in one whose audio leads the video and in
// elementary streams (at 44.1 kHz too), every seek lands on the frame that reading in order gives for the
// sample, the first and the last included, near and far.
class DtsSeeks : public testing::TestWithParam<const char*> {};

TEST_P(DtsSeeks, LandOnTheFrameThatReadingInOrderGives) {
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost host;
        host.info().audio_passthrough = 1;
        ASSERT_TRUE(host.open(fixture(GetParam()), index_mode, false)) << host.last_error();
        mpegInInfo& info = host.info();
        std::vector<uint8_t> room(size_t{4} * info.max_audio_frame_bytes * 2);
        std::vector<Bytes> frames;
        // The first frame holds sample 0 and may begin before it (audio that leads the video).
        int64_t lead = 0;
        while (mpegInGetNextSample(&info, room.data(), 1) == 1) {
            if (frames.empty()) lead = info.samples_per_frame - info.current_sample;
            frames.emplace_back(room.begin(), room.begin() + info.coded_bytes_returned);
        }
        ASSERT_GT(frames.size(), 20u);
        const int64_t per_frame = info.samples_per_frame;
        const int64_t last_sample = info.total_samples - 1;
        // Forwards and backwards, near and far, into the middle of frames and onto their first samples.
        std::vector<int64_t> samples = {last_sample, 0, per_frame - lead,
                                        last_sample / per_frame * per_frame};
        for (int64_t n = 0; n < 24; ++n) samples.push_back((n * 7919 + 13) % last_sample);
        for (int64_t n = 1; n < 16; ++n) samples.push_back(last_sample / 16 * n + n * 37);
        for (const int64_t sample : samples) {
            SCOPED_TRACE(sample);
            const auto first = static_cast<size_t>((sample + lead) / per_frame);
            ASSERT_LT(first, frames.size());
            ASSERT_EQ(mpegInSeekSample64(&info, room.data(), sample, 1), 1) << host.last_error();
            ASSERT_EQ(info.coded_bytes_returned, frames[first].size());
            EXPECT_TRUE(std::equal(frames[first].begin(), frames[first].end(), room.begin()));
            EXPECT_EQ(info.current_sample, static_cast<int64_t>(first + 1) * per_frame - lead);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, DtsSeeks,
                         testing::Values("dts_surround.ts", "mpeg2_dts_early_audio.ts",
                                         "dts_48k_surround.dts", "dts_44k_stereo.dts", "dts_10min.dts",
                                         "dts_two_rates.dts", "dts_two_rates_long.dts",
                                         "dts_three_parts.dts"),
                         case_name);

// An elementary stream of DTS whose frames differ in size cannot be measured by its length, so a scan-mode
// open indexes it, as an open in index mode does, or tells a host that forbids the index that it needs one.
// Its seeks then take the frame's byte from its entry: each reads about what a reader takes at once, however
// far into the stream the frame is, rather than the stream up to the frame.
TEST(DtsOfTwoFrameSizes, IsIndexedAtAScanModeOpenAndSoughtByItsEntries) {
    const std::string path = fixture("dts_two_rates_long.dts");
    {
        AudioHost refused;
        refused.info().audio_passthrough = 1;
        refused.info().index_mode_policy = MPEGIN_INDEX_NEVER;
        EXPECT_FALSE(refused.open(path, false));
        EXPECT_EQ(refused.info().index_mode_required, 1u);
    }
    HostFiles files;  // Outlives the instance, which closes its files through it.
    AudioHost host;
    mpegInInfo& info = host.info();
    info.audio_passthrough = 1;
    files.install(info, static_cast<int64_t>(std::filesystem::file_size(path)));
    ASSERT_TRUE(host.open(path, false)) << host.last_error();
    // 938 frames of 256 bytes, then 938 of 512, each of 512 samples (as FFmpeg's demuxer counts them).
    constexpr int64_t kFrames = 2 * 938;
    ASSERT_EQ(info.samples_per_frame, 512);
    ASSERT_EQ(info.total_samples, kFrames * 512);
    std::vector<uint8_t> room(size_t{4} * info.max_audio_frame_bytes * 2);
    for (const int64_t frame : {kFrames - 1, int64_t{1500}, int64_t{939}, int64_t{937}, kFrames - 2}) {
        SCOPED_TRACE(frame);
        const int64_t byte = std::min<int64_t>(frame, 938) * 256 + std::max<int64_t>(frame - 938, 0) * 512;
        const int64_t before = files.bytes_read;
        ASSERT_EQ(mpegInSeekSample64(&info, room.data(), frame * 512 + 100, 1), 1) << host.last_error();
        EXPECT_EQ(info.coded_bytes_returned, frame < 938 ? 256u : 512u);
        // A reader takes 32 KiB at once; counting from the first frame would read the stream up to the byte.
        EXPECT_LE(files.bytes_read - before, 2 * 32768) << "the frame is at byte " << byte;
    }
}

}  // namespace
}  // namespace trovix::test

namespace trovix::test {
namespace {

class SecondaryAudio : public testing::TestWithParam<const char*> {};

// A secondary instance reads the audio with readers and a decoder of its own: the same samples as its
// primary, while the primary reads elsewhere; over an audio-only primary too.
TEST_P(SecondaryAudio, GivesThePrimarysSamplesFromAPlaceOfItsOwn) {
    const std::string path = fixture(GetParam());
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost primary;
        ASSERT_TRUE(primary.open(path, index_mode)) << primary.last_error();
        mpegInInfo& first = primary.info();
        ASSERT_TRUE(first.audio_present);
        const auto count = static_cast<int32_t>(first.total_samples);
        std::vector<int16_t> expected(size_t{first.channels} * static_cast<size_t>(count));
        ASSERT_EQ(mpegInGetNextSample(&first, reinterpret_cast<uint8_t*>(expected.data()), count), count);
        AudioHost secondary;
        ASSERT_EQ(mpegInOpenSecondary(&secondary.info(), &first), 0) << secondary.last_error();
        mpegInInfo& second = secondary.info();
        ASSERT_TRUE(second.audio_present);
        ASSERT_EQ(second.total_samples, first.total_samples);
        ASSERT_EQ(second.channels, first.channels);
        // Turn about: the primary seeks back and forth while the secondary reads on in order.
        std::vector<int16_t> read(expected.size());
        std::vector<int16_t> scratch(size_t{first.channels} * 1000);
        int32_t at = 0;
        for (int round = 0; at < count; ++round) {
            const int32_t step = std::min(count - at, 3000);
            ASSERT_EQ(mpegInGetNextSample(
                          &second, reinterpret_cast<uint8_t*>(&read[size_t(at) * second.channels]), step),
                      step)
                << secondary.last_error();
            at += step;
            const int64_t elsewhere = (int64_t{round} * 7919) % (first.total_samples - 1000);
            ASSERT_EQ(mpegInSeekSample64(&first, reinterpret_cast<uint8_t*>(scratch.data()), elsewhere, 1000),
                      1000);
        }
        int largest = 0;
        for (size_t i = 0; i < read.size(); ++i) largest = std::max(largest, std::abs(read[i] - expected[i]));
        EXPECT_LE(largest, kSeekTolerance);
        std::vector<int16_t> sought(scratch.size());
        ASSERT_EQ(mpegInSeekSample64(&second, reinterpret_cast<uint8_t*>(sought.data()), count / 2, 1000),
                  1000);
        largest = 0;
        for (size_t i = 0; i < sought.size(); ++i) {
            largest =
                std::max(largest, std::abs(sought[i] - expected[size_t(count / 2) * first.channels + i]));
        }
        EXPECT_LE(largest, kSeekTolerance);
        mpegInCloseSecondary(&second);
        EXPECT_EQ(second.file_open, 0u);
    }
}

// In pass-through a secondary sets up no video, and hands out the coded frames, which are FFmpeg's packets.
TEST_P(SecondaryAudio, PassesThroughTheCodedFrames) {
    const std::string path = fixture(GetParam());
    const Bytes expected = ffmpeg_output(path, "-map 0:a:0 -c copy -f data");
    AudioHost primary;
    primary.info().audio_passthrough = 1;
    ASSERT_TRUE(primary.open(path, false)) << primary.last_error();
    AudioHost secondary;
    ASSERT_EQ(mpegInOpenSecondary(&secondary.info(), &primary.info()), 0) << secondary.last_error();
    mpegInInfo& info = secondary.info();
    EXPECT_EQ(info.video_present, 0u);
    std::vector<uint8_t> room(size_t{8} * info.max_audio_frame_bytes);
    Bytes frames;
    for (int32_t got = 0; (got = mpegInGetNextSample(&info, room.data(), 4)) > 0;) {
        frames.insert(frames.end(), room.begin(), room.begin() + info.coded_bytes_returned);
        if (got < 4) break;
    }
    EXPECT_EQ(frames.size(), expected.size());
    EXPECT_TRUE(frames == expected);
    mpegInCloseSecondary(&info);
}

INSTANTIATE_TEST_SUITE_P(Streams, SecondaryAudio,
                         testing::Values("mpeg2_mp2.ts", "mp2_mono.ts", "ac3_surround.ts"), case_name);

}  // namespace
}  // namespace trovix::test
