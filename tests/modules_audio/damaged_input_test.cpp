// Frames that cannot be decoded, and bytes that are no frames at all.
#include <gtest/gtest.h>

#include <random>

#include "tests/modules_audio/audio_module.h"

namespace trovix::test {
namespace {

struct DamageCase {
    const char* fixture;
    const ModuleName* module;
    uint32_t channels, sample_rate, frame_samples;
    size_t kept_bytes;  ///< Of each damaged frame: its header, so that it still says its length and layout.
    /// libavcodec refuses some of the damaged frames; the AC-3 decoder hides the damage with the blocks
    /// before.
    bool refused;
};

std::ostream& operator<<(std::ostream& out, const DamageCase& damage) { return out << damage.fixture; }

// Not Layer II, which reads any bits as a frame: random scale factors make samples beyond every range, which
// libswresample's code paths convert each in its own way.
const DamageCase kDamage[] = {
    {"mp3_44k_stereo.mp3", &kMpaModule, 2, 44100, 1152, 4, true},
    {"mp3_8k_mono.mp3", &kMpaModule, 1, 8000, 576, 4, true},
    {"aac_48000_stereo.aac", &kAacModule, 2, 48000, 1024, 7, true},
    {"aac_32000_5.1.aac", &kAacModule, 6, 32000, 1024, 7, true},
    {"aac_48000_stereo.latm", &kAacModule, 2, 48000, 1024, 4, true},
    {"ac3_44k_surround.ac3", &kDdpModule, 6, 44100, 1536, 10, false},
    {"ac3_48k_stereo.ac3", &kDdModule, 2, 48000, 1536, 10, false},
    {"eac3_48k_surround.eac3", &kDdpModule, 6, 48000, 1536, 8, false},
};

/// Random bytes after the header of every third frame. FFmpeg's LATM parser cuts the stream at every sync
/// word, also inside a frame, so that none is left in what is made random.
std::vector<Bytes> damaged(std::vector<Bytes> frames, size_t kept_bytes, bool loas) {
    std::mt19937 random(1234);
    for (size_t frame = 2; frame < frames.size(); frame += 3) {
        Bytes& bytes = frames[frame];
        if (loas && bytes.size() > 3 && !(bytes[3] & 0x80)) continue;  // Keep each StreamMuxConfig.
        for (size_t at = kept_bytes; at < bytes.size(); ++at) {
            bytes[at] = static_cast<uint8_t>(random());
            if (loas && at > 0 && bytes[at - 1] == 0x56 && (bytes[at] & 0xE0) == 0xE0) bytes[at] &= 0x1F;
        }
    }
    return frames;
}

class DamagedFrames : public testing::TestWithParam<DamageCase> {};

// Each frame gives samples of its length: what libavcodec makes of it, or silence where it refuses the frame,
// as ffmpeg drops it.
TEST_P(DamagedFrames, GiveWhatFfmpegGivesOrSilenceOfTheirLength) {
    const DamageCase& damage = GetParam();
    const std::string path = fixture(damage.fixture);
    const std::string name = damage.fixture;
    const bool loas = name.ends_with(".latm");
    const auto frames = damaged(demux_audio(path).packets, damage.kept_bytes, loas);
    const ScratchFolder folder;
    const std::string damaged_path = folder.file("damaged" + name.substr(name.rfind('.')));
    Bytes file;
    for (const Bytes& frame : frames) file.insert(file.end(), frame.begin(), frame.end());
    write_file(damaged_path, file);

    const AudioModule module = load(*damage.module);
    const AudioDecoder decoder = module.create();
    ASSERT_TRUE(
        decoder.set_up(first_header(frames), audio_stream_layout{damage.channels, damage.sample_rate}));
    std::vector<Bytes> out;
    for (size_t frame = 0; frame < frames.size(); ++frame) {
        out.push_back(decoder.decode(frames[frame]));
        ASSERT_EQ(out.back().size(), damage.frame_samples * s16_frame_bytes(damage.channels))
            << "frame " << frame;
    }
    size_t silent = 0;
    const Bytes reference = ffmpeg_output(damaged_path, "-f s16le");
    if (getenv("MEASURE")) {
        write_file("/tmp/ours.raw", [&] {
            Bytes all;
            for (auto& o : out) all.insert(all.end(), o.begin(), o.end());
            return all;
        }());
        write_file("/tmp/ref.raw", reference);
        write_file("/tmp/damaged.mp2", file);
    }
    EXPECT_TRUE(matches_with_silence(out, reference, &silent));
    if (damage.refused) {
        EXPECT_GT(silent, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, DamagedFrames, testing::ValuesIn(kDamage), [](const auto& test) {
    std::string label = std::string(test.param.module->base) + "_" + test.param.fixture;
    for (char& c : label) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return label;
});

// Frames that libavcodec refuses for certain: the raw access units of a stream that an AudioSpecificConfig
// describes, made of bytes that begin with an element that does not exist.
TEST(DamagedFrames, RefusedFramesAreSilenceOfTheLengthOfTheStreamsFrames) {
    const AudioModule module = load(kAacModule);
    const AudioDecoder decoder = module.create();
    const Bytes config{0x12, 0x10};  // AAC LC, 44.1 kHz, two channels
    ASSERT_TRUE(decoder.set_up(config, audio_stream_layout{2, 44100}));
    std::mt19937 random(99);
    for (int frame = 0; frame < 20; ++frame) {
        Bytes unit(std::uniform_int_distribution<size_t>(1, 600)(random));
        for (uint8_t& byte : unit) byte = static_cast<uint8_t>(random());
        // A coupling channel element whose tag and coupling point to nothing.
        unit[0] = 0x4F;
        const Bytes out = decoder.decode(unit);
        ASSERT_EQ(out.size(), 1024u * 4) << "frame " << frame;
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t byte) { return byte == 0; }));
    }
}

struct GarbageCase {
    const ModuleName* module;
    uint32_t channels, sample_rate;
};

// Bytes of no format, in pieces of any size: whatever frames the decoders believe they find in them give
// samples of their length, and nothing crashes.
TEST(DamagedFrames, RandomBytesGiveWholeSampleFramesAndNoFailure) {
    const GarbageCase cases[] = {{&kMpaModule, 2, 44100}, {&kAacModule, 2, 48000}, {&kDdModule, 6, 48000},
                                 {&kDdpModule, 2, 48000}, {&kAmrModule, 1, 8000},  {&kAmrModule, 1, 16000},
                                 {&kWmaModule, 2, 44100}};
    for (const GarbageCase& garbage : cases) {
        SCOPED_TRACE(testing::Message() << garbage.module->base << " at " << garbage.sample_rate);
        const AudioModule module = load(*garbage.module);
        for (const uint32_t seed : {1u, 2u, 3u}) {
            const AudioDecoder decoder = module.create();
            if (garbage.module == &kWmaModule) {
                audio_wma_format format{};
                format.format.format_tag = 0x161;
                format.format.channels = 2;
                format.format.sample_rate = 44100;
                format.format.bytes_per_second = 16000;
                format.format.block_align = 743;
                format.format.codec_data_size = 10;
                ASSERT_EQ(decoder.send(DECODER_RESET, format), 0u);
            }
            ASSERT_TRUE(decoder.set_up({}, audio_stream_layout{garbage.channels, garbage.sample_rate}));
            std::mt19937 random(seed);
            // Sync bytes here and there, so that headers are found and frames cut.
            Bytes bytes(200000);
            for (uint8_t& byte : bytes) byte = random() % 7 == 0 ? 0xFF : static_cast<uint8_t>(random());
            for (size_t at = 0; at + 1 < bytes.size(); at += 997) {
                bytes[at] = 0x0B;
                bytes[at + 1] = 0x77;
            }
            for (size_t at = 0; at < bytes.size();) {
                const size_t piece =
                    std::min(bytes.size() - at, std::uniform_int_distribution<size_t>(1, 5000)(random));
                const Bytes out = decoder.decode(bytes.data() + at, piece);
                ASSERT_EQ(out.size() % s16_frame_bytes(garbage.channels), 0u);
                at += piece;
            }
            decoder.drain();
        }
    }
}

/// An AMR file of frames of every mode with random speech bits, and frames without speech.
Bytes amr_file(bool wideband, std::vector<uint8_t>& types) {
    static constexpr uint8_t kNarrowBand[] = {12, 13, 15, 17, 19, 20, 26, 31, 5};
    static constexpr uint8_t kWideBand[] = {17, 23, 32, 36, 40, 46, 50, 58, 60, 5};
    const std::string magic = wideband ? "#!AMR-WB\n" : "#!AMR\n";
    Bytes file(magic.begin(), magic.end());
    std::mt19937 random(wideband ? 7 : 8);
    for (int frame = 0; frame < 150; ++frame) {
        const size_t speech_modes = wideband ? 9 : 8;
        // Mostly speech, now and then a frame of comfort noise or none at all.
        const uint8_t type = frame % 17 == 16   ? 15
                             : frame % 13 == 12 ? static_cast<uint8_t>(speech_modes)
                                                : static_cast<uint8_t>(random() % speech_modes);
        types.push_back(type);
        file.push_back(static_cast<uint8_t>(type << 3 | 0x04));
        const size_t payload = type == 15 ? 0 : (wideband ? kWideBand : kNarrowBand)[type];
        for (size_t at = 0; at < payload; ++at) file.push_back(static_cast<uint8_t>(random()));
    }
    return file;
}

TEST(AmrDecoding, EveryFrameGivesFfmpegsSamplesOrSilenceOfItsLength) {
    const AudioModule module = load(kAmrModule);
    for (const bool wideband : {false, true}) {
        SCOPED_TRACE(wideband ? "wide band" : "narrow band");
        std::vector<uint8_t> types;
        const Bytes file = amr_file(wideband, types);
        const ScratchFolder folder;
        const std::string path = folder.file("speech.amr");
        write_file(path, file);
        const Bytes reference = ffmpeg_output(path, "-f s16le");
        const size_t frame_bytes = wideband ? 640 : 320;

        // As a container hands them over, one frame at a time; the band from the layout that the host was
        // told, or from the file's magic word.
        for (const bool told : {true, false}) {
            const AudioDecoder decoder = module.create();
            const std::string magic = wideband ? "#!AMR-WB\n" : "#!AMR\n";
            ASSERT_TRUE(told ? decoder.set_up({}, audio_stream_layout{1, wideband ? 16000u : 8000u})
                             : decoder.set_up(Bytes(magic.begin(), magic.end())));
            std::vector<Bytes> out;
            size_t at = magic.size();
            for (const uint8_t type : types) {
                const size_t size = 1 + (type == 15 ? 0 : (wideband ? 17u : 12u));  // Set below.
                (void)size;
                // The frame's length, from the table the file was made with.
                static constexpr uint8_t kNarrowBand[] = {12, 13, 15, 17, 19, 20, 26, 31, 5};
                static constexpr uint8_t kWideBand[] = {17, 23, 32, 36, 40, 46, 50, 58, 60, 5};
                const size_t length = 1 + (type == 15 ? 0 : (wideband ? kWideBand : kNarrowBand)[type]);
                out.push_back(decoder.decode(file.data() + at, length));
                ASSERT_EQ(out.back().size(), frame_bytes);
                at += length;
            }
            size_t silent = 0;
            EXPECT_TRUE(matches_with_silence(out, reference, &silent));
            EXPECT_GT(silent, 0u) << "frames without speech are refused by libavcodec";
            const auto info = decoder.frame_info();
            ASSERT_TRUE(info);
            EXPECT_EQ(info->sample_rate, wideband ? 16000u : 8000u);
            EXPECT_EQ(info->samples, wideband ? 320u : 160u);
        }
    }
}

}  // namespace
}  // namespace trovix::test
