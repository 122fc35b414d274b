// The example host: its command line, its exit status and what `info` prints.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/media.h"

namespace trovix::test {
namespace {

struct Outcome {
    int status;
    std::string output;
};

Outcome mediadump(const std::string& arguments) {
    const ScratchFolder folder;
    const std::string output = folder.file("out");
    const int code = std::system(
        ("'" TROVIX_BIN_DIR "/mediadump' " + arguments + " >'" + output + "' 2>/dev/null").c_str());
    std::ostringstream text;
    text << std::ifstream(output).rdbuf();
    return {WIFEXITED(code) ? WEXITSTATUS(code) : -1, text.str()};
}

class MediadumpUsage : public ::testing::TestWithParam<const char*> {};

TEST_P(MediadumpUsage, IsRefusedWithStatus2) {
    const Outcome run = mediadump(GetParam());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "") << "nothing goes to standard output";
}

INSTANTIATE_TEST_SUITE_P(CommandLines, MediadumpUsage,
                         ::testing::Values("", "info", "show clip.ts", "info a.ts b.ts",
                                           "info clip.ts --mode fast", "info clip.ts --api other",
                                           "info clip.ts --fourcc I420", "frames clip.ts --fourcc I42",
                                           "frames clip.ts --at 1,,2", "frames clip.ts --at 3:0",
                                           "frames clip.ts --at 3:", "frames clip.ts --s16",
                                           "samples clip.ts --at 5", "samples clip.ts --at",
                                           "samples clip.ts --audio", "info clip.ts --verbose"));

TEST(Mediadump, InfoListsTheStreamsOneKeyALine) {
    const Outcome run = mediadump("info '" + fixture("transport_programs.ts") + "'");
    EXPECT_NE(run.status, 2);
    for (const char* line :
         {"container=mpeg2-transport\n", "video_streams=2\n", "video.2.pid=258\n", "video.2.program=9\n",
          "mpeg_audio_streams=1\n", "ac3_streams=1\n", "ac3.1.pid=259\n"}) {
        EXPECT_NE(run.output.find(line), std::string::npos) << line << " in\n" << run.output;
    }
}

// Every mode opens the file; SR mode delivers into the library's buffers, and takes no frame of the host's.
TEST(Mediadump, InfoOpensTheFileInEveryMode) {
    const std::string file = fixture("mpeg2_mp2.mpg");
    for (const char* mode : {"scan", "index", "sr"}) {
        const Outcome run = mediadump(std::string("info --mode ") + mode + " '" + file + "'");
        EXPECT_EQ(run.status, 0) << mode;
        EXPECT_NE(run.output.find("frame_count=50\n"), std::string::npos) << mode << ":\n" << run.output;
    }
}

TEST(Mediadump, FailsWithStatus1WhenTheLibraryDoes) {
    EXPECT_EQ(mediadump("info /nonexistent/clip.ts").status, 1);
    // A file without audio has no samples to give.
    EXPECT_EQ(mediadump("samples '" + fixture("elementary.m2v") + "'").status, 1);
}

/// The lines that a run writes to standard error which tell an error.
std::vector<std::string> errors_of(const std::string& arguments, int& status) {
    const ScratchFolder folder;
    const std::string errors = folder.file("errors");
    const int code = std::system(
        ("'" TROVIX_BIN_DIR "/mediadump' " + arguments + " >/dev/null 2>'" + errors + "'").c_str());
    status = WIFEXITED(code) ? WEXITSTATUS(code) : -1;
    std::ifstream text(errors);
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        if (line.starts_with("mediadump: error: ")) lines.push_back(line);
    }
    return lines;
}

// A failure is told once, however many calls the host made to learn of it; the end of the coded pictures
// is no failure.
TEST(Mediadump, TellsEachFailureOnceAndTheEndOfTheCodedPicturesNotAtAll) {
    for (const char* command : {"info", "frames", "samples", "coded", "index"}) {
        for (const char* family : {"", " --api container"}) {
            int status = 0;
            const std::vector<std::string> errors =
                errors_of(std::string(command) + " /nonexistent/clip.ts" + family, status);
            EXPECT_EQ(status, 1) << command << family;
            EXPECT_EQ(errors, std::vector<std::string>{"mediadump: error: Unable to open file"})
                << command << family;
        }
    }
    for (const char* file : {"mpeg2_mp2.mpg", "avc_aac.ts"}) {
        for (const char* family : {"", " --api container"}) {
            int status = 0;
            const std::vector<std::string> errors =
                errors_of("coded '" + fixture(file) + "'" + family, status);
            EXPECT_EQ(status, 0) << file << family;
            EXPECT_EQ(errors, std::vector<std::string>{}) << file << family;
        }
    }
}

TEST(Mediadump, TheContainerFamilyGivesWhatFfmpegGives) {
    const std::string path = fixture("avc_aac.mp4");
    const Outcome info = mediadump("info --api container '" + path + "'");
    ASSERT_EQ(info.status, 0);
    for (const char* line : {"container_type=7\n", "title.1.stream.1.stream_type=10\n",
                             "title.1.stream.1.sample_count=50\n", "title.1.stream.2.channels=2\n"}) {
        EXPECT_NE(info.output.find(line), std::string::npos) << line << " in\n" << info.output;
    }
    const auto as_text = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
    EXPECT_TRUE(mediadump("frames --api container '" + path + "'").output ==
                as_text(ffmpeg_output(path, "-map 0:v -f rawvideo -pix_fmt yuv420p")));
    // The samples end where the track's count of them ends: the last coded frame decodes whole, and what it
    // gives past the count is padding.
    const std::string counted = "title.1.stream.2.sample_count=";
    const size_t at = info.output.find(counted);
    ASSERT_NE(at, std::string::npos) << info.output;
    const size_t samples = std::stoul(info.output.substr(at + counted.size()));
    std::string reference = as_text(ffmpeg_output(path, "-map 0:a -f s16le"));
    ASSERT_GT(reference.size(), samples * 4);
    reference.resize(samples * 4);
    EXPECT_TRUE(mediadump("samples --api container '" + path + "'").output == reference);
    // The coded frames, joined, decode to the file's pictures.
    const ScratchFolder folder;
    const std::string joined = folder.file("joined.264");
    std::ofstream(joined, std::ios::binary) << mediadump("coded --api container '" + path + "'").output;
    EXPECT_TRUE(ffmpeg_output(joined, "-f rawvideo -pix_fmt yuv420p") ==
                ffmpeg_output(path, "-map 0:v -f rawvideo -pix_fmt yuv420p"));
    EXPECT_EQ(mediadump("index --api container '" + path + "'").status, 1);
}

// Decoded audio comes at the sample size that the stream's description tells: 24-bit PCM as three bytes a
// sample, and narrowed to 16 bits on asking.
TEST(Mediadump, TheContainerFamilyWritesSamplesAtTheirOwnSize) {
    const auto as_text = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
    for (const char* name : {"in24_stereo.mov", "pcm24_stereo.avi", "in24_big_mono.mov"}) {
        const std::string path = fixture(name);
        const Outcome samples = mediadump("samples --api container '" + path + "'");
        EXPECT_EQ(samples.status, 0) << name;
        EXPECT_TRUE(samples.output == as_text(ffmpeg_output(path, "-map 0:a -f s24le"))) << name;
        const Outcome narrowed = mediadump("samples --s16 --api container '" + path + "'");
        EXPECT_EQ(narrowed.status, 0) << name;
        EXPECT_TRUE(
            narrowed.output ==
            as_text(ffmpeg_output(path, "-map 0:a -af aresample=osf=s16:dither_method=none -f s16le")))
            << name;
        const Outcome seek = mediadump("samples --api container --at 30000:1000 '" + path + "'");
        EXPECT_EQ(seek.status, 0) << name;
        EXPECT_EQ(seek.output, samples.output.substr(30000 * (samples.output.size() / 48000),
                                                     1000 * (samples.output.size() / 48000)))
            << name;
    }
}

// Pictures come at the size that the stream's description has where the container states none: MP4 leaves
// it to the headers of MPEG-4 Part 2 and H.263.
TEST(Mediadump, TheContainerFamilyGivesPicturesOfStreamsWithoutAContainerSize) {
    const auto as_text = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
    // The pictures that an edit list hides are not shown, as ffmpeg shows none.
    for (const char* name : {"cf_mpeg4_aac.mp4", "cf_h263_pcm.mov", "avc_cut.mov", "cf_mpeg4_cut.mov"}) {
        const std::string path = fixture(name);
        const Outcome frames = mediadump("frames --api container '" + path + "'");
        EXPECT_EQ(frames.status, 0) << name;
        EXPECT_TRUE(frames.output == as_text(ffmpeg_output(path, "-map 0:v -f rawvideo -pix_fmt yuv420p")))
            << name;
    }
}

/// Audio through the example host: what `info` says, the samples, and the coded frames that pass-through
/// gives, which are FFmpeg's packets of the stream.
struct AudioRoad {
    const char* fixture;
    const char* channels;
};

class MediadumpAudio : public ::testing::TestWithParam<AudioRoad> {};

TEST_P(MediadumpAudio, GivesFfmpegsSamplesAndPassesItsPacketsThrough) {
    const std::string path = fixture(GetParam().fixture);
    const auto as_text = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
    const Outcome info = mediadump("info '" + path + "'");
    ASSERT_EQ(info.status, 0);
    const std::string channels = std::string("channels=") + GetParam().channels + "\n";
    EXPECT_NE(info.output.find(channels), std::string::npos) << channels << " in\n" << info.output;
    const Outcome samples = mediadump("samples '" + path + "'");
    EXPECT_EQ(samples.status, 0);
    EXPECT_TRUE(samples.output == as_text(ffmpeg_output(path, "-map 0:a:0 -f s16le")));
    const Outcome coded = mediadump("coded --audio '" + path + "'");
    EXPECT_EQ(coded.status, 0);
    const std::string packets = as_text(ffmpeg_output(path, "-map 0:a:0 -c copy -f data"));
    EXPECT_EQ(coded.output.size(), packets.size());
    EXPECT_TRUE(coded.output == packets);
}

INSTANTIATE_TEST_SUITE_P(Streams, MediadumpAudio,
                         ::testing::Values(AudioRoad{"eac3_7_1.ts", "8"}, AudioRoad{"eac3_7_1.eac3", "8"},
                                           AudioRoad{"eac3_wide_surround.eac3", "8"},
                                           AudioRoad{"eac3_surround.ts", "6"},
                                           AudioRoad{"ac3_additional_bsi.ac3", "2"}),
                         [](const ::testing::TestParamInfo<AudioRoad>& param) {
                             std::string name = param.param.fixture;
                             for (char& c : name) {
                                 if (c == '.') c = '_';
                             }
                             return name;
                         });

/// The value of one key of `info`'s output, or empty.
std::string value_of(const std::string& output, const std::string& key) {
    const std::string start = key + "=";
    for (size_t at = 0; at < output.size();) {
        const size_t end = output.find('\n', at);
        const std::string line = output.substr(at, end - at);
        if (line.rfind(start, 0) == 0) return line.substr(start.size());
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return {};
}

/// The 20-byte wave format of tag 1 that uncompressed audio describes itself with, as hex.
std::string pcm_format_record(const std::map<std::string, std::string>& stream) {
    const uint32_t channels = std::stoul(stream.at("channels"));
    const uint32_t rate = std::stoul(stream.at("sample_rate"));
    // FFprobe names the sample size of some codings only through their bit rate.
    const std::string raw = stream.at("bits_per_raw_sample");
    const uint32_t bits = raw != "N/A"
                              ? std::stoul(raw)
                              : static_cast<uint32_t>(std::stoul(stream.at("bit_rate")) / rate / channels);
    const uint32_t block = channels * ((bits + 7) / 8);
    std::string hex;
    const auto put = [&](uint32_t value, int bytes) {
        char text[3];
        for (int i = 0; i < bytes; ++i) {
            std::snprintf(text, sizeof text, "%02x", (value >> (8 * i)) & 0xFF);
            hex += text;
        }
    };
    put(1, 2), put(channels, 2), put(rate, 4), put(rate * block, 4), put(block, 2), put(bits, 2), put(0, 4);
    return hex;
}

/// What `info` must say of the first header, worked out from FFprobe's description of the stream.
struct HeaderFields {
    const char* fixture;
    std::map<std::string, std::string> (*expected)(const std::map<std::string, std::string>& stream);
};

/// FFprobe's bit rate in kbit/s.
std::string kbits(const std::map<std::string, std::string>& stream) {
    return std::to_string(std::stoul(stream.at("bit_rate")) / 1000);
}
/// Whether FFprobe's layout has a low-frequency channel: "5.1(side)", "2.1", "7.1".
std::string has_lfe(const std::map<std::string, std::string>& stream) {
    return stream.at("channel_layout").find(".1") != std::string::npos ? "1" : "0";
}

std::map<std::string, std::string> dts_fields(const std::map<std::string, std::string>& stream) {
    return {{"audio_type", "8"}, {"audio_bit_rate", kbits(stream)}};
}

class MediadumpHeaderFields : public ::testing::TestWithParam<HeaderFields> {};

TEST_P(MediadumpHeaderFields, AreThoseOfTheStreamsFirstHeader) {
    const std::string path = fixture(GetParam().fixture);
    const Outcome info = mediadump("info '" + path + "'");
    ASSERT_EQ(info.status, 0);
    const std::map<std::string, std::string> stream = ffprobe_stream(path, "a:0");
    EXPECT_EQ(value_of(info.output, "channels"), stream.at("channels"));
    EXPECT_EQ(value_of(info.output, "sample_rate"), stream.at("sample_rate"));
    for (const auto& [key, value] : GetParam().expected(stream)) {
        EXPECT_EQ(value_of(info.output, key), value) << key << " in\n" << info.output;
    }
}

using Fields = std::map<std::string, std::string>;

/// The first `count` bytes of the frame, as hex.
std::string hex_of(const Bytes& frame, size_t count) {
    std::string hex;
    char text[3];
    for (size_t i = 0; i < count && i < frame.size(); ++i) {
        std::snprintf(text, sizeof text, "%02x", frame[i]);
        hex += text;
    }
    return hex;
}

/// The bytes of the longest frame of an MPEG-1 Layer II or III stream, that of its bit rate with the padding
/// slot (ISO/IEC 11172-3 2.4.2.3, 2.4.3.1), whatever the first frame has; empty for the others.
std::string largest_mpeg_audio_frame(const Bytes& frame) {
    constexpr uint32_t kKbits[2][15] = {{0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
    constexpr uint32_t kRates[3] = {44100, 48000, 32000};
    const uint32_t layer_bits = (frame[1] >> 1) & 3, index = frame[2] >> 4, rate = (frame[2] >> 2) & 3;
    if (((frame[1] >> 3) & 1) == 0 || (layer_bits != 1 && layer_bits != 2) || index == 15 || rate == 3)
        return {};
    return std::to_string(144 * kKbits[2 - layer_bits][index] * 1000 / kRates[rate] + 1);
}

/// The fields of an MPEG audio header (ISO/IEC 11172-3 2.4.1.3), bit by bit.
Fields mpeg_audio_fields(const Bytes& frame) {
    const uint32_t layer_bits = (frame[1] >> 1) & 3, mode = frame[3] >> 6;
    return {{"max_audio_frame_bytes", largest_mpeg_audio_frame(frame)},
            {"audio_header", hex_of(frame, 4)},
            {"mpeg_id", std::to_string((frame[1] >> 3) & 1)},
            {"mpeg_layer", std::to_string(layer_bits)},
            {"audio_layer", std::to_string(4 - layer_bits)},
            {"protection_absent", std::to_string(frame[1] & 1)},
            {"mpeg_bitrate_index", std::to_string(frame[2] >> 4)},
            {"sampling_index", std::to_string((frame[2] >> 2) & 3)},
            {"padding", std::to_string((frame[2] >> 1) & 1)},
            {"mpeg_private", std::to_string(frame[2] & 1)},
            {"channel_mode", std::to_string(mode)},
            {"stereo", mode == 3 ? "0" : "1"},
            {"mpeg_mode_extension", std::to_string((frame[3] >> 4) & 3)},
            {"mpeg_copyright", std::to_string((frame[3] >> 3) & 1)},
            {"mpeg_original", std::to_string((frame[3] >> 2) & 1)},
            {"mpeg_emphasis", std::to_string(frame[3] & 3)},
            {"variable_frame_size", "0"}};
}

/// The fixed and variable headers of ADTS (ISO/IEC 13818-7 6.2).
Fields adts_fields(const Bytes& frame) {
    return {{"audio_header", hex_of(frame, 7)},
            {"mpeg_id", std::to_string((frame[1] >> 3) & 1)},
            {"mpeg_layer", "0"},
            {"audio_layer", "0"},
            {"protection_absent", std::to_string(frame[1] & 1)},
            {"aac_profile", std::to_string(frame[2] >> 6)},
            {"sampling_index", std::to_string((frame[2] >> 2) & 15)},
            {"mpeg_private", std::to_string((frame[2] >> 1) & 1)},
            {"channel_mode", std::to_string((frame[2] & 1) << 2 | frame[3] >> 6)},
            {"mpeg_original", std::to_string((frame[3] >> 5) & 1)},
            {"adts_home", std::to_string((frame[3] >> 4) & 1)},
            {"mpeg_copyright", std::to_string((frame[3] >> 3) & 1)},
            {"adts_copyright_start", std::to_string((frame[3] >> 2) & 1)},
            {"aac_frame_bytes", std::to_string((frame[3] & 3) << 11 | frame[4] << 3 | frame[5] >> 5)},
            {"adts_buffer_fullness", std::to_string((frame[5] & 0x1F) << 6 | frame[6] >> 2)},
            {"adts_raw_blocks", std::to_string(frame[6] & 3)},
            {"variable_frame_size", "1"}};
}

/// A LOAS frame whose AudioMuxElement carries its StreamMuxConfig, of audioMuxVersion 0 with one program and
/// layer (ISO/IEC 14496-3 1.7.3): the AudioSpecificConfig that follows gives the object type, the sampling
/// frequency index and the channel configuration.
Fields latm_fields(const Bytes& frame) {
    size_t bit = 24;  // Past the 11-bit sync and the 13-bit audioMuxLengthBytes.
    const auto read = [&](int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++bit)
            value = value << 1 | ((frame.at(bit / 8) >> (7 - bit % 8)) & 1);
        return value;
    };
    const uint32_t same_mux = read(1), version = read(1);
    read(1 + 6 + 4 + 3);  // allStreamsSameTimeFraming, numSubFrames, numProgram, numLayer
    const uint32_t object_type = read(5), frequency_index = read(4), channels = read(4);
    if (same_mux != 0 || version != 0) return {{"a first frame with its StreamMuxConfig", ""}};
    return {{"mpeg_id", "0"},
            {"mpeg_layer", "0"},
            {"audio_layer", "0"},
            {"protection_absent", "0"},
            {"aac_profile", std::to_string(object_type)},
            {"sampling_index", std::to_string(frequency_index)},
            {"channel_mode", std::to_string(channels)},
            {"aac_frame_bytes", std::to_string(((frame[1] & 0x1F) << 8 | frame[2]) + 3)},
            {"variable_frame_size", "1"}};
}

/// The syncinfo and the start of the bsi of AC-3 (ATSC A/52 5.3.1, 5.3.2).
Fields ac3_fields(const Bytes& frame) {
    return {{"ac3_crc1", std::to_string(frame[2] << 8 | frame[3])},
            {"ac3_fscod", std::to_string(frame[4] >> 6)},
            {"ac3_frmsizecod", std::to_string(frame[4] & 0x3F)},
            {"ac3_bsid", std::to_string(frame[5] >> 3)},
            {"ac3_bsmod", std::to_string(frame[5] & 7)},
            {"ac3_acmod", std::to_string(frame[6] >> 5)}};
}

/// The syncinfo and the start of the bsi of E-AC-3 (ATSC A/52 annex E, E.1.2.1, E.1.2.2).
Fields eac3_fields(const Bytes& frame) {
    const uint32_t fscod = frame[4] >> 6;
    return {{"eac3_strmtyp", std::to_string(frame[2] >> 6)},
            {"eac3_substreamid", std::to_string((frame[2] >> 3) & 7)},
            {"eac3_frmsiz", std::to_string((frame[2] & 7) << 8 | frame[3])},
            {"ac3_fscod", std::to_string(fscod)},
            {"eac3_fscod2", std::to_string(fscod == 3 ? (frame[4] >> 4) & 3 : 0)},
            {"eac3_numblkscod", std::to_string(fscod == 3 ? 3 : (frame[4] >> 4) & 3)},
            {"ac3_acmod", std::to_string((frame[4] >> 1) & 7)},
            {"ac3_lfeon", std::to_string(frame[4] & 1)},
            {"ac3_bsid", std::to_string(frame[5] >> 3)}};
}

/// AMR and WMA have no header that the record could show: it shows the first 8 and 32 coded bytes.
Fields amr_fields(const Bytes& frame) { return {{"audio_layer", "15"}, {"audio_header", hex_of(frame, 8)}}; }
Fields wma_fields(const Bytes& frame) { return {{"audio_layer", "17"}, {"audio_header", hex_of(frame, 32)}}; }

/// The three audio bytes of the first DVD LPCM packet's private header, after its sub-stream id, frame count
/// and first access unit pointer.
Fields dvd_lpcm_fields(const std::string& path) {
    const Bytes file = read_file(path);
    for (size_t at = 0; at + 16 < file.size(); ++at) {
        if (file[at] != 0 || file[at + 1] != 0 || file[at + 2] != 1 || file[at + 3] != 0xBD) continue;
        const size_t payload = at + 9 + file[at + 8];  // ISO/IEC 13818-1 2.4.3.6: PES_header_data_length
        if (payload + 7 > file.size() || (file[payload] & 0xF8) != 0xA0) continue;
        const uint8_t* audio = &file[payload + 4];
        return {{"lpcm_emphasis", std::to_string(audio[0] >> 7)},
                {"lpcm_mute", std::to_string((audio[0] >> 6) & 1)},
                {"lpcm_quantization", std::to_string(audio[1] >> 6)},
                {"lpcm_frequency", std::to_string((audio[1] >> 4) & 3)},
                {"lpcm_channels_code", std::to_string(audio[1] & 7)},
                {"lpcm_dynamic_range", std::to_string(audio[2])}};
    }
    return {{"no DVD LPCM packet", ""}};
}

struct HeaderBits {
    const char* fixture;
    Fields (*of_frame)(const Bytes& frame);  ///< From the first coded frame; null for DVD LPCM.
};

class MediadumpHeaderBits : public ::testing::TestWithParam<HeaderBits> {};

// Every field of the first header is that header's bits, read here by the standards' syntax from FFmpeg's
// first packet of the stream (the first frame), or from the file's first DVD LPCM packet.
TEST_P(MediadumpHeaderBits, AreTheBitsOfTheStreamsFirstHeader) {
    const std::string path = fixture(GetParam().fixture);
    const Outcome info = mediadump("info '" + path + "'");
    ASSERT_EQ(info.status, 0);
    const Bytes frame = ffmpeg_output(path, "-map 0:a:0 -c copy -frames:a 1 -f data");
    ASSERT_GE(frame.size(), 8u);
    const Fields expected = GetParam().of_frame ? GetParam().of_frame(frame) : dvd_lpcm_fields(path);
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(value_of(info.output, key), value) << key << " in\n" << info.output;
    }
    // The length in 32 bits, which these short streams do not exceed.
    EXPECT_EQ(value_of(info.output, "audio_ready"), value_of(info.output, "total_samples"));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, MediadumpHeaderBits,
    ::testing::Values(HeaderBits{"mp2_mono.ts", mpeg_audio_fields},
                      HeaderBits{"mp3_stereo.ts", mpeg_audio_fields},
                      HeaderBits{"mp2_flagged_headers.mp2", mpeg_audio_fields},
                      HeaderBits{"aac_48000_stereo.aac", adts_fields},
                      HeaderBits{"aac_flagged_headers.aac", adts_fields},
                      HeaderBits{"aac_latm_stereo.ts", latm_fields},
                      HeaderBits{"aac_latm_mono.ts", latm_fields}, HeaderBits{"ac3_surround.ts", ac3_fields},
                      HeaderBits{"eac3_surround.ts", eac3_fields}, HeaderBits{"lpcm16_stereo.mpg", nullptr},
                      HeaderBits{"amr_nb.3gp", amr_fields}, HeaderBits{"wma2_44k_stereo.asf", wma_fields},
                      // First headers whose fields the files above hold as 0 only: a padded first frame,
                      // middle and side coding, an AC-3 service mode, and DVD LPCM of 24 bits, of 96 kHz, of
                      // six channels and with emphasis and mute.
                      HeaderBits{"mp2_padded_first.mp2", mpeg_audio_fields},
                      HeaderBits{"mp3_middle_side.mp3", mpeg_audio_fields},
                      HeaderBits{"ac3_visually_impaired.ac3", ac3_fields},
                      HeaderBits{"lpcm24_stereo.mpg", nullptr}, HeaderBits{"lpcm16_mono.mpg", nullptr},
                      HeaderBits{"lpcm16_surround.mpg", nullptr}, HeaderBits{"lpcm16_flagged.mpg", nullptr}),
    [](const ::testing::TestParamInfo<HeaderBits>& param) {
        std::string name = param.param.fixture;
        for (char& c : name) {
            if (c == '.') c = '_';
        }
        return name;
    });

/// The importer's table of audio streams that a stream of FFprobe's codec goes to.
std::string audio_table_of(const std::string& codec) {
    static const std::map<std::string, std::string> kTables = {
        {"mp2", "mpeg_audio"}, {"mp3", "mpeg_audio"}, {"aac", "mpeg_audio"}, {"ac3", "ac3"},
        {"eac3", "ac3"},       {"dts", "dts"},        {"pcm_dvd", "lpcm"},   {"pcm_s16le", "pcm"},
        {"amr_nb", "amr"},     {"amr_wb", "amr"},     {"wmav1", "wma"},      {"wmav2", "wma"}};
    const auto found = kTables.find(codec);
    return found == kTables.end() ? "unknown " + codec : found->second;
}

// Each audio stream that FFprobe lists is in the importer's table of its kind, and each table marks one
// stream id for each of its streams.
TEST(MediadumpInfo, AudioStreamTablesHoldFfprobesStreamsWithAnIdEach) {
    const char* const tables[] = {"mpeg_audio", "ac3", "dts", "lpcm", "pcm", "sdds", "amr", "wma"};
    for (const char* name :
         {"program_streams.vob", "ac3_surround.ts", "amr_nb.3gp", "wma2_44k_stereo.asf", "mpeg4_pcm.asf"}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        const Outcome info = mediadump("info '" + path + "'");
        ASSERT_EQ(info.status, 0);
        std::map<std::string, int> expected;
        for (int index = 0;; ++index) {
            const std::map<std::string, std::string> stream =
                ffprobe_stream(path, "a:" + std::to_string(index));
            if (stream.empty()) break;
            ++expected[audio_table_of(stream.at("codec_name"))];
        }
        ASSERT_FALSE(expected.empty());
        for (const char* table : tables) {
            SCOPED_TRACE(table);
            const int count = expected.contains(table) ? expected.at(table) : 0;
            EXPECT_EQ(value_of(info.output, std::string(table) + "_streams"), std::to_string(count));
            const uint32_t ids = std::stoul(value_of(info.output, std::string(table) + "_ids"), nullptr, 16);
            EXPECT_EQ(std::popcount(ids), count);
            expected.erase(table);
        }
        EXPECT_TRUE(expected.empty()) << expected.begin()->first;
    }
}

// The byte order of container PCM is the one that FFprobe names the coding by (pcm_s16be, pcm_s24le ...).
// The scan of the packets of uncompressed audio says what it searches for as it starts: DVD LPCM names its
// index build and its scan apart, and the other kinds read by their packets are searched for as AES3.
TEST(MediadumpInfo, TellsWhichPcmSamplesItSearchesFor) {
    struct Search {
        const char* fixture;
        const char* mode;
        const char* text;
    };
    const std::vector<std::string> all = {"Searching for audio samples...",
                                          "Searching for PCM audio samples...",
                                          "Searching for AES3 audio samples..."};
    for (const Search& search : {Search{"lpcm16_stereo.mpg", "scan", "Searching for PCM audio samples..."},
                                 Search{"lpcm16_stereo.mpg", "index", "Searching for audio samples..."},
                                 Search{"s302m16_stereo.ts", "scan", "Searching for AES3 audio samples..."},
                                 Search{"hdmv16_stereo.m2ts", "index", "Searching for AES3 audio samples..."},
                                 Search{"pcm16_stereo.asf", "scan", "Searching for AES3 audio samples..."}}) {
        SCOPED_TRACE(std::string(search.fixture) + ", " + search.mode + " mode");
        const Bytes told = output_of("'" TROVIX_BIN_DIR "/mediadump' info '" + fixture(search.fixture) +
                                     "' --mode " + search.mode + " 2>&1 >/dev/null");
        const std::string text(told.begin(), told.end());
        for (const std::string& each : all) {
            const bool given = text.find("mediadump: " + each + "\n") != std::string::npos;
            EXPECT_EQ(given, each == search.text) << each << " in\n" << text;
        }
    }
}

TEST(MediadumpInfo, PcmIsBigEndianWhereFfprobeSaysSo) {
    for (const char* name :
         {"twos16_stereo.mov", "sowt16_stereo.mov", "in24_stereo.mov", "in24_big_mono.mov"}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        const Outcome info = mediadump("info '" + path + "'");
        ASSERT_EQ(info.status, 0);
        const std::string codec = ffprobe_stream(path, "a:0").at("codec_name");
        EXPECT_EQ(value_of(info.output, "pcm_big_endian"), codec.ends_with("be") ? "1" : "0") << codec;
    }
}

// Uncompressed audio of a container has frames of `samples_per_frame` sample frames, of the size that FFprobe
// gives the stream's samples; the largest frame is one of them.
TEST(MediadumpInfo, ContainerPcmTellsTheBytesOfItsFrames) {
    for (const char* name : {"twos16_stereo.mov", "sowt16_stereo.mov", "in24_stereo.mov", "in24_big_mono.mov",
                             "pcm24_stereo.avi", "pcm16_stereo.asf"}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        const Outcome info = mediadump("info '" + path + "'");
        ASSERT_EQ(info.status, 0);
        const std::map<std::string, std::string> stream = ffprobe_stream(path, "a:0");
        const uint32_t channels = std::stoul(stream.at("channels"));
        const uint32_t bits =
            std::stoul(stream.at("bit_rate")) / std::stoul(stream.at("sample_rate")) / channels;
        const uint32_t sample_frame_bytes = channels * bits / 8;
        EXPECT_EQ(value_of(info.output, "bytes_per_sample_frame"), std::to_string(sample_frame_bytes));
        const uint32_t frame_samples = std::stoul(value_of(info.output, "samples_per_frame"));
        ASSERT_GT(frame_samples, 0u);
        EXPECT_EQ(value_of(info.output, "max_audio_frame_bytes"),
                  std::to_string(frame_samples * sample_frame_bytes));
    }
}

// Elementary AC-3 whose syncframes each come after a 16-byte block is told apart by the frames' places; the
// same frames without the blocks, and AC-3 in a multiplex, are not taken for such a stream.
TEST(MediadumpInfo, TellsOfABlockBeforeEachAc3FrameWhereThereIsOne) {
    for (const auto& [name, expected] :
         {std::pair{"ac3_surround_prefixed.ac3", "1"}, std::pair{"ac3_surround.ac3", "0"},
          std::pair{"ac3_surround.ts", "0"}}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        const Outcome info = mediadump("info '" + path + "'");
        ASSERT_EQ(info.status, 0);
        const std::map<std::string, std::string> stream = ffprobe_stream(path, "a:0");
        EXPECT_EQ(value_of(info.output, "ac3_frame_prefix"), expected);
        EXPECT_EQ(value_of(info.output, "channels"), stream.at("channels"));
        EXPECT_EQ(value_of(info.output, "audio_bit_rate"), kbits(stream));
        EXPECT_EQ(value_of(info.output, "max_audio_frame_bytes"), "1792");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, MediadumpHeaderFields,
    ::testing::Values(
        // Layer II at 44.1 kHz: ID 1 (MPEG-1), layer bits 2.
        HeaderFields{"mp2_mono.ts",
                     [](const auto& stream) -> std::map<std::string, std::string> {
                         return {{"audio_type", "2"},
                                 {"mpeg_id", "1"},
                                 {"mpeg_layer", "2"},
                                 {"audio_bit_rate", kbits(stream)}};
                     }},
        // FFmpeg writes ADTS with the ID bit 0, the MPEG-4 identifier; the layer bits of ADTS are 0.
        HeaderFields{"aac_48000_stereo.aac",
                     [](const auto&) -> std::map<std::string, std::string> {
                         return {{"audio_type", "7"}, {"mpeg_id", "0"}, {"mpeg_layer", "0"}};
                     }},
        HeaderFields{"ac3_surround.ts",
                     [](const auto& stream) -> std::map<std::string, std::string> {
                         return {{"ac3_acmod", "7"},
                                 {"ac3_lfeon", has_lfe(stream)},
                                 {"audio_bit_rate", kbits(stream)},
                                 {"ac3_with_extension", "0"},
                                 {"mpeg_id", "0"},
                                 {"mpeg_layer", "0"}};
                     }},
        HeaderFields{"ac3_stereo.mpg",
                     [](const auto& stream) -> std::map<std::string, std::string> {
                         return {{"ac3_acmod", "2"},
                                 {"ac3_lfeon", has_lfe(stream)},
                                 {"audio_bit_rate", kbits(stream)},
                                 {"ac3_addbsil", "0"},
                                 {"ac3_addbsi", "00"}};
                     }},
        // AC-3 whose bit stream information ends with three bytes of additional bsi.
        HeaderFields{"ac3_additional_bsi.ac3",
                     [](const auto& stream) -> std::map<std::string, std::string> {
                         return {{"ac3_acmod", "2"},
                                 {"audio_bit_rate", kbits(stream)},
                                 {"ac3_addbsil", "2"},
                                 {"ac3_addbsi", "a1b2c3"}};
                     }},
        // AC-3 whose frames E-AC-3 dependent substreams extend to 7.1.
        HeaderFields{
            "ac3_7_1.ac3",
            [](const auto& stream) -> std::map<std::string, std::string> {
                return {{"ac3_with_extension", "1"}, {"ac3_acmod", "7"}, {"ac3_lfeon", has_lfe(stream)}};
            }},
        // DTS in the containers whose stream entries libavformat describes: the entry and the core header
        // agree, as FFprobe shows them.
        HeaderFields{"dts_mpeg4.mp4", dts_fields}, HeaderFields{"dts_stereo.mov", dts_fields},
        HeaderFields{"dts_surround.avi", dts_fields}, HeaderFields{"dts_mpeg2.mkv", dts_fields},
        // DVD LPCM states 96 kbit/s a channel at 48 kHz, whatever its sample size.
        HeaderFields{"lpcm16_stereo.mpg",
                     [](const auto& stream) -> std::map<std::string, std::string> {
                         return {{"audio_type", "4"},
                                 {"pcm_header_code", "6"},
                                 {"audio_header", pcm_format_record(stream)},
                                 {"audio_bit_rate", std::to_string(96 * std::stoul(stream.at("channels")))}};
                     }},
        HeaderFields{"hdmv16_stereo.m2ts",
                     [](const auto& stream) -> std::map<std::string, std::string> {
                         return {{"audio_type", "13"},
                                 {"pcm_header_code", "6"},
                                 {"audio_header", pcm_format_record(stream)},
                                 {"audio_bit_rate", kbits(stream)}};
                     }},
        HeaderFields{"twos16_stereo.mov",
                     [](const auto& stream) -> std::
                                                map<std::string, std::string> {
                                                    return {{"pcm_header_code", "6"},
                                                            {"audio_header", pcm_format_record(stream)},
                                                            {"audio_bit_rate", kbits(stream)}};
                                                }}),
    [](const ::testing::TestParamInfo<HeaderFields>& param) {
        std::string name = param.param.fixture;
        for (char& c : name) {
            if (c == '.') c = '_';
        }
        return name;
    });

}  // namespace
}  // namespace trovix::test
