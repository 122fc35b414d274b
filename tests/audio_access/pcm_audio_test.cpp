// Uncompressed audio of program and transport streams (DVD LPCM, HDMV LPCM, SMPTE 302M), and the PCM, A-law,
// mu-law and ADPCM audio of MXF, ASF, MOV and AVI files, through the exported sample functions and the real
// demuxers, compared byte for byte with FFmpeg's decode of the same file.
#include <gtest/gtest.h>
#include <trovix/mpegin.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "importer/index_files/index_file_format.h"
#include "tests/audio_access/audio_host.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

struct PcmCase {
    const char* fixture;
    uint32_t channels;
    uint32_t sample_rate;
    uint32_t bits;       ///< As coded.
    uint32_t out_bytes;  ///< Per sample of one channel.
    /// Requests for an odd count of 20- and 24-bit DVD LPCM are refused.
    bool even_counts;
    /// Mono that is delivered in both channels: each is FFmpeg's mono decode.
    bool mono_in_both = false;
    /// An odd count of HDMV channels, delivered with the empty channel that pads them: FFmpeg's decode has
    /// one channel less.
    bool padded = false;
};

class PcmAudio : public testing::TestWithParam<PcmCase> {
protected:
    void SetUp() override {
        path_ = fixture(GetParam().fixture);
        const uint32_t out_bytes = GetParam().out_bytes;
        expected_ = ffmpeg_output(path_, out_bytes == 1   ? "-map 0:a:0 -f s8"
                                         : out_bytes == 2 ? "-map 0:a:0 -f s16le"
                                                          : "-map 0:a:0 -f s24le");
        frame_bytes_ = GetParam().channels * GetParam().out_bytes;
        if (GetParam().mono_in_both) {
            Bytes both;
            for (size_t at = 0; at + out_bytes <= expected_.size(); at += out_bytes) {
                both.insert(both.end(), expected_.begin() + int64_t(at),
                            expected_.begin() + int64_t(at + out_bytes));
                both.insert(both.end(), expected_.begin() + int64_t(at),
                            expected_.begin() + int64_t(at + out_bytes));
            }
            expected_ = std::move(both);
        }
        if (GetParam().padded) {
            Bytes with_padding;
            const size_t decoded_frame = (GetParam().channels - 1) * out_bytes;
            for (size_t at = 0; at + decoded_frame <= expected_.size(); at += decoded_frame) {
                with_padding.insert(with_padding.end(), expected_.begin() + int64_t(at),
                                    expected_.begin() + int64_t(at + decoded_frame));
                with_padding.insert(with_padding.end(), out_bytes, 0);
            }
            expected_ = std::move(with_padding);
        }
    }

    int64_t expected_samples() const { return static_cast<int64_t>(expected_.size() / frame_bytes_); }
    int32_t request(int32_t count) const { return GetParam().even_counts ? count & ~1 : count; }

    std::string path_;
    Bytes expected_;
    size_t frame_bytes_ = 0;
};

TEST_P(PcmAudio, ReadingInOrderGivesFfmpegsSamples) {
    const PcmCase& param = GetParam();
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost host;
        ASSERT_TRUE(host.open(path_, index_mode, false)) << host.last_error();
        mpegInInfo& info = host.info();
        ASSERT_TRUE(info.audio_present) << host.last_error();
        EXPECT_EQ(info.channels, param.channels);
        EXPECT_EQ(info.sample_rate, param.sample_rate);
        EXPECT_EQ(info.bits_per_sample, param.bits);
        EXPECT_EQ(info.bytes_per_sample_frame, frame_bytes_);
        ASSERT_EQ(info.total_samples, expected_samples());

        // Requests that cut packets and (for 20 and 24 bits) pairs anywhere.
        const int32_t sizes[] = {1, 333, 4096, 1152, 7, 2000, 80};
        Bytes read(expected_.size());
        int64_t at = 0;
        int timed = 0;
        int64_t last_time = -1;
        for (size_t r = 0; at < info.total_samples; ++r) {
            int32_t count =
                static_cast<int32_t>(std::min<int64_t>(request(sizes[r % 7]), info.total_samples - at));
            if (count == 0) count = static_cast<int32_t>(std::min<int64_t>(2, info.total_samples - at));
            ASSERT_EQ(mpegInGetNextSample(&info, &read[at * frame_bytes_], count), count)
                << "at " << at << ": " << host.last_error();
            ASSERT_EQ(info.bytes_returned, static_cast<int32_t>(count * frame_bytes_));
            if (info.first_sample_pts >= 0) {
                // A time stamp within the request, moved back to its first sample; the stamps are of 90 kHz.
                // FFmpeg's program stream muxer stamps DVD LPCM packets a little slower than their samples
                // run, so there the times are only seen to rise.
                ++timed;
                const double time = static_cast<double>(info.audio_start_time) +
                                    static_cast<double>(at) * 27000000.0 / param.sample_rate;
                if (std::string(param.fixture).ends_with(".mpg")) {
                    EXPECT_GT(info.first_sample_pts, last_time) << "at " << at;
                } else {
                    // ASF keeps its times in milliseconds.
                    const double tolerance = std::string(param.fixture).ends_with(".asf") ? 27000.0 : 300.0;
                    EXPECT_NEAR(static_cast<double>(info.first_sample_pts), time, tolerance) << "at " << at;
                }
                last_time = info.first_sample_pts;
            }
            at += count;
            ASSERT_EQ(info.current_sample, at);
        }
        // A second of audio in an ASF, MOV or AVI file may come in a few chunks.
        const std::string name = param.fixture;
        const bool few_chunks = name.ends_with(".asf") || name.ends_with(".mov") || name.ends_with(".avi");
        EXPECT_GT(timed, few_chunks ? 2 : 10);
        const auto differs = std::mismatch(read.begin(), read.end(), expected_.begin());
        EXPECT_TRUE(differs.first == read.end())
            << "first difference in sample frame " << (differs.first - read.begin()) / frame_bytes_
            << ", byte " << (differs.first - read.begin()) % frame_bytes_;
    }
}

TEST_P(PcmAudio, ShuffledSeeksGiveWhatReadingInOrderGives) {
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost host;
        ASSERT_TRUE(host.open(path_, index_mode, false)) << host.last_error();
        mpegInInfo& info = host.info();
        ASSERT_EQ(info.total_samples, expected_samples());
        std::mt19937 random(11);
        int wrong = 0;
        for (int seek = 0; seek < 60; ++seek) {
            // Odd targets too: they lie inside a pair of 20- and 24-bit DVD LPCM.
            const int64_t sample = std::uniform_int_distribution<int64_t>(0, info.total_samples - 1)(random);
            const int32_t count = request(std::uniform_int_distribution<int32_t>(2, 3000)(random));
            const int32_t expected_count =
                static_cast<int32_t>(std::min<int64_t>(count, info.total_samples - sample));
            if (GetParam().even_counts && expected_count % 2 != 0) continue;
            Bytes got(static_cast<size_t>(count) * frame_bytes_, 0x55);
            ASSERT_EQ(mpegInSeekSample64(&info, got.data(), sample, count), expected_count)
                << "sample " << sample << ": " << host.last_error();
            EXPECT_EQ(info.current_sample, sample + expected_count);
            Bytes more(100 * frame_bytes_);
            const bool reads_on = sample + expected_count + 100 <= info.total_samples;
            if (reads_on) {
                ASSERT_EQ(mpegInGetNextSample(&info, more.data(), 100), 100);
            }
            const auto* want = expected_.data() + sample * frame_bytes_;
            bool same = std::memcmp(got.data(), want, expected_count * frame_bytes_) == 0;
            if (reads_on)
                same =
                    same && std::memcmp(more.data(), want + expected_count * frame_bytes_, more.size()) == 0;
            if (!same) {
                ++wrong;
                ADD_FAILURE() << "seek to " << sample << " for " << count;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

/// Of program and transport streams, read by their packets.
const PcmCase kPacketPcm[] = {PcmCase{"lpcm16_stereo.mpg", 2, 48000, 16, 2, false},
                              PcmCase{"lpcm16_mono.mpg", 1, 96000, 16, 2, false},
                              PcmCase{"lpcm16_surround.mpg", 6, 48000, 16, 2, false},
                              PcmCase{"lpcm24_stereo.mpg", 2, 48000, 24, 3, true},
                              PcmCase{"hdmv16_stereo.m2ts", 2, 48000, 16, 2, false},
                              PcmCase{"hdmv16_mono.m2ts", 2, 48000, 16, 2, false, true},
                              PcmCase{"hdmv16_three.m2ts", 4, 48000, 16, 2, false, false, true},
                              PcmCase{"hdmv24_surround.m2ts", 6, 48000, 24, 3, false},
                              PcmCase{"s302m16_stereo.ts", 2, 48000, 16, 2, false},
                              PcmCase{"s302m20_stereo.ts", 2, 48000, 20, 3, false},
                              PcmCase{"s302m24_surround.ts", 6, 48000, 24, 3, false}};

INSTANTIATE_TEST_SUITE_P(Packets, PcmAudio, testing::ValuesIn(kPacketPcm), case_name<PcmCase>);
INSTANTIATE_TEST_SUITE_P(
    Containers, PcmAudio,
    testing::Values(
        PcmCase{"mpeg2_pcm.mxf", 2, 48000, 16, 2, false}, PcmCase{"pcm24_stereo.mxf", 2, 48000, 24, 3, false},
        PcmCase{"d10.mxf", 2, 48000, 16, 2, false}, PcmCase{"mpeg2_timecode.mxf", 2, 48000, 16, 2, false},
        PcmCase{"pcm16_stereo.asf", 2, 48000, 16, 2, false}, PcmCase{"pcm8_mono.asf", 1, 22050, 8, 1, false},
        PcmCase{"alaw_stereo.asf", 2, 8000, 16, 2, false}, PcmCase{"mulaw_mono.asf", 1, 8000, 16, 2, false},
        PcmCase{"ms_adpcm_stereo.asf", 2, 44100, 16, 2, false},
        PcmCase{"ms_adpcm_mono.asf", 1, 22050, 16, 2, false},
        PcmCase{"ima_adpcm_stereo.asf", 2, 44100, 16, 2, false},
        PcmCase{"ima_adpcm_mono.asf", 1, 16000, 16, 2, false},
        PcmCase{"twos16_stereo.mov", 2, 44100, 16, 2, false},
        PcmCase{"twos8_mono.mov", 1, 22050, 8, 1, false},
        PcmCase{"sowt16_stereo.mov", 2, 44100, 16, 2, false},
        PcmCase{"in24_stereo.mov", 2, 48000, 24, 3, false},
        PcmCase{"in24_big_mono.mov", 1, 48000, 24, 3, false},
        PcmCase{"prores_pcm.mov", 2, 48000, 24, 3, false}, PcmCase{"alaw_stereo.mov", 2, 8000, 16, 2, false},
        PcmCase{"mulaw_mono.mov", 1, 8000, 16, 2, false},
        PcmCase{"ms_adpcm_stereo.mov", 2, 44100, 16, 2, false},
        PcmCase{"ima_adpcm_mono.mov", 1, 22050, 16, 2, false},
        PcmCase{"pcm24_stereo.avi", 2, 48000, 24, 3, false}, PcmCase{"alaw_mono.avi", 1, 8000, 16, 2, false},
        PcmCase{"mulaw_stereo.avi", 2, 8000, 16, 2, false},
        PcmCase{"ms_adpcm_stereo.avi", 2, 44100, 16, 2, false},
        PcmCase{"ms_adpcm_short_end.avi", 2, 44100, 16, 2, false},
        PcmCase{"ima_adpcm_stereo.avi", 2, 44100, 16, 2, false},
        PcmCase{"ms_adpcm_no_block_align.avi", 2, 44100, 16, 2, false},
        PcmCase{"ima_adpcm_no_block_align.avi", 2, 44100, 16, 2, false}),
    case_name<PcmCase>);

class PcmIndexFile : public PcmAudio {};

// The saved audio index holds an entry a packet, and an open from it reads and seeks as index mode does,
// without a scan of the file, with the index in memory or read from its file.
TEST_P(PcmIndexFile, TheSavedAudioIndexOpensWithTheSameSamples) {
    const auto request = [](int32_t count, bool even) { return even ? count & ~1 : count; };
    const ScratchFolder folder;
    const std::string media = folder.copy_in(path_);
    const std::string audio_index = folder.file("index.adx");
    AudioHost indexed;
    ASSERT_TRUE(indexed.open(media, true, false)) << indexed.last_error();
    ASSERT_EQ(mpegInSaveIdx(&indexed.info(), audio_index.c_str(), nullptr), 0) << indexed.last_error();
    // FFmpeg's demuxer gives the PES packets.
    const Bytes counted =
        output_of("ffprobe -v error -select_streams a:0 -show_entries packet=pos -of csv=p=0 " + media +
                  " | grep -c .");
    const auto entries = (std::filesystem::file_size(audio_index) - sizeof(audio_index_header)) / 20;
    EXPECT_EQ(std::to_string(entries) + "\n", std::string(counted.begin(), counted.end()));
    for (const uint32_t into_memory : {0u, 1u}) {
        SCOPED_TRACE(into_memory ? "in memory" : "from the file");
        AudioHost host;
        host.info().file_name = media.c_str();
        ASSERT_EQ(mpegInOpenMPEGIdx(&host.info(), audio_index.c_str(), nullptr, into_memory), 0)
            << host.last_error();
        host.info().file_name = nullptr;
        mpegInInfo& info = host.info();
        ASSERT_EQ(info.total_samples, expected_samples());
        EXPECT_EQ(info.audio_start_time, indexed.info().audio_start_time);
        EXPECT_TRUE(read_in_requests(info, GetParam().even_counts) == expected_);
        std::mt19937 random(3);
        for (int seek = 0; seek < 30; ++seek) {
            const int64_t sample = std::uniform_int_distribution<int64_t>(0, info.total_samples - 1)(random);
            const int32_t count =
                request(std::uniform_int_distribution<int32_t>(2, 3000)(random), GetParam().even_counts);
            const auto delivered =
                static_cast<int32_t>(std::min<int64_t>(count, info.total_samples - sample));
            if (GetParam().even_counts && delivered % 2 != 0) continue;
            Bytes got(static_cast<size_t>(count) * frame_bytes_);
            ASSERT_EQ(mpegInSeekSample64(&info, got.data(), sample, count), delivered) << host.last_error();
            EXPECT_EQ(
                std::memcmp(got.data(), expected_.data() + sample * frame_bytes_, delivered * frame_bytes_),
                0)
                << "seek to " << sample << " for " << count;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Packets, PcmIndexFile, testing::ValuesIn(kPacketPcm), case_name<PcmCase>);

// Beside video, sample 0 is the one heard with the first picture, as with coded audio: what is played before
// it is left out unless the host keeps it. Both ways the samples are FFmpeg's, in order and after seeks.
TEST(PcmBesideVideo, AudioBeforeTheFirstPictureIsLeftOut) {
    for (const char* name : {"mpeg2_lpcm_early_audio.mpg", "mpeg2_hdmv_early_audio.m2ts"}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        const Bytes expected = ffmpeg_output(path, "-map 0:a:0 -f s16le");
        const double lead = std::stod(ffprobe_stream(path, "v:0").at("start_time")) -
                            std::stod(ffprobe_stream(path, "a:0").at("start_time"));
        const auto left_out = static_cast<int64_t>(std::llround(lead * 48000));
        ASSERT_GT(left_out, 10000);
        for (const bool index_mode : {false, true}) {
            for (const bool whole_audio : {false, true}) {
                SCOPED_TRACE(std::string(index_mode ? "index mode" : "scan mode") +
                             (whole_audio ? ", all of the audio" : ", from the first picture"));
                AudioHost host;
                ASSERT_TRUE(host.open(path, index_mode, whole_audio)) << host.last_error();
                mpegInInfo& info = host.info();
                ASSERT_EQ(info.bytes_per_sample_frame, 4u);
                const int64_t skipped = whole_audio ? 0 : left_out;
                ASSERT_EQ(info.total_samples, static_cast<int64_t>(expected.size() / 4) - skipped);
                const Bytes read = read_in_requests(info);
                EXPECT_TRUE(std::equal(read.begin(), read.end(), expected.begin() + skipped * 4));
                std::mt19937 random(5);
                for (int seek = 0; seek < 20; ++seek) {
                    const int64_t sample =
                        std::uniform_int_distribution<int64_t>(0, info.total_samples - 1)(random);
                    const auto count =
                        static_cast<int32_t>(std::min<int64_t>(1000, info.total_samples - sample));
                    Bytes got(size_t(count) * 4);
                    ASSERT_EQ(mpegInSeekSample64(&info, got.data(), sample, count), count)
                        << host.last_error();
                    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin() + (skipped + sample) * 4))
                        << "seek to " << sample;
                }
            }
        }
    }
}

// In SR mode sample 0 is heard with the first picture: DVD LPCM that starts later is preceded by silence.
TEST(PcmBesideVideo, InSrModeAudioThatStartsLaterIsPrecededBySilence) {
    const std::string path = fixture("mpeg2_lpcm_late_audio.mpg");
    const Bytes expected = ffmpeg_output(path, "-map 0:a:0 -f s16le");
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost host;
        host.info().use_all_frames = 1;
        host.info().use_external_frame = 0;  // SR mode refuses a frame of the host's
        ASSERT_TRUE(host.open(path, index_mode)) << testing::PrintToString(host.errors);
        mpegInInfo& info = host.info();
        const auto silent = static_cast<size_t>(info.total_samples) - expected.size() / 4;
        EXPECT_NEAR(double(silent), 0.3 * 48000, 0.01 * 48000);
        const Bytes read = read_in_requests(info);
        ASSERT_EQ(read.size(), silent * 4 + expected.size());
        EXPECT_TRUE(std::all_of(read.begin(), read.begin() + silent * 4, [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), read.begin() + silent * 4));
        EXPECT_EQ(info.leading_silence_flag, 1u);
        for (const int64_t sample :
             {int64_t{100}, int64_t(silent) - 50, int64_t(silent) + 3001, int64_t{0}}) {
            Bytes got(4000 * 4);
            ASSERT_EQ(mpegInSeekSample64(&info, got.data(), sample, 4000), 4000) << host.last_error();
            EXPECT_TRUE(std::equal(got.begin(), got.end(), read.begin() + sample * 4))
                << "seek to " << sample;
        }
    }
}

struct HeaderDamage {
    const char* fixture;
    size_t payload_byte;  ///< Of the first packet's payload, in which the fields lie.
    uint8_t mask;
    uint8_t value;
    const char* message;
};

// The first packet's header describes the stream: a value that no stream may have, or that the library does
// not convert, leaves the file without its audio and says why.
TEST(PcmHeaders, AreRefusedWithTheirReason) {
    const HeaderDamage damages[] = {
        // DVD LPCM: sub-stream id, frame count, first access unit pointer, then the three audio bytes.
        {"lpcm16_stereo.mpg", 5, 0xC0, 0xC0, "Invalid PCM quantization"},
        {"lpcm16_stereo.mpg", 5, 0x30, 0x20, "Invalid PCM frequency"},
        // HDMV LPCM: the packet size, channel assignment and sampling frequency, bits per sample.
        {"hdmv16_stereo.m2ts", 2, 0xF0, 0x20, "Unsupported HDMV LPCM number of channels"},
        {"hdmv16_stereo.m2ts", 2, 0x0F, 0x02, "Unsupported HDMV LPCM sampling rate"},
        {"hdmv16_stereo.m2ts", 3, 0xC0, 0x00, "Unsupported HDMV LPCM quantization"},
        // SMPTE 302M: the packet size, number of channels and channel id, bits per sample and alignment.
        {"s302m16_stereo.ts", 3, 0x30, 0x30, "Unsupported AES3 quantization"},
    };
    const ScratchFolder folder;
    for (const HeaderDamage& damage : damages) {
        SCOPED_TRACE(damage.message);
        Bytes file = read_file(fixture(damage.fixture));
        constexpr uint8_t kPrivateStream1[] = {0, 0, 1, 0xBD};
        const auto pes =
            std::search(file.begin(), file.end(), std::begin(kPrivateStream1), std::end(kPrivateStream1));
        ASSERT_NE(pes, file.end());
        const size_t payload = static_cast<size_t>(pes - file.begin()) + 9 + pes[8];
        uint8_t& field = file[payload + damage.payload_byte];
        field = static_cast<uint8_t>((field & ~damage.mask) | damage.value);
        const std::string path = folder.file(std::string("damaged_") + damage.fixture);
        write_file(path, file);
        AudioHost host;
        const bool opened = host.open(path, false);
        EXPECT_TRUE(!opened || !host.info().audio_present);
        EXPECT_NE(std::find(host.errors.begin(), host.errors.end(), damage.message), host.errors.end())
            << testing::PrintToString(host.errors);
    }
}

TEST(PcmRequests, TwentyFourBitDvdLpcmRefusesAnOddCountAndConsumesNothing) {
    const std::string path = fixture("lpcm24_stereo.mpg");
    const Bytes expected = ffmpeg_output(path, "-map 0:a:0 -f s24le");
    AudioHost host;
    ASSERT_TRUE(host.open(path, false, false)) << host.last_error();
    mpegInInfo& info = host.info();
    Bytes read(4 * info.bytes_per_sample_frame);
    EXPECT_EQ(mpegInGetNextSample(&info, read.data(), 3), 0);
    EXPECT_EQ(host.last_error(), "An even number of samples must be requested for 24 bit DVD LPCM audio");
    EXPECT_EQ(info.current_sample, 0);
    ASSERT_EQ(mpegInGetNextSample(&info, read.data(), 4), 4);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), expected.begin()));
}

TEST(PcmRequests, DataThatEndsBeforeTheLengthFoundGivesSilenceAfterIt) {
    for (const char* name : {"lpcm16_stereo.mpg", "hdmv16_stereo.m2ts", "s302m16_stereo.ts"}) {
        SCOPED_TRACE(name);
        ScratchFolder folder;
        const Bytes whole = read_file(fixture(name));
        const std::string path = folder.file(name);
        write_file(path, whole);
        AudioHost host;
        ASSERT_TRUE(host.open(path, false, false)) << host.last_error();
        mpegInInfo& info = host.info();
        const auto frame_bytes = static_cast<size_t>(info.bytes_per_sample_frame);
        const auto total = static_cast<int32_t>(info.total_samples);
        // The file loses its second half after the open has measured it.
        write_file(path, std::span(whole).first(whole.size() / 2));
        const Bytes expected = ffmpeg_output(path, "-map 0:a:0 -f s16le");
        Bytes read(static_cast<size_t>(total) * frame_bytes, 0x55);
        ASSERT_EQ(mpegInSeekSample64(&info, read.data(), 0, total), total) << host.last_error();
        EXPECT_EQ(info.bytes_returned, static_cast<int32_t>(read.size()));
        // What the data still holds (FFmpeg may leave out a last packet that was cut), then silence.
        ASSERT_LT(expected.size(), read.size() / 2 + read.size() / 4);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), read.begin()));
        EXPECT_TRUE(std::all_of(read.begin() + static_cast<ptrdiff_t>(read.size() * 3 / 4), read.end(),
                                [](uint8_t byte) { return byte == 0; }));
    }
}

// ADPCM without a block alignment is read a block a packet by the first packet's size: one whose packets
// differ in size cannot be read so, and the open leaves its audio out with the reason (the container family
// decodes each packet as its own block).
TEST(PcmRequests, AdpcmWithoutBlockSizeInPacketsOfTwoSizesIsLeftOutWithTheReason) {
    const std::string path = fixture("ms_adpcm_uneven_no_block_align.avi");
    const std::string reason =
        "The ADPCM stream gives no block size, and its packet 1 holds 600 bytes where the first holds 1024";
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost host;
        const bool opened = host.open(path, index_mode);
        EXPECT_FALSE(opened && host.info().audio_present);
        EXPECT_NE(std::find(host.errors.begin(), host.errors.end(), reason), host.errors.end())
            << testing::PrintToString(host.errors);
    }
}

/// Reads `expected` in order and after 20 seeks; the four mono tracks of aes3_mono_tracks.mxf as one stream.
void expect_the_tracks_samples(mpegInInfo& info, const Bytes& expected) {
    EXPECT_EQ(info.pcm_stream_count, 1u);
    ASSERT_EQ(info.channels, 4u);
    const size_t frame_bytes = info.bytes_per_sample_frame;
    ASSERT_EQ(info.total_samples, static_cast<int64_t>(expected.size() / frame_bytes));
    const auto total = static_cast<int32_t>(info.total_samples);
    Bytes read(expected.size());
    for (int32_t at = 0; at < total;) {
        const int32_t count = std::min(1601, total - at);
        ASSERT_EQ(mpegInGetNextSample(&info, &read[size_t(at) * frame_bytes], count), count);
        at += count;
    }
    EXPECT_TRUE(read == expected);
    std::mt19937 random(3);
    int wrong = 0;
    for (int seek = 0; seek < 20; ++seek) {
        const int32_t sample = std::uniform_int_distribution<int32_t>(0, total - 500)(random);
        Bytes got(500 * frame_bytes);
        if (mpegInSeekSample64(&info, got.data(), sample, 500) != 500 ||
            std::memcmp(got.data(), expected.data() + size_t(sample) * frame_bytes, got.size()) != 0) {
            ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

Bytes merged_tracks(const std::string& path) {
    return ffmpeg_output(path, "-filter_complex [0:a:0][0:a:1][0:a:2][0:a:3]amerge=inputs=4 -f s16le");
}

TEST(PcmTracks, MonoAes3TracksOfAnMxfFileAreTheChannelsOfOneStream) {
    const std::string path = fixture("aes3_mono_tracks.mxf");
    const Bytes expected = merged_tracks(path);
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        AudioHost host;
        ASSERT_TRUE(host.open(path, index_mode)) << host.last_error();
        expect_the_tracks_samples(host.info(), expected);
    }
}

// The audio index of such a stream places the packets of its first track; an open from the saved index
// reads every track again, with the index in memory and from its file.
TEST(PcmTracks, AnOpenFromTheSavedIndexReadsEveryTrack) {
    const ScratchFolder folder;
    const std::string media = folder.copy_in(fixture("aes3_mono_tracks.mxf"));
    const Bytes expected = merged_tracks(media);
    const std::string audio_index = folder.file("index.adx");
    {
        AudioHost indexed;
        ASSERT_TRUE(indexed.open(media, true)) << indexed.last_error();
        ASSERT_EQ(mpegInSaveIdx(&indexed.info(), audio_index.c_str(), nullptr), 0) << indexed.last_error();
    }
    for (const uint32_t into_memory : {0u, 1u}) {
        SCOPED_TRACE(into_memory ? "in memory" : "from the file");
        AudioHost host;
        host.info().file_name = media.c_str();
        ASSERT_EQ(mpegInOpenMPEGIdx(&host.info(), audio_index.c_str(), nullptr, into_memory), 0)
            << host.last_error();
        host.info().file_name = nullptr;
        expect_the_tracks_samples(host.info(), expected);
    }
}

}  // namespace
}  // namespace trovix::test
