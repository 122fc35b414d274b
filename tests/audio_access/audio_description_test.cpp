// The description of the audio that an open gives: it is that of the file opened, whatever the instance
// opened before, and each coded frame fits in the largest frame it tells of.
#include <gtest/gtest.h>
#include <trovix/mpegin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "importer/index_files/index_file_format.h"
#include "tests/audio_access/audio_host.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

std::string hex_of(const uint8_t* bytes, size_t count) {
    std::string hex;
    char text[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, "%02x", bytes[i]);
        hex += text;
    }
    return hex;
}

/// Every field of the record that describes the audio stream or tells of its samples, by name.
std::map<std::string, std::string> audio_fields(const mpegInInfo& info) {
    std::map<std::string, std::string> fields;
    const auto put = [&](const char* name, auto value) { fields[name] = std::to_string(value); };
    put("audio_present", info.audio_present);
    put("audio_type", info.audio_type);
    put("sample_rate", info.sample_rate);
    put("channels", info.channels);
    put("stereo", info.stereo);
    put("bits_per_sample", info.bits_per_sample);
    put("float_samples", info.float_samples);
    put("bytes_per_sample_frame", info.bytes_per_sample_frame);
    put("samples_per_frame", info.samples_per_frame);
    put("max_audio_frame_bytes", info.max_audio_frame_bytes);
    put("audio_bit_rate", info.audio_bit_rate);
    put("audio_layer", info.audio_layer);
    put("channel_mode", info.channel_mode);
    put("variable_frame_size", info.variable_frame_size);
    put("total_samples", info.total_samples);
    put("audio_start_time", info.audio_start_time);
    put("audio_end_time", info.audio_end_time);
    put("mpeg_id", info.mpeg_id);
    put("mpeg_layer", info.mpeg_layer);
    put("protection_absent", info.protection_absent);
    put("mpeg_bitrate_index", info.mpeg_bitrate_index);
    put("sampling_index", info.sampling_index);
    put("padding", info.padding);
    put("mpeg_private", info.mpeg_private);
    put("mpeg_mode_extension", info.mpeg_mode_extension);
    put("mpeg_copyright", info.mpeg_copyright);
    put("mpeg_original", info.mpeg_original);
    put("mpeg_emphasis", info.mpeg_emphasis);
    put("aac_profile", info.aac_profile);
    put("adts_home", info.adts_home);
    put("adts_copyright_start", info.adts_copyright_start);
    put("adts_raw_blocks", info.adts_raw_blocks);
    put("aac_frame_bytes", info.aac_frame_bytes);
    put("adts_buffer_fullness", info.adts_buffer_fullness);
    put("lpcm_emphasis", info.lpcm_emphasis);
    put("lpcm_mute", info.lpcm_mute);
    put("lpcm_quantization", info.lpcm_quantization);
    put("lpcm_frequency", info.lpcm_frequency);
    put("lpcm_channels_code", info.lpcm_channels_code);
    put("lpcm_dynamic_range", info.lpcm_dynamic_range);
    put("ac3_crc1", info.ac3_crc1);
    put("ac3_fscod", info.ac3_fscod);
    put("ac3_frmsizecod", info.ac3_frmsizecod);
    put("ac3_bsid", info.ac3_bsid);
    put("ac3_bsmod", info.ac3_bsmod);
    put("ac3_acmod", info.ac3_acmod);
    put("ac3_lfeon", info.ac3_lfeon);
    put("ac3_addbsil", info.ac3_addbsil);
    put("eac3_strmtyp", info.eac3_strmtyp);
    put("eac3_substreamid", info.eac3_substreamid);
    put("eac3_frmsiz", info.eac3_frmsiz);
    put("eac3_fscod2", info.eac3_fscod2);
    put("eac3_numblkscod", info.eac3_numblkscod);
    put("ac3_with_extension", info.ac3_with_extension);
    put("ac3_frame_prefix", info.ac3_frame_prefix);
    put("pcm_big_endian", info.pcm_big_endian);
    put("pcm_header_code", info.pcm_header_code);
    put("gap_silence_flag", info.gap_silence_flag);
    put("leading_silence_flag", info.leading_silence_flag);
    put("audio_header_size", info.audio_header_size);
    fields["audio_header_bytes"] = hex_of(info.audio_header_bytes, sizeof info.audio_header_bytes);
    fields["pcm_header_bytes"] = hex_of(info.pcm_header_bytes, sizeof info.pcm_header_bytes);
    fields["ac3_addbsi"] = hex_of(info.ac3_addbsi, sizeof info.ac3_addbsi);
    return fields;
}

struct OpenedInTurn {
    const char* before;
    const char* fixture;
};

class AudioDescription : public testing::TestWithParam<OpenedInTurn> {};

// An instance that opened another file first describes the audio as a new instance does: nothing of the
// other file's format is left in the record.
TEST_P(AudioDescription, OfAFileIsThatOfANewInstanceWhateverWasOpenedBefore) {
    AudioHost fresh;
    ASSERT_TRUE(fresh.open(fixture(GetParam().fixture), false)) << fresh.last_error();
    ASSERT_TRUE(fresh.info().audio_present);
    AudioHost reused;
    ASSERT_TRUE(reused.open(fixture(GetParam().before), false)) << reused.last_error();
    ASSERT_TRUE(reused.info().audio_present);
    mpegInClose(&reused.info());
    ASSERT_TRUE(reused.open(fixture(GetParam().fixture), false)) << reused.last_error();
    const std::map<std::string, std::string> expected = audio_fields(fresh.info());
    const std::map<std::string, std::string> given = audio_fields(reused.info());
    for (const auto& [name, value] : expected) EXPECT_EQ(given.at(name), value) << name;
}

INSTANTIATE_TEST_SUITE_P(Files, AudioDescription,
                         testing::Values(OpenedInTurn{"ac3_surround.ac3", "mp2_48k_stereo.mp2"},
                                         OpenedInTurn{"lpcm16_stereo.mpg", "mp2_48k_stereo.mp2"},
                                         OpenedInTurn{"mp2_48k_stereo.mp2", "twos16_stereo.mov"},
                                         OpenedInTurn{"twos16_stereo.mov", "mp2_48k_stereo.mp2"},
                                         OpenedInTurn{"aac_48000_stereo.aac", "ac3_surround.ac3"},
                                         OpenedInTurn{"eac3_7_1.eac3", "mp2_48k_stereo.mp2"},
                                         OpenedInTurn{"lpcm24_stereo.mpg", "aac_48000_stereo.aac"}),
                         [](const testing::TestParamInfo<OpenedInTurn>& param) {
                             std::string name =
                                 std::string(param.param.before) + "_then_" + param.param.fixture;
                             for (char& c : name) {
                                 if (c == '.') c = '_';
                             }
                             return name;
                         });

audio_index_header saved_audio_index_header(AudioHost& host, const std::string& name) {
    audio_index_header header{};
    EXPECT_EQ(mpegInSaveIdx(&host.info(), name.c_str(), nullptr), 0) << host.last_error();
    const Bytes saved = read_file(name);
    EXPECT_GE(saved.size(), sizeof header);
    if (saved.size() >= sizeof header) std::memcpy(&header, saved.data(), sizeof header);
    return header;
}

// The audio index saved for MPEG audio holds the header of its first frame and no PCM packet header, also
// when the instance indexed DVD LPCM before.
TEST(AudioDescription, OfTheSavedIndexIsThatOfTheFileIndexed) {
    const ScratchFolder folder;
    const std::string media = fixture("mp2_48k_stereo.mp2");
    AudioHost fresh;
    ASSERT_TRUE(fresh.open(media, true)) << fresh.last_error();
    const audio_index_header expected = saved_audio_index_header(fresh, folder.file("fresh.adx"));
    AudioHost reused;
    ASSERT_TRUE(reused.open(fixture("lpcm16_stereo.mpg"), true)) << reused.last_error();
    ASSERT_EQ(reused.info().pcm_header_code, 6u);
    mpegInClose(&reused.info());
    ASSERT_TRUE(reused.open(media, true)) << reused.last_error();
    const audio_index_header given = saved_audio_index_header(reused, folder.file("reused.adx"));
    EXPECT_EQ(given.private_header_size, 0u);
    EXPECT_EQ(hex_of(given.private_header, sizeof given.private_header), "0000000000000000");
    EXPECT_EQ(given.audio_type, expected.audio_type);
    EXPECT_EQ(std::memcmp(&given, &expected, sizeof given), 0)
        << hex_of(reinterpret_cast<const uint8_t*>(&given), sizeof given) << "\n"
        << hex_of(reinterpret_cast<const uint8_t*>(&expected), sizeof expected);
}

// MPEG audio at 44.1 kHz pads some frames with a slot (ISO/IEC 11172-3 2.4.3.1). Where the first frame has
// none, each frame that has one still fits in the largest frame that the open tells of: a host that sizes
// its room for one coded frame by it is not overrun.
TEST(AudioDescription, LargestFrameHoldsEveryPaddedFrameThoughTheFirstHasNoPadding) {
    for (const char* name : {"mp2_44k_mono.mp2", "mp3_44k_stereo.mp3", "mp2_mono.ts"}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        const Bytes first = ffmpeg_output(path, "-map 0:a:0 -c copy -frames:a 1 -f data");
        ASSERT_GE(first.size(), 4u);
        ASSERT_EQ((first[2] >> 1) & 1, 0) << "the first frame's padding_bit";
        AudioHost host;
        host.info().audio_passthrough = 1;
        ASSERT_TRUE(host.open(path, false)) << host.last_error();
        mpegInInfo& info = host.info();
        ASSERT_EQ(info.sample_rate, 44100u);
        ASSERT_EQ(info.padding, 0u);
        const uint32_t largest = info.max_audio_frame_bytes;
        // Twice the room, so that a frame that does not fit shows as one too long rather than as a crash.
        std::vector<uint8_t> room(size_t{2} * largest + 64);
        uint32_t longest = 0;
        int frames = 0;
        int too_long = 0;
        while (mpegInGetNextSample(&info, room.data(), 1) == 1) {
            ++frames;
            if (info.coded_bytes_returned > largest) ++too_long;
            longest = std::max(longest, info.coded_bytes_returned);
        }
        EXPECT_GT(frames, 10);
        EXPECT_EQ(too_long, 0) << "of " << frames << " frames, up to " << longest << " bytes, beyond "
                               << largest;
        EXPECT_EQ(longest, first.size() + 1) << "a padded frame is one slot longer than the first";
        EXPECT_EQ(largest, longest);
    }
}

/// The fields of a header that may change from frame to frame of one stream, read from the frame by the
/// syntax of ISO/IEC 11172-3 2.4.1.3 and of ATSC A/52 5.3.1 and 5.4.2, and as the record holds them.
using Fields = std::map<std::string, uint32_t>;
Fields mpeg_audio_frame_fields(const uint8_t* frame) {
    return {{"protection_absent", frame[1] & 1u},     {"mpeg_bitrate_index", frame[2] >> 4u},
            {"padding", (frame[2] >> 1) & 1u},        {"mpeg_private", frame[2] & 1u},
            {"channel_mode", frame[3] >> 6u},         {"mpeg_mode_extension", (frame[3] >> 4) & 3u},
            {"mpeg_copyright", (frame[3] >> 3) & 1u}, {"mpeg_original", (frame[3] >> 2) & 1u},
            {"mpeg_emphasis", frame[3] & 3u}};
}
Fields mpeg_audio_record_fields(const mpegInInfo& info) {
    return {{"protection_absent", info.protection_absent},
            {"mpeg_bitrate_index", info.mpeg_bitrate_index},
            {"padding", info.padding},
            {"mpeg_private", info.mpeg_private},
            {"channel_mode", info.channel_mode},
            {"mpeg_mode_extension", info.mpeg_mode_extension},
            {"mpeg_copyright", info.mpeg_copyright},
            {"mpeg_original", info.mpeg_original},
            {"mpeg_emphasis", info.mpeg_emphasis}};
}
Fields ac3_frame_fields(const uint8_t* frame) {
    return {{"ac3_crc1", uint32_t(frame[2] << 8 | frame[3])},
            {"ac3_frmsizecod", frame[4] & 0x3Fu},
            {"ac3_bsid", frame[5] >> 3u},
            {"ac3_bsmod", frame[5] & 7u}};
}
Fields ac3_record_fields(const mpegInInfo& info) {
    return {{"ac3_crc1", info.ac3_crc1},
            {"ac3_frmsizecod", info.ac3_frmsizecod},
            {"ac3_bsid", info.ac3_bsid},
            {"ac3_bsmod", info.ac3_bsmod}};
}

struct ChangingHeaders {
    const char* fixture;
    Fields (*of_frame)(const uint8_t* frame);
    Fields (*of_record)(const mpegInInfo& info);
    const char* changing;  ///< A field that the stream's frames do not all share.
};

class FrameHeaderFields : public testing::TestWithParam<ChangingHeaders> {};

// In pass-through the header fields that may change within a stream are those of the frame last handed
// out, each time; the first header's stand until the first request.
TEST_P(FrameHeaderFields, AreThoseOfTheFrameLastHandedOut) {
    const ChangingHeaders& stream = GetParam();
    AudioHost host;
    host.info().audio_passthrough = 1;
    ASSERT_TRUE(host.open(fixture(stream.fixture), false)) << host.last_error();
    mpegInInfo& info = host.info();
    const Bytes first = ffmpeg_output(fixture(stream.fixture), "-map 0:a:0 -c copy -frames:a 1 -f data");
    ASSERT_GE(first.size(), 6u);
    EXPECT_EQ(stream.of_record(info), stream.of_frame(first.data()));
    std::vector<uint8_t> room(size_t{2} * info.max_audio_frame_bytes);
    std::set<uint32_t> seen;
    int frames = 0, unlike = 0;
    while (mpegInGetNextSample(&info, room.data(), 1) == 1) {
        ASSERT_GE(info.coded_bytes_returned, 6u);
        const Fields expected = stream.of_frame(room.data());
        if (stream.of_record(info) != expected) ++unlike;
        seen.insert(expected.at(stream.changing));
        ++frames;
    }
    EXPECT_GT(frames, 10);
    EXPECT_EQ(unlike, 0) << "of " << frames << " frames";
    EXPECT_GT(seen.size(), 1u) << stream.changing << " is the same in every frame";
    // Opened again, without a scan, the file starts from its first frame again.
    ASSERT_TRUE(host.open(fixture(stream.fixture), false)) << host.last_error();
    EXPECT_EQ(stream.of_record(info), stream.of_frame(first.data()));
}

INSTANTIATE_TEST_SUITE_P(Streams, FrameHeaderFields,
                         testing::Values(ChangingHeaders{"mp3_vbr_44k_stereo.mp3", mpeg_audio_frame_fields,
                                                         mpeg_audio_record_fields, "mpeg_bitrate_index"},
                                         ChangingHeaders{"mp3_44k_stereo.mp3", mpeg_audio_frame_fields,
                                                         mpeg_audio_record_fields, "padding"},
                                         ChangingHeaders{"mp2_mono.ts", mpeg_audio_frame_fields,
                                                         mpeg_audio_record_fields, "padding"},
                                         ChangingHeaders{"ac3_44k_surround.ac3", ac3_frame_fields,
                                                         ac3_record_fields, "ac3_frmsizecod"}),
                         [](const testing::TestParamInfo<ChangingHeaders>& param) {
                             std::string name = param.param.fixture;
                             for (char& c : name) {
                                 if (c == '.') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace trovix::test
