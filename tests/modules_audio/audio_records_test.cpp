// What the decoders answer besides samples: versions, records, refusals, and how they hand out samples that
// do not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/modules_audio/audio_module.h"

namespace trovix::test {
namespace {

// Drives the audio decoder modules through their command interface and checks the answers around
// the samples: return codes, records, bytes taken and bytes written. A test loads a module,
// creates a decoder from it and sets it up. It then either calls decode per frame or takes the
// steps singly: DECODER_SET_OUTPUT names a block, copy hands in bytes, DECODER_STATUS fills the
// block. Set-up and record commands answer 0 when accepted and 1 when refused, and codes a module
// does not know give BUFSTREAM_NOT_SERVED. Where samples are compared, the reference is ffmpeg's
// output for the same fixture or a second decoder fed differently.
const ModuleName* const kAllModules[] = {&kMpaModule, &kAacModule, &kDdModule,
                                         &kDdpModule, &kAmrModule, &kWmaModule};

// Joins the output of the frames in order, offering output_bytes of room for each. It does not
// drain, so a caller whose decoder may still hold samples after the last frame has to call drain
// itself, as the WMA test does.
Bytes decode_all(const AudioDecoder& decoder, const std::vector<Bytes>& frames,
                 size_t output_bytes = 1 << 20) {
    Bytes all;
    for (const Bytes& frame : frames) {
        const Bytes out = decoder.decode(frame.data(), frame.size(), output_bytes);
        all.insert(all.end(), out.begin(), out.end());
    }
    return all;
}

TEST(AudioModules, AnswerTheVersionsThatTheLibraryAccepts) {
    // The dot is part of the prefix: "11." accepts 11.2 but neither 110.2 nor 1.1.
    const std::pair<const ModuleName*, const char*> majors[] = {{&kMpaModule, "11."}, {&kAacModule, "11."},
                                                                {&kDdModule, "8."},   {&kDdpModule, "11."},
                                                                {&kAmrModule, "11."}, {&kWmaModule, "11."}};
    for (const auto& [name, major] : majors) {
        const AudioModule module = load(*name);
        EXPECT_TRUE(module.version().starts_with(major)) << name->base << " answers " << module.version();
    }
}

TEST(AudioModules, ServeTheirOwnCodesAndNoOthers) {
    for (const ModuleName* name : kAllModules) {
        SCOPED_TRACE(name->base);
        const AudioModule module = load(*name);
        const AudioDecoder decoder = module.create();
        EXPECT_EQ(decoder.command(0x12345), BUFSTREAM_NOT_SERVED);
        // The range includes its last code. A real buffer goes with each one, so the refusal
        // concerns the code and not a missing record.
        for (uint32_t code = DD_DECODER_FIRST_METADATA; code <= DD_DECODER_LAST_METADATA; ++code) {
            uint8_t record[2050] = {};
            EXPECT_EQ(decoder.command(code, 0, record, sizeof record), BUFSTREAM_NOT_SERVED);
        }
        // Modules are told apart by the address of their name constant, which works because
        // kAllModules holds pointers to those same constants.
        const bool aac = name == &kAacModule;
        EXPECT_EQ(decoder.command(AAC_DECODER_CAPABILITY),
                  aac ? uint32_t{AAC_DECODES_SBR} : BUFSTREAM_NOT_SERVED);
        // Both Dolby modules answer the larger ddp record, so dd_adec has to know that size as
        // well as its own.
        const bool dolby = name == &kDdModule || name == &kDdpModule;
        ddp_decoder_settings settings{};
        EXPECT_EQ(decoder.send(DECODER_GET_SETTINGS, settings), dolby ? 0u : BUFSTREAM_NOT_SERVED);
        EXPECT_EQ(decoder.command(WMA_DECODER_RESET), name == &kWmaModule ? 0u : BUFSTREAM_NOT_SERVED);

        EXPECT_FALSE(decoder.frame_info()) << "no frame yet";
        EXPECT_EQ(decoder.command(DECODER_STATUS), 0u) << "nothing to give, nowhere to give it";
        // Each layout breaks one rule while its other value is plausible: no channels, nine
        // channels, a sample rate of zero.
        for (const audio_stream_layout layout :
             {audio_stream_layout{0, 48000}, audio_stream_layout{9, 48000}, audio_stream_layout{2, 0}}) {
            EXPECT_EQ(decoder.send(AUDIO_DECODER_SET_STREAM, layout), 1u);
        }
        EXPECT_EQ(decoder.command(AUDIO_DECODER_SET_STREAM), 1u) << "no record";
    }
}

// The library reports "Unable to find audio sync header" when the decoder takes none of the first frame's
// bytes.
TEST(AudioModules, ConfigurationIsTakenOnlyWhenItDescribesTheStream) {
    struct ConfigurationCase {
        const ModuleName* module;
        const char* fixture;
    };
    const ConfigurationCase cases[] = {{&kMpaModule, "mp2_48k_stereo.mp2"},
                                       {&kAacModule, "aac_48000_stereo.aac"},
                                       {&kAacModule, "aac_48000_stereo.latm"},
                                       {&kDdModule, "ac3_48k_stereo.ac3"},
                                       {&kDdpModule, "eac3_44k_stereo.eac3"}};
    // All ones contain the sync bits of an MPEG audio header, but also bit rate index 15 and
    // sampling rate index 3, which no valid header has. A decoder that looked at the sync bits
    // alone would wrongly take these bytes.
    const Bytes noise(84, 0xFF);
    for (const ConfigurationCase& configuration : cases) {
        SCOPED_TRACE(configuration.fixture);
        const AudioModule module = load(*configuration.module);
        const AudioDecoder decoder = module.create();
        ASSERT_EQ(decoder.command(AUDIO_DECODER_BEGIN_CONFIGURATION), 0u);
        // Zero bytes taken is the refusal. The decoder stays in its configuration step, so the
        // real header below is offered without a second AUDIO_DECODER_BEGIN_CONFIGURATION.
        EXPECT_EQ(decoder.copy(noise.data(), noise.size()), 0u);
        const Bytes header = first_header(demux_audio(fixture(configuration.fixture)).packets);
        EXPECT_EQ(decoder.copy(header.data(), header.size()), header.size());
        EXPECT_EQ(decoder.command(DECODER_INIT_FRAME_PARSER), 0u);
        EXPECT_EQ(decoder.frame_info(), std::nullopt) << "a configuration gives no samples";
    }
    // An AudioSpecificConfig describes raw access units.
    const AudioModule aac = load(kAacModule);
    const AudioDecoder decoder = aac.create();
    ASSERT_EQ(decoder.command(AUDIO_DECODER_BEGIN_CONFIGURATION), 0u);
    // In bits 00010 0100 0010 000: object type 2 (AAC LC), sampling rate index 4 (44.1 kHz),
    // channel configuration 2. There is no sync word, so the decoder has to recognise the two
    // bytes by their content.
    const Bytes config{0x12, 0x10};
    EXPECT_EQ(decoder.copy(config.data(), config.size()), 2u);
}

TEST(AudioModules, WmaIsDecodedOnlyWithTheFormatOfItsStream) {
    const AudioModule module = load(kWmaModule);
    const DemuxedAudio stream = demux_audio(fixture("wma2_44k_stereo.asf"));
    const AudioDecoder decoder = module.create();
    ASSERT_EQ(decoder.command(DECODER_INIT_FRAME_PARSER), 0u);
    Bytes buffer(1 << 16);
    audio_output_block block{.buffer = buffer.data(), .size = static_cast<uint32_t>(buffer.size())};
    ASSERT_EQ(decoder.send(DECODER_SET_OUTPUT, block), 0u);
    // Copy takes the whole packet even though nothing can decode it yet; the failure shows only in
    // the status step.
    EXPECT_EQ(decoder.copy(stream.packets[0].data(), stream.packets[0].size()), stream.packets[0].size());
    EXPECT_EQ(decoder.command(DECODER_STATUS), uint32_t{AUDIO_DECODER_FAILED}) << "no format, no decoder";

    // Each of the next two records starts from the stream's real format and spoils one field, so
    // the refusal can be traced to that field.
    audio_wma_format format = wma_format_of(stream);
    format.format.format_tag = 0x1234;
    EXPECT_EQ(decoder.send(DECODER_RESET, format), 1u);
    format = wma_format_of(stream);
    format.format.block_align = 0;
    EXPECT_EQ(decoder.send(DECODER_RESET, format), 1u);
    EXPECT_EQ(decoder.command(DECODER_RESET, 0, &format, 100), 1u) << "too short for a format";

    // The same decoder recovers once it gets a valid format. The comparison below covers the whole
    // stream, so the packet copied before the format may leave no samples behind.
    ASSERT_EQ(decoder.send(DECODER_RESET, wma_format_of(stream)), 0u);
    Bytes all = decode_all(decoder, stream.packets);
    // Without the drain, samples still held after the last packet would be missing from the
    // comparison with ffmpeg's complete output.
    const Bytes rest = decoder.drain();
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_TRUE(all == ffmpeg_output(fixture("wma2_44k_stereo.asf"), "-f s16le"));
}

// "The status step writes as many whole sample frames as fit; while some are left over, copy takes nothing."
TEST(AudioModules, SamplesThatDoNotFitAreWrittenByTheStepsThatFollow) {
    const std::string path = fixture("ac3_44k_surround.ac3");
    const DemuxedAudio stream = demux_audio(path);
    const AudioModule module = load(kDdpModule);
    const AudioDecoder decoder = module.create();
    ASSERT_TRUE(decoder.set_up(first_header(stream.packets), audio_stream_layout{6, 44100}));

    Bytes buffer(1001, 0xAA);  // Room for 83 sample frames of six channels, and five bytes.
    // The decoder keeps using this block after the call: the status step reads the room from it
    // and writes the number of bytes produced back into size. The block and its buffer therefore
    // have to live until the last status step.
    audio_output_block block{.buffer = buffer.data(), .size = static_cast<uint32_t>(buffer.size())};
    ASSERT_EQ(decoder.send(DECODER_SET_OUTPUT, block), 0u);
    const Bytes& frame = stream.packets[0];
    ASSERT_EQ(decoder.copy(frame.data(), frame.size()), frame.size());
    ASSERT_EQ(decoder.command(DECODER_STATUS), uint32_t{DECODER_OUTPUT_READY});
    EXPECT_EQ(block.size, 996u);
    EXPECT_EQ(buffer[996], 0xAA) << "nothing written beyond the whole sample frames";
    Bytes all(buffer.begin(), buffer.begin() + block.size);
    EXPECT_EQ(decoder.copy(stream.packets[1].data(), stream.packets[1].size()), 0u)
        << "samples are left over";
    EXPECT_EQ(decoder.end_input(), 1u) << "samples are still to come";
    // One frame is 1536 * 12 = 18432 bytes. At 996 bytes a step that makes 18 full steps and a
    // last one of 504 bytes; the first was taken above, so the loop collects 18 more and ends on
    // the step that has nothing to give.
    for (;;) {
        // Both fields are set again before each step, because size now holds what the last step
        // wrote and would otherwise shrink the room offered.
        block = {.buffer = buffer.data(), .size = static_cast<uint32_t>(buffer.size())};
        ASSERT_EQ(decoder.send(DECODER_SET_OUTPUT, block), 0u);
        if (decoder.command(DECODER_STATUS) != DECODER_OUTPUT_READY) break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + block.size);
    }
    // The step that ended the loop was offered 1001 bytes and set the size to zero, so a caller
    // can rely on size even when no output is ready.
    EXPECT_EQ(block.size, 0u);
    EXPECT_EQ(decoder.end_input(), 0u);
    // Only the first frame counts here, since the second was refused while samples were waiting.
    // Six channels of 16 bits make 12 bytes per sample frame.
    ASSERT_EQ(all.size(), 1536u * 12);
    const Bytes reference = ffmpeg_output(path, "-f s16le");
    // The reference holds the whole stream, so just its beginning is compared.
    EXPECT_TRUE(std::equal(all.begin(), all.end(), reference.begin()));
}

// As the container family pushes up to 64 KiB at once: one step writes the samples of every frame that fits.
TEST(AudioModules, ManyFramesInOneCopyAreWrittenInOneStep) {
    const std::string path = fixture("mp3_44k_stereo.mp3");
    const Bytes file = read_file(path);
    const AudioModule module = load(kMpaModule);
    const AudioDecoder decoder = module.create();
    ASSERT_TRUE(decoder.set_up({}, audio_stream_layout{2, 44100}));
    // Stereo at 16 bits and 44.1 kHz is about 1411 kbit/s, some 44 times the lowest Layer III bit
    // rate of 32 kbit/s at that sampling rate. A hundred times the file size therefore leaves room
    // for everything in one step.
    Bytes buffer(file.size() * 100);
    audio_output_block block{.buffer = buffer.data(), .size = static_cast<uint32_t>(buffer.size())};
    ASSERT_EQ(decoder.send(DECODER_SET_OUTPUT, block), 0u);
    ASSERT_EQ(decoder.copy(file.data(), file.size()), file.size());
    ASSERT_EQ(decoder.command(DECODER_STATUS), uint32_t{DECODER_OUTPUT_READY});
    const Bytes reference = ffmpeg_output(path, "-f s16le");
    // The sizes have to agree before the bytes are compared, as the buffer is larger than the
    // output and its tail holds no samples.
    ASSERT_EQ(block.size, reference.size());
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), buffer.begin()));
}

// "The output keeps to it, whatever later frames hold; without it the first frame decides."
TEST(AudioModules, TheLayoutThatTheHostWasToldIsKept) {
    const std::string path = fixture("mp2_44k_mono.mp2");
    const DemuxedAudio stream = demux_audio(path);
    const AudioModule module = load(kMpaModule);
    const AudioDecoder told = module.create();
    // The stream is mono but the host was told two channels, so the decoder has to mix up, and the
    // result has to match ffmpeg's own conversion with -ac 2.
    ASSERT_TRUE(told.set_up(first_header(stream.packets), audio_stream_layout{2, 44100}));
    EXPECT_TRUE(decode_all(told, stream.packets) == ffmpeg_output(path, "-ac 2 -f s16le"));

    // Stereo frames after the first, mono, frame of another stream.
    const DemuxedAudio stereo = demux_audio(fixture("mp3_44k_stereo.mp3"));
    const AudioDecoder untold = module.create();
    // No configuration and no layout: the first decoded frame fixes the channel count.
    ASSERT_TRUE(untold.set_up({}));
    EXPECT_EQ(untold.decode(stream.packets[0]).size(), 1152u * 2);
    // A stereo frame would give 1152 * 4 = 4608 bytes; staying at 2304 shows that it was mixed
    // down to the layout fixed by the mono frame.
    for (size_t frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(untold.decode(stereo.packets[frame]).size(), 1152u * 2) << "mono, as the first frame was";
    }
}

// Bytes swapped in pairs, as some AC-3 streams are stored, decode as the stream they swap.
TEST(AudioModules, Ac3InSwappedByteOrderDecodesAsTheStream) {
    const std::string path = fixture("ac3_48k_stereo.ac3");
    std::vector<Bytes> frames = demux_audio(path).packets;
    for (Bytes& frame : frames) {
        // The sync word 0B 77 becomes 77 0B. A last byte without a partner stays where it is.
        for (size_t at = 0; at + 1 < frame.size(); at += 2) std::swap(frame[at], frame[at + 1]);
    }
    for (const ModuleName* name : {&kDdModule, &kDdpModule}) {
        const AudioModule module = load(*name);
        const AudioDecoder decoder = module.create();
        // The header comes from the swapped frames too, so the configuration step has to recognise
        // the swapped order as well.
        ASSERT_TRUE(decoder.set_up(first_header(frames), audio_stream_layout{2, 48000}));
        EXPECT_TRUE(decode_all(decoder, frames) == ffmpeg_output(path, "-f s16le")) << name->base;
    }
}

// dd_adec decodes AC-3 alone: each E-AC-3 frame is silence of its length.
TEST(AudioModules, TheAc3DecoderGivesSilenceForEac3) {
    const DemuxedAudio stream = demux_audio(fixture("eac3_44k_stereo.eac3"));
    const AudioModule module = load(kDdModule);
    const AudioDecoder decoder = module.create();
    ASSERT_TRUE(decoder.set_up({}, audio_stream_layout{2, 44100}));
    for (size_t frame = 0; frame < 5; ++frame) {
        const Bytes out = decoder.decode(stream.packets[frame]);
        // 1536 samples of two 16-bit channels, 6144 bytes, so the stream keeps its timing although
        // nothing is heard.
        ASSERT_EQ(out.size(), 1536u * 4);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t byte) { return byte == 0; }));
    }
}

// After a seek a LATM stream may go on with frames that use the configuration of a frame before the seek:
// the decoder keeps it.
TEST(AudioModules, LatmFramesAfterARestartUseTheConfigurationSeenBefore) {
    const std::string path = fixture("aac_48000_stereo.latm");
    const DemuxedAudio stream = demux_audio(path);
    const AudioModule module = load(kAacModule);
    const AudioDecoder whole = module.create();
    ASSERT_TRUE(whole.set_up(first_header(stream.packets), audio_stream_layout{2, 48000}));
    std::vector<Bytes> reference;
    // The same stream decoded without a break; its output is kept per frame so that frames after
    // the restart can be compared by index.
    for (const Bytes& frame : stream.packets) reference.push_back(whole.decode(frame));

    // With the configuration only from the set-up, and from frames decoded before the restart.
    for (const size_t decoded_before : {size_t{0}, size_t{3}}) {
        const AudioDecoder decoder = module.create();
        ASSERT_TRUE(decoder.set_up(first_header(stream.packets), audio_stream_layout{2, 48000}));
        for (size_t frame = 0; frame < decoded_before; ++frame) decoder.decode(stream.packets[frame]);
        ASSERT_EQ(decoder.command(DECODER_RESTART), 0u);
        const size_t restart_at = 5;
        // A LOAS header takes three bytes, an 11-bit sync word and a 13-bit length, so the top bit
        // of the fourth byte is useSameStreamMux. If the fixture had a configuration of its own
        // here, the test would prove nothing.
        ASSERT_TRUE(stream.packets[restart_at][3] & 0x80) << "a frame with useSameStreamMux";
        for (size_t frame = restart_at; frame < restart_at + 10; ++frame) {
            const Bytes out = decoder.decode(stream.packets[frame]);
            ASSERT_EQ(out.size(), reference[frame].size());
            // AAC overlaps each frame with the one before. After the restart that earlier half is
            // gone, so the first frame is checked for its length only and the samples are compared
            // from the second on.
            if (frame > restart_at) {
                EXPECT_LE(largest_difference(out, reference[frame]), 1) << "frame " << frame;
            }
        }
    }
}

}  // namespace
}  // namespace trovix::test

namespace trovix::test {
namespace {

/// AC-3 frames each followed by an E-AC-3 frame marked as a dependent substream (strmtyp 1, ATSC A/52
/// E.1.3.1.1), as in a stream that carries channels beyond 5.1.
std::vector<Bytes> ac3_with_dependent_substreams() {
    const auto core = demux_audio(fixture("ac3_48k_stereo.ac3")).packets;
    const auto extension = demux_audio(fixture("eac3_48k_surround.eac3")).packets;
    std::vector<Bytes> units;
    // Stops at the shorter stream, so each unit has both parts.
    for (size_t frame = 0; frame < std::min(core.size(), extension.size()); ++frame) {
        Bytes unit = core[frame];
        Bytes dependent = extension[frame];
        // The top two bits of the third byte are strmtyp. The mask keeps the other six, which hold
        // the substream number and the upper bits of the frame size: 0x04 becomes 0x44 and the
        // length stays as it was.
        dependent[2] = static_cast<uint8_t>((dependent[2] & 0x3F) | 0x40);
        unit.insert(unit.end(), dependent.begin(), dependent.end());
        units.push_back(unit);
    }
    return units;
}

// Joins the units into one run of bytes and feeds it in pieces of 1 to 700 bytes that ignore frame
// borders, so the decoder has to find the frames itself. The seed makes the cuts repeatable.
Bytes in_pieces(const AudioDecoder& decoder, const std::vector<Bytes>& units, uint32_t seed) {
    Bytes bytes;
    for (const Bytes& unit : units) bytes.insert(bytes.end(), unit.begin(), unit.end());
    std::mt19937 random(seed);
    Bytes all;
    for (size_t at = 0; at < bytes.size();) {
        const size_t piece =
            std::min(bytes.size() - at, std::uniform_int_distribution<size_t>(1, 700)(random));
        const Bytes out = decoder.decode(bytes.data() + at, piece);
        all.insert(all.end(), out.begin(), out.end());
        at += piece;
    }
    // The last unit may still be waiting in the decoder when the bytes run out; draining brings
    // out its samples.
    const Bytes rest = decoder.drain();
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

// dd_adec keeps the AC-3 frames; ddp_adec decodes each access unit, dependent substream included, as one
// frame.
TEST(AudioModules, DependentSubstreamsBelongToTheFrameBeforeThem) {
    const auto units = ac3_with_dependent_substreams();
    const Bytes core_reference = ffmpeg_output(fixture("ac3_48k_stereo.ac3"), "-f s16le");
    const AudioModule dd = load(kDdModule);
    for (const uint32_t seed : {0u, 5u}) {
        const AudioDecoder decoder = dd.create();
        ASSERT_TRUE(decoder.set_up(first_header(units), audio_stream_layout{2, 48000}));
        // Seed 0 stands for whole units, one per call; any other seed cuts the same bytes into
        // pieces.
        const Bytes all = seed ? in_pieces(decoder, units, seed) : decode_all(decoder, units);
        // The size check makes sure that the dependent frames add no samples. The reference may be
        // longer, because the units stop at the shorter of the two streams.
        EXPECT_TRUE(std::equal(all.begin(), all.end(), core_reference.begin()) &&
                    all.size() == units.size() * 1536 * 4)
            << "seed " << seed;
    }

    const AudioModule ddp = load(kDdpModule);
    const AudioDecoder whole_units = ddp.create();
    ASSERT_TRUE(whole_units.set_up(first_header(units), audio_stream_layout{2, 48000}));
    Bytes by_units;
    for (const Bytes& unit : units) {
        const Bytes out = whole_units.decode(unit);
        // 6144 bytes is one frame of samples. Had the dependent substream been decoded as a frame
        // of its own, the unit would give 12288.
        ASSERT_EQ(out.size(), 1536u * 4);
        by_units.insert(by_units.end(), out.begin(), out.end());
    }
    const AudioDecoder pieces = ddp.create();
    ASSERT_TRUE(pieces.set_up(first_header(units), audio_stream_layout{2, 48000}));
    // The expected samples are the decoder's own from whole units, so this checks that the cuts
    // make no difference.
    EXPECT_TRUE(in_pieces(pieces, units, 3) == by_units);
}

}  // namespace
}  // namespace trovix::test
