// The sample formats and channel counts that the settings records of the AAC and AC-3 decoders ask for,
// against ffmpeg's conversion of its own decoding.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/modules_audio/audio_module.h"

namespace trovix::test {
namespace {

// Checks that settings records change the sample format and channel count of the AAC and AC-3
// decoders' output. A test builds a record, hands it over during set-up or with a later command,
// decodes a fixture to the end and compares the bytes with ffmpeg's output under matching options.
// AAC records are built from scratch, while AC-3 records are read from the decoder, changed and
// sent back. A refused record gives 1.
struct FormatCase {
    const char* name;
    uint32_t code;  ///< `aac_sample_format` or `dd_output_mode`
    uint32_t bytes_per_sample;
    const char* ffmpeg_format;
};

/// Decodes a whole stream frame by frame, set up as the library sets the decoder up.
Bytes decode_all(const AudioDecoder& decoder, const DemuxedAudio& stream) {
    Bytes all;
    for (const Bytes& packet : stream.packets) {
        const Bytes out = decoder.decode(packet);
        all.insert(all.end(), out.begin(), out.end());
    }
    // Adds whatever the decoder still holds after the last packet, as the callers compare with
    // ffmpeg's output of the complete stream.
    const Bytes rest = decoder.drain();
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

// Builds an AAC settings record as plain bytes, the form in which both set_up and a later command
// take it. A channel count of 0 asks for the stream's own.
Bytes aac_record(uint32_t sample_format, uint32_t channels) {
    aac_decoder_settings settings;
    // Fields not set below stay at all ones, so the tests also show that such values in them do
    // not disturb the output.
    std::memset(&settings, 0xFF, sizeof settings);
    settings.sample_format = sample_format;
    settings.channels = channels;
    settings.decode_sbr = 1;
    settings.wave_channel_order = 1;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&settings);
    return Bytes(bytes, bytes + sizeof settings);
}

class AacOutput : public testing::Test {
protected:
    // Loaded anew for each test, since gtest builds a fixture object per test. It outlives the
    // decoders, which are locals of the test bodies.
    AudioModule module_ = load(kAacModule);
};

TEST_F(AacOutput, SampleFormatsAreThoseAsked) {
    const FormatCase cases[] = {
        {"signed 8 bits", AAC_OUTPUT_S8, 1, "s8"}, {"unsigned 8 bits", AAC_OUTPUT_U8, 1, "u8"},
        {"16 bits", AAC_OUTPUT_S16LE, 2, "s16le"}, {"16 bits big-endian", AAC_OUTPUT_S16BE, 2, "s16be"},
        {"24 bits", AAC_OUTPUT_S24LE, 3, "s24le"}, {"24 bits big-endian", AAC_OUTPUT_S24BE, 3, "s24be"},
        {"float", AAC_OUTPUT_FLOAT, 4, "f32le"},   {"double", AAC_OUTPUT_DOUBLE, 8, "f64le"},
    };
    const std::string path = fixture("aac_48000_stereo.aac");
    const DemuxedAudio stream = demux_audio(path);
    for (const FormatCase& format : cases) {
        SCOPED_TRACE(format.name);
        const AudioDecoder decoder = module_.create();
        // The format is asked for during set-up, so it has to hold from the first frame on.
        ASSERT_TRUE(decoder.set_up(first_header(stream.packets), audio_stream_layout{2, 48000},
                                   aac_record(format.code, 0)));
        const Bytes all = decode_all(decoder, stream);
        // For 24 bits, for example, a packet gives 1024 * 2 * 3 = 6144 bytes.
        EXPECT_EQ(all.size(), stream.packets.size() * 1024 * 2 * format.bytes_per_sample);
        EXPECT_TRUE(all == ffmpeg_output(path, std::string("-f ") + format.ffmpeg_format));
    }
}

TEST_F(AacOutput, ChannelCountsAreThoseAskedAndMixedAsFfmpegMixes) {
    struct ChannelCase {
        const char* fixture;
        // The channels of the stream and the count written into the record; the field below is
        // what the decoder then has to deliver.
        uint32_t stream_channels, sample_rate, asked;
        uint32_t delivered;
    };
    const ChannelCase cases[] = {
        {"aac_32000_5.1.aac", 6, 32000, 2, 2},  {"aac_32000_5.1.aac", 6, 32000, 1, 1},
        {"aac_44100_mono.aac", 1, 44100, 2, 2}, {"aac_44100_5.1.latm", 6, 44100, 2, 2},
        {"aac_32000_5.1.aac", 6, 32000, 0, 6},  // The stream's own.
        {"aac_32000_5.1.aac", 6, 32000, 3, 6},  // Not a count that the record knows: left as it is.
    };
    for (const ChannelCase& channels : cases) {
        SCOPED_TRACE(testing::Message() << channels.fixture << " as " << channels.asked);
        const std::string path = fixture(channels.fixture);
        const DemuxedAudio stream = demux_audio(path);
        const AudioDecoder decoder = module_.create();
        ASSERT_TRUE(decoder.set_up(first_header(stream.packets),
                                   audio_stream_layout{channels.stream_channels, channels.sample_rate},
                                   aac_record(AAC_OUTPUT_S16LE, channels.asked)));
        const Bytes all = decode_all(decoder, stream);
        // With 3 channels asked the six remain, so a packet gives 1024 * 12 = 12288 bytes, and
        // ffmpeg is asked for the delivered count rather than the one in the record.
        EXPECT_EQ(all.size(), stream.packets.size() * 1024 * s16_frame_bytes(channels.delivered));
        EXPECT_TRUE(all == ffmpeg_output(path, "-ac " + std::to_string(channels.delivered) + " -f s16le"));
    }
}

// A request between frames applies from the next frame on.
TEST_F(AacOutput, ARecordBetweenFramesChangesTheFramesThatFollow) {
    const std::string path = fixture("aac_48000_stereo.aac");
    const DemuxedAudio stream = demux_audio(path);
    const AudioDecoder decoder = module_.create();
    ASSERT_TRUE(decoder.set_up(first_header(stream.packets), audio_stream_layout{2, 48000}));
    EXPECT_EQ(decoder.decode(stream.packets[0]).size(), 1024u * 4);
    const Bytes record = aac_record(AAC_OUTPUT_FLOAT, 1);
    // The command that ends the set-up also takes a record on a running decoder. The cast is
    // needed because the record pointer is not const: the same parameter serves commands that
    // write a record back, such as DECODER_GET_SETTINGS.
    ASSERT_EQ(decoder.command(DECODER_INIT_FRAME_PARSER, 0, const_cast<uint8_t*>(record.data()),
                              static_cast<uint32_t>(record.size())),
              0u);
    EXPECT_EQ(decoder.decode(stream.packets[0]).size(), 1024u * 4);  // Mono floats.
    const Bytes wrong_size(100, 0xFF);
    EXPECT_EQ(decoder.command(DECODER_INIT_FRAME_PARSER, 0, const_cast<uint8_t*>(wrong_size.data()),
                              static_cast<uint32_t>(wrong_size.size())),
              1u);
    EXPECT_EQ(decoder.decode(stream.packets[1]).size(), 1024u * 4) << "a refused record changes nothing";
}

/// The AC-3 decoders' records, read with DECODER_GET_SETTINGS and written back changed, as the library does.
template <class Record>
Record changed_settings(const AudioDecoder& decoder, uint8_t mode, uint8_t channels) {
    // Reading the current record first means that the fields not touched here go back with the
    // values the decoder gave.
    Record settings;
    EXPECT_EQ(decoder.command(DECODER_GET_SETTINGS, 0, &settings, sizeof settings), 0u);
    auto* bytes = reinterpret_cast<uint8_t*>(&settings);
    // The offset from dd_decoder_settings is used for all three record types, so output_mode has
    // to stay at the same place in each of them.
    bytes[offsetof(dd_decoder_settings, output_mode)] = mode;
    // The layout is chosen by size. The older ddp record takes the other branch and is written
    // with the offsets of dd_decoder_settings, so those two have to agree on these fields.
    if constexpr (sizeof(Record) == sizeof(ddp_decoder_settings)) {
        bytes[offsetof(ddp_decoder_settings, channels)] = channels;
    } else {
        // This layout has a flag for keeping the stream's channels: 0 channels sets it to 1, while
        // 2 channels clears it and stores the 2. The newer ddp record says the same with a count
        // of 0 alone.
        bytes[offsetof(dd_decoder_settings, keep_stream_channels)] = channels == 0;
        bytes[offsetof(dd_decoder_settings, channels)] = channels;
    }
    return settings;
}

TEST(Ac3Output, SampleFormatsAndChannelCountsAreThoseAsked) {
    struct SettingsCase {
        const ModuleName* module;
        // Selects the record type below, so the three record sizes have to differ from one
        // another.
        uint32_t record_size;
        uint8_t mode, channels;
        uint32_t bytes_per_sample, delivered;
        const char* ffmpeg_options;
    };
    const SettingsCase cases[] = {
        {&kDdpModule, sizeof(ddp_decoder_settings), DD_OUTPUT_DEFAULT, 0, 2, 6, "-f s16le"},
        {&kDdpModule, sizeof(ddp_decoder_settings), DD_OUTPUT_S16, 0, 2, 6, "-f s16le"},
        {&kDdpModule, sizeof(ddp_decoder_settings), DD_OUTPUT_FLOAT, 0, 4, 6, "-f f32le"},
        {&kDdpModule, sizeof(ddp_decoder_settings), DD_OUTPUT_DOUBLE, 0, 8, 6, "-f f64le"},
        {&kDdpModule, sizeof(ddp_decoder_settings), DD_OUTPUT_S24, 0, 3, 6, "-f s24le"},
        {&kDdpModule, sizeof(ddp_decoder_settings), DD_OUTPUT_S32, 0, 4, 6, "-f s32le"},
        {&kDdpModule, sizeof(ddp_decoder_settings), DD_OUTPUT_S16, 2, 2, 2, "-ac 2 -f s16le"},
        {&kDdpModule, sizeof(ddp_decoder_settings), DD_OUTPUT_FLOAT, 1, 4, 1, "-ac 1 -f f32le"},
        {&kDdModule, sizeof(dd_decoder_settings), DD_OUTPUT_S32, 2, 4, 2, "-ac 2 -f s32le"},
        {&kDdModule, sizeof(dd_decoder_settings), DD_OUTPUT_S24, 0, 3, 6, "-f s24le"},
        {&kDdpModule, sizeof(ddp_older_decoder_settings), DD_OUTPUT_DOUBLE, 2, 8, 2, "-ac 2 -f f64le"},
    };
    const std::string path = fixture("ac3_44k_surround.ac3");
    const DemuxedAudio stream = demux_audio(path);
    for (const SettingsCase& settings : cases) {
        SCOPED_TRACE(testing::Message()
                     << settings.module->base << " record of " << settings.record_size << " bytes, mode "
                     << int(settings.mode) << ", " << int(settings.channels) << " channels");
        const AudioModule module = load(*settings.module);
        const AudioDecoder decoder = module.create();
        // The host is told six channels here; the settings sent afterwards override that where
        // they ask for fewer.
        ASSERT_TRUE(decoder.set_up(first_header(stream.packets), audio_stream_layout{6, 44100}));
        uint32_t result = 1;
        // The record type is a template argument and has to be known at compile time, so the size
        // from the table is turned into one of three calls.
        if (settings.record_size == sizeof(ddp_decoder_settings)) {
            result = decoder.send(DECODER_SET_SETTINGS, changed_settings<ddp_decoder_settings>(
                                                            decoder, settings.mode, settings.channels));
        } else if (settings.record_size == sizeof(dd_decoder_settings)) {
            result = decoder.send(DECODER_SET_SETTINGS, changed_settings<dd_decoder_settings>(
                                                            decoder, settings.mode, settings.channels));
        } else {
            result = decoder.send(DECODER_SET_SETTINGS, changed_settings<ddp_older_decoder_settings>(
                                                            decoder, settings.mode, settings.channels));
        }
        ASSERT_EQ(result, 0u);
        const Bytes all = decode_all(decoder, stream);
        // Six channels at 24 bits give 1536 * 6 * 3 = 27648 bytes a packet. DD_OUTPUT_DEFAULT has
        // to come out as 16 bits, two bytes a sample.
        EXPECT_EQ(all.size(), stream.packets.size() * 1536 * settings.delivered * settings.bytes_per_sample);
        EXPECT_TRUE(all == ffmpeg_output(path, settings.ffmpeg_options));
    }
}

TEST(Ac3Output, SettingsReadBackAsWrittenAndOtherSizesAreRefused) {
    const AudioModule module = load(kDdpModule);
    const AudioDecoder decoder = module.create();
    ddp_decoder_settings settings = changed_settings<ddp_decoder_settings>(decoder, DD_OUTPUT_S24, 2);
    ASSERT_EQ(decoder.send(DECODER_SET_SETTINGS, settings), 0u);
    // Overwrites the local copy, so the values checked below can only have come from the decoder.
    std::memset(&settings, 0xEE, sizeof settings);
    ASSERT_EQ(decoder.command(DECODER_GET_SETTINGS, 0, &settings, sizeof settings), 0u);
    EXPECT_EQ(settings.output_mode, DD_OUTPUT_S24);
    EXPECT_EQ(settings.channels, 2);
    // The size of the record decides the layout of the answer: settings written in the ddp layout
    // are read back here in the dd one.
    dd_decoder_settings older;
    ASSERT_EQ(decoder.command(DECODER_GET_SETTINGS, 0, &older, sizeof older), 0u);
    EXPECT_EQ(older.output_mode, DD_OUTPUT_S24);
    // The flag is clear because a count of two channels was asked for.
    EXPECT_EQ(older.keep_stream_channels, 0);
    EXPECT_EQ(older.channels, 2);

    uint8_t odd[100] = {};
    // A record of a size that matches no known layout is refused for writing and for reading
    // alike.
    EXPECT_EQ(decoder.command(DECODER_SET_SETTINGS, 0, odd, sizeof odd), 1u);
    EXPECT_EQ(decoder.command(DECODER_GET_SETTINGS, 0, odd, sizeof odd), 1u);
    // The size is right here, so the refusal comes from the null pointer.
    EXPECT_EQ(decoder.command(DECODER_SET_SETTINGS, 0, nullptr, sizeof(ddp_decoder_settings)), 1u);
}

}  // namespace
}  // namespace trovix::test
