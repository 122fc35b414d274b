// MPEG audio frame headers assembled field by field, their detection, and real streams.
#include "parsers/mpa/stream_descriptor.h"
#include "tests/parsers/audio_framing.h"

namespace trovix::test {
namespace {

using SPL_AES::AESHdr;

/// A whole frame, MPEG-1 Layer III of 128 kbit/s at 44.1 kHz unless changed.
Bytes mpa_frame(Changes changes = {}) {
    // Each U() call writes a field under a name that changes can override and returns the value
    // written, so one builder makes both good and broken headers.
    Syntax s(std::move(changes));
    s.U(11, "syncword", 0x7FF);
    const auto version = static_cast<uint32_t>(s.U(2, "version", SPL_AES::kMpeg1));
    const auto layer = static_cast<uint32_t>(s.U(2, "layer", SPL_AES::kLayerIII));
    // A set bit means that no CRC follows, so the fields up to emphasis, 32 bits in all, are the
    // whole header.
    s.U(1, "protection_bit", 1);
    const auto index = static_cast<uint32_t>(s.U(4, "bitrate_index", 9));
    const auto frequency = static_cast<uint32_t>(s.U(2, "sampling_frequency", 0));
    const bool padding = s.U(1, "padding_bit", 0) != 0;
    s.U(1, "private_bit", 0);
    s.U(2, "mode", 1);
    s.U(2, "mode_extension", 2);
    s.U(1, "copyright", 0);
    s.U(1, "original_copy", 1);
    s.U(2, "emphasis", 0);
    // The size follows from the values as written, not from the defaults, so a changed frame still
    // ends where the next one has to start. The defaults give 144 * 128000 / 44100 = 417 bytes,
    // rounded down.
    const uint32_t size =
        SPL_AES::frame_bytes_of(version, layer, 1000 * SPL_AES::bit_rate_kbps_of(version, layer, index),
                                SPL_AES::sample_rate_of(version, frequency), padding);
    // Whatever size comes out of a broken field, eight bytes keep the header whole, so the parser
    // judges the field and not a shortage.
    return s.pad_to(std::max<uint32_t>(size, 8)).bytes();
}

Bytes repeated(const Bytes& frame, int count) {
    Bytes stream;
    for (int i = 0; i < count; ++i) stream.insert(stream.end(), frame.begin(), frame.end());
    return stream;
}

TEST(MpegAudioHeader, SizesFramesOfEveryLayerAndRate) {
    struct Case {
        Changes changes;
        uint32_t frame_size;
        int64_t duration;
        int32_t sample_rate;
        uint32_t bit_rate;
    };
    const Case cases[] = {
        {{}, 417, 261224, 44100, 128000},
        {{{"padding_bit", 1}}, 418, 261224, 44100, 128000},
        {{{"version", SPL_AES::kMpeg2}, {"sampling_frequency", 1}, {"bitrate_index", 8}},
         192,
         240000,
         24000,
         64000},
        {{{"version", SPL_AES::kMpeg2},
          {"layer", SPL_AES::kLayerII},
          {"sampling_frequency", 1},
          {"bitrate_index", 8}},
         384,
         480000,
         24000,
         64000},
        {{{"layer", SPL_AES::kLayerI}, {"sampling_frequency", 2}, {"bitrate_index", 1}},
         48,
         120000,
         32000,
         32000},
        {{{"layer", SPL_AES::kLayerI}, {"bitrate_index", 12}, {"padding_bit", 1}}, 420, 87074, 44100, 384000},
        {{{"version", SPL_AES::kMpeg25}, {"sampling_frequency", 2}, {"bitrate_index", 2}},
         144,
         720000,
         8000,
         16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.changes));
        AESHdr header;
        ASSERT_TRUE(header.Parse(mpa_frame(c.changes)));
        EXPECT_EQ(header.frameSize, c.frame_size);
        EXPECT_EQ(header.duration, c.duration);
        EXPECT_EQ(header.sampleRate, c.sample_rate);
        EXPECT_EQ(header.bitRate, c.bit_rate);
    }
}

TEST(MpegAudioHeader, Outcomes) {
    const std::vector<RangeCase> cases = {
        {{{"bitrate_index", SPL_AES::kFreeFormatIndex}}, kInvalid},
        {{{"bitrate_index", SPL_AES::kForbiddenBitRateIndex}}, kInvalid},
        {{{"sampling_frequency", SPL_AES::kReservedSamplingFrequency}}, kInvalid},
        {{{"version", SPL_AES::kReservedVersion}}, kInvalid},
        {{{"layer", SPL_AES::kReservedLayer}}, kInvalid},
        {{{"syncword", 0x7FE}}, kInvalid},
        {{{"mode", AESHdr::kMonoMode}, {"copyright", 1}}, kValid},
    };
    expect_outcomes<AESHdr>(mpa_frame, cases);
    expect_prefixes_need_more<AESHdr>(mpa_frame(), 0, 4);
}

TEST(MpegAudioHeader, KeepsTheFieldsOfTheLastFrameWhenAParseFails) {
    AESHdr header;
    ASSERT_TRUE(header.Parse(mpa_frame()));
    EXPECT_FALSE(header.Parse(mpa_frame({{"syncword", 0}})));
    EXPECT_EQ(header.frameSize, 417u);
    // The header is compared with itself, so its fields are equal; it counts as different because
    // the last parse failed.
    EXPECT_TRUE(header.IsDifferentFormat(header));
}

TEST(MpegAudioDetection, NeedsSixAdjacentFramesOfOneFormatAfterTheFirst) {
    const Bytes frame = mpa_frame();
    const Bytes before(50, 0x47);
    SPL_AES::AESStreamDescriptor found;
    // Seven copies are the first frame and the six that must follow it; six copies would leave
    // five followers.
    const Bytes stream = joined({before, repeated(frame, 7)});
    ASSERT_TRUE(found.Detect(stream, SPL_AES::kAdjacentRun));
    // firstSync points into the bytes scanned, so they must outlive it. That is why stream is a
    // named variable; the calls that pass temporaries leave firstSync unread.
    EXPECT_EQ(found.firstSync, stream.data() + before.size());
    EXPECT_EQ(copy_of(found.GetBuffer()), first_bytes(frame, 4));
    EXPECT_EQ(found.header.sampleRate, 44100);

    EXPECT_FALSE(found.Detect(joined({before, repeated(frame, 6)}), SPL_AES::kAdjacentRun));
    // The stray zero byte ends the first run, and the six frames behind it are one too few for a
    // run of their own.
    EXPECT_FALSE(found.Detect(joined({repeated(frame, 3), {0}, repeated(frame, 6)}), SPL_AES::kAdjacentRun));
    EXPECT_FALSE(found.Detect(stream, SPL_AES::kAdjacentAtStart)) << "not at the start";
    EXPECT_TRUE(found.Detect(repeated(frame, 3), SPL_AES::kAdjacentAtStart)) << "up to the end";

    // A frame of another format restarts the comparison but keeps the count.
    const Bytes marked = mpa_frame({{"copyright", 1}});
    const Bytes changing = joined({repeated(frame, 3), marked, repeated(frame, 4)});
    EXPECT_FALSE(found.Detect(changing, SPL_AES::kAdjacentRun));
    ASSERT_TRUE(found.Detect(joined({changing, frame}), SPL_AES::kAdjacentRun));
    EXPECT_EQ(found.header.copyright, 0);
}

struct RealStream {
    std::string name;
    uint32_t version;
    uint32_t layer;
};

// GoogleTest finds this by argument-dependent lookup and prints the file name for a failed case
// instead of the raw bytes of the struct.
void PrintTo(const RealStream& stream, std::ostream* out) { *out << stream.name; }

class MpegAudioRealStream : public testing::TestWithParam<RealStream> {};

TEST_P(MpegAudioRealStream, DetectsWhatFfprobeShows) {
    const std::string path = fixture(GetParam().name);
    const auto probed = ffprobe_stream(path, "a:0");
    SPL_AES::AESStreamDescriptor found;
    ASSERT_TRUE(found.Detect(read_file(path), SPL_AES::kAdjacentRun));
    const AESHdr& header = found.header;
    EXPECT_EQ(header.version, GetParam().version);
    EXPECT_EQ(header.layer, GetParam().layer);
    EXPECT_EQ(header.sampleRate, std::stoi(probed.at("sample_rate")));
    EXPECT_EQ(header.bitRate, std::stoul(probed.at("bit_rate")));
    EXPECT_EQ(header.mode == AESHdr::kMonoMode ? 1 : 2, std::stoi(probed.at("channels")));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, MpegAudioRealStream,
    testing::Values(RealStream{"mp2_48k_stereo.mp2", SPL_AES::kMpeg1, SPL_AES::kLayerII},
                    RealStream{"mp2_44k_mono.mp2", SPL_AES::kMpeg1, SPL_AES::kLayerII},
                    RealStream{"mp2_24k_stereo.mp2", SPL_AES::kMpeg2, SPL_AES::kLayerII},
                    RealStream{"mp2_16k_mono.mp2", SPL_AES::kMpeg2, SPL_AES::kLayerII},
                    RealStream{"mp3_44k_stereo.mp3", SPL_AES::kMpeg1, SPL_AES::kLayerIII},
                    RealStream{"mp3_22k_mono.mp3", SPL_AES::kMpeg2, SPL_AES::kLayerIII},
                    RealStream{"mp3_8k_mono.mp3", SPL_AES::kMpeg25, SPL_AES::kLayerIII}));

}  // namespace
}  // namespace trovix::test
