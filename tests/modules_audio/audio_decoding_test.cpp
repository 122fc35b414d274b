// The audio decoder modules against ffmpeg's decoding of the same streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/modules_audio/audio_module.h"

namespace trovix::test {
namespace {

struct StreamCase {
    const char* fixture;
    const ModuleName* module;
    uint32_t channels, sample_rate;
    uint32_t frame_samples;  ///< Of every coded frame; 0 where they differ.
    /// Frames after a restart whose samples may differ from those of the whole stream: the decoder's memory
    /// of the frames before (the bit reservoir, the overlap of the transforms and the synthesis filters).
    size_t warm_up;
    /// A stream whose frames rely on a configuration that only its first frame carries cannot be decoded by
    /// ffmpeg from a frame in the middle; the decoder keeps that configuration.
    bool tail_decodable = true;
};

/// The decoder draws random numbers (the dither of AC-3, AAC's noise substitution, WMA's noise coding), whose
/// sequence after a restart is not that of the whole stream.
constexpr size_t kNeverAlike = SIZE_MAX;

std::ostream& operator<<(std::ostream& out, const StreamCase& stream) { return out << stream.fixture; }

const StreamCase kStreams[] = {
    {"mp2_48k_stereo.mp2", &kMpaModule, 2, 48000, 1152, 1},
    {"mp2_44k_mono.mp2", &kMpaModule, 1, 44100, 1152, 1},
    {"mp2_24k_stereo.mp2", &kMpaModule, 2, 24000, 1152, 1},
    {"mp2_16k_mono.mp2", &kMpaModule, 1, 16000, 1152, 1},
    {"mp2_32k_stereo.mp2", &kMpaModule, 2, 32000, 1152, 1},
    {"mp3_44k_stereo.mp3", &kMpaModule, 2, 44100, 1152, 2},
    {"mp3_48k_stereo.mp3", &kMpaModule, 2, 48000, 1152, 2},
    {"mp3_22k_mono.mp3", &kMpaModule, 1, 22050, 576, 5},
    {"mp3_8k_mono.mp3", &kMpaModule, 1, 8000, 576, 5},
    {"aac_48000_stereo.aac", &kAacModule, 2, 48000, 1024, 1},
    {"aac_44100_mono.aac", &kAacModule, 1, 44100, 1024, kNeverAlike},
    {"aac_32000_5.1.aac", &kAacModule, 6, 32000, 1024, kNeverAlike},
    {"aac_8000_7.1.aac", &kAacModule, 8, 8000, 1024, kNeverAlike},
    // A program config element in the first frame alone.
    {"aac_22050_3.0.aac", &kAacModule, 3, 22050, 1024, 1, false},
    {"aac_48000_stereo.latm", &kAacModule, 2, 48000, 1024, 1},
    {"aac_24000_mono.latm", &kAacModule, 1, 24000, 1024, kNeverAlike},
    {"aac_44100_5.1.latm", &kAacModule, 6, 44100, 1024, kNeverAlike},
    {"ac3_48k_stereo.ac3", &kDdpModule, 2, 48000, 1536, kNeverAlike},
    {"ac3_44k_surround.ac3", &kDdpModule, 6, 44100, 1536, kNeverAlike},
    {"ac3_48k_stereo.ac3", &kDdModule, 2, 48000, 1536, kNeverAlike},
    {"ac3_44k_surround.ac3", &kDdModule, 6, 44100, 1536, kNeverAlike},
    {"eac3_48k_surround.eac3", &kDdpModule, 6, 48000, 1536, kNeverAlike},
    {"eac3_44k_stereo.eac3", &kDdpModule, 2, 44100, 1536, kNeverAlike},
    {"wma2_44k_stereo.asf", &kWmaModule, 2, 44100, 0, 2},
    {"wma2_22k_mono.asf", &kWmaModule, 1, 22050, 0, 2},
    {"wma1_32k_stereo.asf", &kWmaModule, 2, 32000, 0, kNeverAlike},
};

bool is_wma(const StreamCase& stream) { return stream.module == &kWmaModule; }

/// The coded frames as the library hands them over one at a time, and the file's bytes as they come from a
/// demuxer in pieces.
class AudioDecoding : public testing::TestWithParam<StreamCase> {
protected:
    void SetUp() override {
        path_ = fixture(GetParam().fixture);
        stream_ = demux_audio(path_);
        reference_ = ffmpeg_output(path_, "-f s16le");
        ASSERT_FALSE(reference_.empty());
        ASSERT_EQ(stream_.channels, GetParam().channels);
        ASSERT_EQ(stream_.sample_rate, GetParam().sample_rate);
    }

    /// As the library sets a decoder up: the format block of an ASF stream, or the first bytes of the first
    /// frame with the layout that the host is told.
    AudioDecoder prepared() const {
        AudioDecoder decoder = module_.create();
        if (is_wma(GetParam())) {
            EXPECT_EQ(decoder.send(DECODER_RESET, wma_format_of(stream_)), 0u);
            EXPECT_EQ(decoder.command(DECODER_INIT_FRAME_PARSER), 0u);
        } else {
            const Bytes& first = stream_.packets.front();
            const Bytes header(first.begin(), first.begin() + std::min<ptrdiff_t>(84, ssize(first)));
            EXPECT_TRUE(
                decoder.set_up(header, audio_stream_layout{GetParam().channels, GetParam().sample_rate}));
        }
        return decoder;
    }

    std::vector<Bytes> decode_frames(const AudioDecoder& decoder, size_t from = 0) const {
        std::vector<Bytes> out;
        for (size_t frame = from; frame < stream_.packets.size(); ++frame) {
            out.push_back(decoder.decode(stream_.packets[frame]));
        }
        return out;
    }

    size_t frame_bytes() const {
        return size_t{GetParam().frame_samples} * s16_frame_bytes(GetParam().channels);
    }

    std::string path_;
    DemuxedAudio stream_;
    Bytes reference_;
    AudioModule module_ = load(*GetParam().module);
};

TEST_P(AudioDecoding, EachFrameGivesTheSamplesOfFfmpeg) {
    const AudioDecoder decoder = prepared();
    const auto frames = decode_frames(decoder);
    Bytes all;
    for (size_t frame = 0; frame < frames.size(); ++frame) {
        if (frame_bytes()) {
            ASSERT_EQ(frames[frame].size(), frame_bytes()) << "frame " << frame;
        }
        all.insert(all.end(), frames[frame].begin(), frames[frame].end());
    }
    // Only the WMA decoders hold samples back, until the end of the input.
    const Bytes held_back = decoder.drain();
    if (!is_wma(GetParam())) {
        EXPECT_TRUE(held_back.empty());
    }
    all.insert(all.end(), held_back.begin(), held_back.end());
    ASSERT_EQ(all.size(), reference_.size());
    EXPECT_TRUE(all == reference_);

    const auto info = decoder.frame_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->channels, GetParam().channels);
    EXPECT_EQ(info->sample_rate, GetParam().sample_rate);
    if (GetParam().frame_samples) {
        EXPECT_EQ(info->samples, GetParam().frame_samples);
    }
    EXPECT_GT(info->bit_rate, 0u);
    EXPECT_EQ(info->sbr_mode, uint32_t{AAC_SBR_NONE});
}

// As a demuxer of the container family hands them over: the bytes in pieces that begin and end anywhere.
TEST_P(AudioDecoding, PiecesOfAnySizeGiveTheSameSamples) {
    Bytes bytes;
    if (is_wma(GetParam())) {
        for (const Bytes& packet : stream_.packets) bytes.insert(bytes.end(), packet.begin(), packet.end());
    } else {
        bytes = read_file(path_);
    }
    for (const uint32_t seed : {1u, 2u}) {
        const AudioDecoder decoder = prepared();
        std::mt19937 random(seed);
        Bytes all;
        for (size_t at = 0; at < bytes.size();) {
            const size_t piece =
                std::min(bytes.size() - at, std::uniform_int_distribution<size_t>(1, 3000)(random));
            const Bytes out =
                decoder.decode(bytes.data() + at, piece, 4096 * s16_frame_bytes(GetParam().channels));
            all.insert(all.end(), out.begin(), out.end());
            at += piece;
        }
        const Bytes rest = decoder.drain();
        all.insert(all.end(), rest.begin(), rest.end());
        ASSERT_EQ(all.size(), reference_.size()) << "seed " << seed;
        EXPECT_TRUE(all == reference_) << "seed " << seed;
    }
}

// After a seek the library restarts the decoder at a frame in the middle. From there on every frame gives the
// samples that ffmpeg gives when it starts to decode at that frame, and the same samples after each way to
// restart. Once the decoder has warmed up they are those of the whole stream, but for the last bit:
// libavcodec's decoders keep a dither or noise generator (AC-3, AAC) and a rotating synthesis buffer (MPEG
// audio) whose state after a restart is not that of an unbroken decoding.
TEST_P(AudioDecoding, RestartInTheMiddleGivesTheSamplesOfFfmpegFromThatFrame) {
    const AudioDecoder whole = prepared();
    const auto whole_frames = decode_frames(whole);
    size_t restart_at = stream_.packets.size() / 3;
    // A LATM stream is decoded from a frame that carries its configuration, as ffmpeg needs one.
    while (GetParam().module == &kAacModule && stream_.packets[restart_at][0] == 0x56 &&
           (stream_.packets[restart_at][3] & 0x80)) {
        ++restart_at;
    }
    ASSERT_GE(stream_.packets.size(), restart_at + 4);

    Bytes tail_reference;
    const ScratchFolder folder;
    const bool tail_compared = !is_wma(GetParam()) && GetParam().tail_decodable;
    if (tail_compared) {
        Bytes tail;
        for (size_t frame = restart_at; frame < stream_.packets.size(); ++frame) {
            tail.insert(tail.end(), stream_.packets[frame].begin(), stream_.packets[frame].end());
        }
        const std::string name = GetParam().fixture;
        const std::string path = folder.file("tail" + name.substr(name.rfind('.')));
        write_file(path, tail);
        tail_reference = ffmpeg_output(path, "-f s16le");
    }

    const AudioDecoder decoder = prepared();
    for (size_t frame = 0; frame < restart_at + 2; ++frame) decoder.decode(stream_.packets[frame]);
    std::vector<uint32_t> codes{DECODER_RESTART, DECODER_RESET, DECODER_INIT_FRAME_PARSER};
    if (is_wma(GetParam())) codes.push_back(WMA_DECODER_RESET);
    std::optional<std::vector<Bytes>> first;
    for (const uint32_t code : codes) {
        SCOPED_TRACE(testing::Message() << "restart code " << std::hex << code);
        ASSERT_EQ(decoder.command(code), 0u);
        const auto frames = decode_frames(decoder, restart_at);
        if (tail_compared) {
            EXPECT_TRUE(matches_with_silence(frames, tail_reference));
        }
        if (getenv("MEASURE"))
            for (size_t i = 0; i < frames.size(); ++i)
                printf("M %zu %d\n", i, largest_difference(frames[i], whole_frames[restart_at + i]));
        for (size_t index = 0; index < frames.size(); ++index) {
            const size_t frame = restart_at + index;
            if (!is_wma(GetParam())) {
                ASSERT_EQ(frames[index].size(), whole_frames[frame].size()) << "frame " << frame;
            }
            if (GetParam().warm_up == kNeverAlike || index < GetParam().warm_up) continue;
            ASSERT_EQ(frames[index].size(), whole_frames[frame].size()) << "frame " << frame;
            EXPECT_LE(largest_difference(frames[index], whole_frames[frame]), 1) << "frame " << frame;
        }
        if (first) {
            EXPECT_TRUE(frames == *first) << "the same frames give the same samples";
        } else {
            first = frames;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, AudioDecoding, testing::ValuesIn(kStreams), [](const auto& test) {
    std::string name = std::string(test.param.module->base) + "_" + test.param.fixture;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

}  // namespace
}  // namespace trovix::test
