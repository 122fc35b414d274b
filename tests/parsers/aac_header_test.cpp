// ADTS headers, AAC configurations, LOAS headers and detection, on bytes assembled bit by bit.
#include "parsers/aac/loas_parser.h"
#include "parsers/aac/stream_descriptor.h"
#include "tests/parsers/aac_syntax.h"
#include "tests/parsers/video_syntax.h"

namespace trovix::test {
namespace {

using namespace SPL_AAC;

// Checks the parsing and detection of AAC in ADTS and LOAS framing against frames built here field
// by field. The builders take a map from field names to values: a named field gets its default
// unless the map replaces it, so a case states just what differs from a good frame. One function
// writes the AudioSpecificConfig both for the configuration tests and inside LOAS frames. The
// bytes then go to the header parsers, to the consumers and streams that exchange events, and to
// the descriptor that searches a buffer and confirms a candidate by the frames behind it. Outcomes
// keep invalid data apart from data that is merely cut short.
Bytes silent_pair() {
    BitWriter w;
    silent_element(w, kCpe);
    return raw_block(w);
}

/// An ADTS frame of a silent channel pair; "payload" grows the frame by that many zero bytes after END.
Bytes adts(Changes changes) {
    Syntax s(std::move(changes));
    Bytes raw = silent_pair();
    // A field of width 0 writes no bits: its name is only a parameter that a case can set. It is
    // read before the header is written because aac_frame_length needs the final size of the raw
    // data.
    raw.resize(raw.size() + static_cast<size_t>(s.U(0, "payload", 0)));
    s.U(12, "syncword", 0xFFF);
    s.U(1, "ID", 0);
    s.U(2, "layer", 0);
    const bool protection_absent = s.U(1, "protection_absent", 1);
    s.U(2, "profile", 1);
    s.U(4, "sampling_frequency_index", 3);
    s.U(1, "private_bit", 0);
    s.U(3, "channel_configuration", 2);
    s.U(4, "copy bits", 0);
    const int64_t raw_blocks = s.U(0, "raw blocks", 0);
    // The header takes 7 bytes; protection adds a 2-byte CRC and 2 bytes for each further block's
    // position. With "raw blocks" 3 that is 9 + 2 * 3 = 15 bytes. A case that overrides the length
    // leaves the real size as it is, so the two can disagree.
    s.U(13, "aac_frame_length", (protection_absent ? 7 : 9 + 2 * raw_blocks) + raw.size());
    s.U(11, "adts_buffer_fullness", 0x7FF);
    // The field holds the number of raw data blocks minus one. One block is appended whatever it
    // says.
    s.bits(2, raw_blocks);
    // For "raw blocks" 3 these are 64 bits: three positions of 0, then a CRC of 0xFFFF in the last
    // 16 bits.
    if (!protection_absent) s.bits(16 * (raw_blocks + 1), 0xFFFF);
    s.append(raw);
    return s.bytes();
}

TEST(AdtsHeader, Fields) {
    const Bytes frame = adts({{"ID", 1}, {"profile", 0}, {"private_bit", 1}, {"copy bits", 0b1011}});
    AACHdr header;
    ASSERT_TRUE(header.Parse(frame));
    EXPECT_EQ(header.ID, 1u);
    EXPECT_EQ(header.profile, 0u);
    EXPECT_EQ(header.sample_rate, 48000u);
    EXPECT_EQ(header.channels, 2);
    EXPECT_EQ(
        std::vector<uint8_t>({header.private_bit, header.original_copy, header.home,
                              header.copyright_identification_bit, header.copyright_identification_start}),
        std::vector<uint8_t>({1, 1, 0, 1, 1}));
    EXPECT_EQ(header.GetFrameLength(), frame.size());
    EXPECT_EQ(header.adts_buffer_fullness, 0x7FF);
    // Durations count units of 100 ns, rounded down: 1024 samples at 48000 Hz last 0.0213333 s,
    // which gives 213,333.
    EXPECT_EQ(header.duration, 213'333);
    // Parse leaves this at 0; it takes a value when a following frame is merged.
    EXPECT_EQ(header.reservoirAdjustedLength, 0);

    const AACHdr copy = header;
    EXPECT_TRUE(copy.IsValid());
    EXPECT_FALSE(copy.IsDifferent(header));
    EXPECT_TRUE(AACHdr().IsDifferent(header));
    // Parsing into the same object replaces its fields, while the copy taken before keeps 48 kHz
    // and so now differs. At 44.1 kHz, 1024 samples last 232,199 units.
    ASSERT_TRUE(header.Parse(adts({{"sampling_frequency_index", 4}})));
    EXPECT_EQ(header.duration, 232'199);
    EXPECT_TRUE(copy.IsDifferent(header));
}

TEST(AdtsHeader, Refusals) {
    // Turns a wanted frame length into the "payload" that reaches it: the 7 header bytes and the
    // silent pair are already there. This lets the size limits be tested at their exact edge.
    const auto payload_for = [](int64_t frame_length) {
        return frame_length - 7 - static_cast<int64_t>(silent_pair().size());
    };
    // The length limit scales with the channels: 768 bytes for one, 8 * 768 = 6144 for
    // configuration 7, which means eight. Configuration 0 names no channel count, so a frame of
    // over 8000 bytes passes.
    expect_outcomes<AACHdr>(adts,
                            {
                                {{}, kValid},
                                {{{"syncword", 0xFFE}}, kInvalid},
                                {{{"layer", 1}}, kInvalid},
                                {{{"layer", 2}}, kInvalid},
                                {{{"sampling_frequency_index", 12}}, kValid},
                                {{{"sampling_frequency_index", 13}}, kInvalid},
                                {{{"sampling_frequency_index", 14}}, kInvalid},
                                {{{"sampling_frequency_index", 15}}, kInvalid},
                                {{{"aac_frame_length", 0}}, kInvalid},
                                {{{"aac_frame_length", 6}}, kInvalid},  // shorter than the header
                                {{{"aac_frame_length", 8}, {"protection_absent", 0}}, kInvalid},
                                // One raw data block holds 768 bytes a channel.
                                {{{"channel_configuration", 1}, {"payload", payload_for(768)}}, kValid},
                                {{{"channel_configuration", 1}, {"payload", payload_for(769)}}, kInvalid},
                                {{{"channel_configuration", 7}, {"payload", payload_for(6144)}}, kValid},
                                {{{"channel_configuration", 7}, {"payload", payload_for(6145)}}, kInvalid},
                                {{{"channel_configuration", 0}, {"payload", 8000}}, kValid},
                            },
                            false);
    // These two headers are written out as bytes, so the parser is also checked without the
    // builder.
    EXPECT_EQ(parsed<AACHdr>({0xFF, 0xF3, 0, 0, 0, 0, 0}), kInvalid);
    EXPECT_EQ(parsed<AACHdr>({0xFF, 0xF1, 0x4C, 0x80, 0x20, 0x1F, 0xFC}), kValid);
    // Seven bytes are enough for a header without protection, so shorter prefixes ask for more
    // data instead of being refused.
    expect_prefixes_need_more<AACHdr>(adts({}), 0, 7);
    expect_prefixes_need_more<AACHdr>(adts({}), 7, adts({}).size(), true);  // the whole frame for its walk
}

TEST(AdtsHeader, FullFrameWalk) {
    AACHdr header;
    // With true as its second argument Parse also walks the raw data behind the header. The eight
    // channels come from configuration 7 alone; the block holds just a pair, and the walk accepts
    // that.
    ASSERT_TRUE(header.Parse(adts({{"channel_configuration", 7}}), true));
    EXPECT_EQ(header.channels, 8);

    // With protection the CRC and, for more raw data blocks, their positions come before the first.
    for (const int64_t raw_blocks : {0, 1, 3}) {
        ASSERT_TRUE(header.Parse(adts({{"protection_absent", 0}, {"raw blocks", raw_blocks}}), true));
        // The duration of one block is rounded first and then multiplied: four blocks give 4 *
        // 213,333 = 853,332, although 4096 samples at 48 kHz would round down to 853,333.
        EXPECT_EQ(header.duration, 213'333 * (raw_blocks + 1));
    }
    // The same block serves both calls below. Its header is good, so the refusal can come only
    // from the walk, and parsing the header alone accepts the frame.
    const Bytes coupling = [] {
        BitWriter w;
        silent_element(w, kCce);
        return raw_block(w);
    }();
    EXPECT_EQ(parsed<AACHdr>(adts_frame(coupling), true), kInvalid) << "a coupling channel element";
    EXPECT_EQ(parsed<AACHdr>(adts_frame(coupling), false), kValid);

    // Channel configuration 0 takes the channels of a program config element in the first block.
    BitWriter pce;
    // The element lists a front pair, a front single channel and one LFE, which makes 2 + 1 + 1 =
    // 4 channels. The align() before the comment length is part of the syntax: without it the walk
    // would look for that byte in the wrong place.
    pce.bits(3, kPce).bits(4, 0).bits(2, 1).bits(4, 3).bits(4, 2).bits(4, 0).bits(4, 0).bits(2, 1);
    pce.bits(3, 0).bits(4, 0).bits(3, 0).flag(true).bits(4, 0).flag(false).bits(4, 1).bits(4, 2).align().bits(
        8, 0);
    silent_element(pce, kCpe);
    const Bytes configured = adts_frame(raw_block(pce), {.channel_configuration = 0});
    ASSERT_TRUE(header.Parse(configured, true));
    EXPECT_EQ(header.channels, 4);
    // The same header object is used again: without the walk the count falls back to 0, so nothing
    // of the previous parse's 4 channels may survive.
    ASSERT_TRUE(header.Parse(configured, false));
    EXPECT_EQ(header.channels, 0);
}

TEST(AdtsHeader, MergeFollowing) {
    AACHdr first;
    AACHdr next;
    // The buffer fullness counts 32-bit words per channel. From 100 to 110 with two channels the
    // reservoir grows by 10 * 2 * 4 = 80 bytes, which are added to the first frame's length.
    ASSERT_TRUE(first.Parse(adts({{"adts_buffer_fullness", 100}})));
    ASSERT_TRUE(next.Parse(adts({{"adts_buffer_fullness", 110}})));
    next.sbr_present = 1;
    first.MergeFollowing(next);
    EXPECT_EQ(first.reservoirAdjustedLength, 10 * 2 * 4 + first.aac_frame_length);
    EXPECT_EQ(first.sbr_present, 1);
    EXPECT_EQ(first.ps_present, 0);
    ASSERT_TRUE(next.Parse(adts({{"adts_buffer_fullness", 50}})));
    // The second merge brings a different fullness, which must not change the length already
    // worked out, but its flag is still taken over. Flags gather over the following frames; the
    // length comes from the first one merged.
    next.ps_present = 1;
    first.MergeFollowing(next);
    EXPECT_EQ(first.reservoirAdjustedLength, 10 * 2 * 4 + first.aac_frame_length) << "set once";
    EXPECT_EQ(first.ps_present, 1);
}

TEST(AdtsStream, EventsOfOtherKindsAreIgnored) {
    AACStream stream;
    // An arbitrary value that shows whether OnEvent writes to skip: an event of another kind must
    // leave it alone.
    uint32_t skip = 99;
    SPL::NeedMoreDataEvent other;
    EXPECT_FALSE(stream.OnEvent(&other, &skip));
    EXPECT_EQ(skip, 99u);

    AACParserConsumer consumer;
    const Bytes frame = adts({});
    const Bytes header = first_bytes(frame, 7);
    // The consumer gets the 7 header bytes alone. The event carries the position passed in, and
    // the stream still learns the whole frame's length, since that is read from the header and not
    // from the data at hand.
    const SPL::BaseEvent* event = consumer.Consume(5, header);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetPosition(), 5);
    EXPECT_TRUE(stream.OnEvent(event, &skip));
    EXPECT_EQ(skip, frame.size());
    EXPECT_EQ(stream.GetState(), kAdtsHeader);
    // Two different answers must stay distinct: a header cut at 6 bytes yields an event asking for
    // more data, while an invalid one yields no event.
    EXPECT_NE(dynamic_cast<const SPL::NeedMoreDataEvent*>(consumer.Consume(0, first_bytes(frame, 6))),
              nullptr);
    EXPECT_EQ(consumer.Consume(0, adts({{"layer", 3}})), nullptr);
}

/// An AudioSpecificConfig of AAC LC at 48 kHz in stereo, by default.
void write_audio_specific_config(Syntax& s) {
    // Writes into the caller's Syntax instead of returning bytes, so that loas() can place the
    // configuration in the middle of its own bits and pass on the same changes.
    const int64_t object_type = s.U(5, "audioObjectType", 2);
    // Index 15 is an escape: the rate follows as an explicit 24-bit number.
    if (s.U(4, "samplingFrequencyIndex", 3) == 15) s.U(24, "samplingFrequency", 44100);
    const int64_t configuration = s.U(4, "channelConfiguration", 2);
    // Object types 5 and 29 signal SBR, and SBR with parametric stereo, ahead of the core. The
    // first rate is then the core's, and the extension's rate and the real core type follow.
    if (object_type == 5 || object_type == 29) {
        if (s.U(4, "extensionSamplingFrequencyIndex", 3) == 15) s.bits(24, 88200);
        s.U(5, "core audioObjectType", 2);
    }
    s.bits(1, 0);  // frameLengthFlag
    if (s.U(1, "dependsOnCoreCoder", 0)) s.bits(14, 0);
    const bool extension = s.U(1, "extensionFlag", 0);
    if (configuration == 0) {
        // A program config element of two front channel pairs and an LFE, then a byte of comment.
        s.bits(4, 0).bits(2, 1).bits(4, 3).bits(4, 2).bits(4, 0).bits(4, 0).bits(2, 1).bits(3, 0).bits(4, 0);
        // align() counts from the start of the Syntax, but the standard counts from the start of
        // the configuration. Both agree here: alone the configuration starts at bit 0, and in a
        // LOAS frame of audioMuxVersion 0 exactly 16 bits come before it.
        s.bits(3, 0).flag(true).bits(4, 0).flag(true).bits(4, 1).bits(4, 0).align();
        const int64_t comment = s.U(8, "comment_field_bytes", 1);
        for (int64_t i = 0; i < comment; ++i) s.bits(8, 0x20);
    }
    if (extension) s.bits(1, 0);  // extensionFlag3, for the object types without resilience flags
    // This extension trails a complete core configuration and is found by its 11-bit sync value,
    // so a decoder that knows only the core can stop before it. The parametric stereo part is
    // nested, so a case must ask for both.
    if (s.U(0, "backward-compatible SBR", 0)) {
        s.bits(11, 0x2B7).bits(5, 5);
        if (s.U(1, "sbrPresentFlag", 1)) s.U(4, "extension samplingFrequencyIndex", 3);
        if (s.U(0, "backward-compatible PS", 0)) {
            s.bits(11, 0x548);
            s.U(1, "psPresentFlag", 1);
        }
    }
}

Bytes audio_specific_config(Changes changes) {
    Syntax s(std::move(changes));
    write_audio_specific_config(s);
    return s.bytes();
}

AACAudioSpecificConfig parsed_config(const Bytes& bytes) {
    AACAudioSpecificConfig config;
    // The returned flag and the object's own state must agree. The object is returned even when
    // parsing failed, because outcome_of() reads from it whether data was missing or invalid.
    const bool valid = config.ParseBytes(bytes);
    EXPECT_EQ(valid, config.IsValid());
    return config;
}

TEST(AacAudioSpecificConfig, Signalling) {
    struct Case {
        Changes changes;
        uint32_t rate;
        uint8_t channels;
        uint8_t object_type;
        uint8_t extension_object_type;
        uint8_t sbr;
        uint8_t ps;
    };
    // Object type 29 is reported as the core's type 2 with extension type 5 and the PS flag, and
    // the channels stay at the core's one. Extension type 5 is also reported when sbrPresentFlag
    // is 0, so the sbr field is the one that tells whether SBR is used.
    const Case cases[] = {
        {{}, 48000, 2, 2, 0, 0, 0},
        {{{"channelConfiguration", 1}, {"samplingFrequencyIndex", 11}}, 8000, 1, 2, 0, 0, 0},
        {{{"channelConfiguration", 7}}, 48000, 8, 2, 0, 0, 0},
        {{{"channelConfiguration", 0}}, 48000, 5, 2, 0, 0, 0},
        {{{"samplingFrequencyIndex", 15}, {"samplingFrequency", 44056}}, 44056, 2, 2, 0, 0, 0},
        {{{"audioObjectType", 1}}, 48000, 2, 1, 0, 0, 0},
        {{{"audioObjectType", 4}, {"extensionFlag", 1}}, 48000, 2, 4, 0, 0, 0},
        // Explicit signalling: the rate is the core's.
        {{{"audioObjectType", 5}, {"samplingFrequencyIndex", 6}}, 24000, 2, 2, 5, 1, 0},
        {{{"audioObjectType", 29}, {"samplingFrequencyIndex", 6}, {"channelConfiguration", 1}},
         24000,
         1,
         2,
         5,
         1,
         1},
        // Backward-compatible signalling after the core's configuration: the rate is the output's.
        {{{"samplingFrequencyIndex", 6}, {"backward-compatible SBR", 1}}, 48000, 2, 2, 5, 1, 0},
        {{{"samplingFrequencyIndex", 6}, {"backward-compatible SBR", 1}, {"sbrPresentFlag", 0}},
         24000,
         2,
         2,
         5,
         0,
         0},
        {{{"samplingFrequencyIndex", 6}, {"backward-compatible SBR", 1}, {"backward-compatible PS", 1}},
         48000,
         2,
         2,
         5,
         1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.changes));
        const AACAudioSpecificConfig config = parsed_config(audio_specific_config(c.changes));
        ASSERT_TRUE(config.IsValid());
        EXPECT_EQ(config.samplingFrequency, c.rate);
        EXPECT_EQ(config.channels, c.channels);
        EXPECT_EQ(config.audioObjectType, c.object_type);
        EXPECT_EQ(config.extensionAudioObjectType, c.extension_object_type);
        EXPECT_EQ(config.sbrPresent, c.sbr);
        EXPECT_EQ(config.psPresent, c.ps);
    }
}

TEST(AacAudioSpecificConfig, Refusals) {
    const std::vector<Changes> invalid = {
        {{"audioObjectType", 0}},
        {{"audioObjectType", 17}},
        {{"audioObjectType", 8}},
        {{"audioObjectType", 5}, {"core audioObjectType", 5}},
        // A reserved sampling frequency index, or an explicit frequency of 0, gives no rate to work with.
        {{"samplingFrequencyIndex", 13}},
        {{"samplingFrequencyIndex", 14}},
        {{"samplingFrequencyIndex", 15}, {"samplingFrequency", 0}},
        {{"backward-compatible SBR", 1}, {"extension samplingFrequencyIndex", 13}},
    };
    for (const Changes& changes : invalid) {
        // Refusal has to be final here: kNeedMoreData would make a caller wait for bytes that
        // cannot mend the configuration.
        EXPECT_EQ(outcome_of(parsed_config(audio_specific_config(changes))), kInvalid)
            << testing::PrintToString(changes);
    }
    // Up to the program config element's comment, which is read only when there is data for it.
    const Bytes whole = audio_specific_config({{"channelConfiguration", 0}});
    // The configuration's first 16 bits and the 48 bits of the program config element before its
    // comment make 64 bits, so below 8 bytes something required is missing. The ninth byte
    // announces one byte of comment, which a prefix of 9 bytes lacks.
    for (size_t size = 0; size < 8; ++size) {
        EXPECT_EQ(outcome_of(parsed_config(first_bytes(whole, size))), kNeedMoreData) << size;
    }
    EXPECT_EQ(outcome_of(parsed_config(first_bytes(whole, 9))), kNeedMoreData) << "the comment cut";
    // The program config element aligns to bytes counted from the configuration's start.
    BitWriter shifted;
    // Three bits in front put the comment length at bit 3 + 64 = 67. Aligning to the reader's
    // bytes would jump to bit 72 and read a wrong length; aligning from the configuration's start
    // stays at 67 and ends at bit 83.
    shifted.bits(3, 5).append(whole);
    const Bytes bytes = shifted.bytes();
    SPL::BitstreamReader reader(bytes);
    reader.SkipBits(3);
    AACAudioSpecificConfig config;
    ASSERT_TRUE(config.Parse(reader));
    EXPECT_EQ(config.channels, 5);
    EXPECT_EQ(reader.GetBitPosition(), shifted.bit_count());
}

TEST(AacGASpecificConfig, FieldsByObjectType) {
    // frameLengthFlag, dependsOnCoreCoder 0, extensionFlag 1, then what the object type reads.
    const std::pair<uint8_t, uint64_t> ends[] = {
        {2, 3 + 1}, {6, 3 + 3 + 1}, {17, 3 + 3 + 1}, {22, 3 + 16 + 1}};
    // Type 2 reads just extensionFlag3. Type 6 has a 3-bit layer number before it, type 17 three
    // resilience flags, and type 22 two fields of 16 bits together.
    for (const auto& [object_type, end] : ends) {
        // Padding to 4 bytes gives every type more than it reads, so the reader's position shows
        // exactly how much was consumed.
        const Bytes bytes = BitWriter().bits(3, 0b001).pad_to(4).bytes();
        SPL::BitstreamReader reader(bytes);
        AACGASpecificConfig config;
        EXPECT_TRUE(config.Parse(reader, 2, object_type, 0));
        EXPECT_EQ(reader.GetBitPosition(), end) << int{object_type};
    }
    AACGASpecificConfig config;
    // dependsOnCoreCoder is set, so 14 bits of delay must follow, but the single byte has 5 left.
    EXPECT_FALSE(config.ParseBytes(BitWriter().bits(3, 0b010).bytes(), 2, 2)) << "coreCoderDelay cut";
    EXPECT_EQ(outcome_of(config), kNeedMoreData);
}

/// A LOAS frame of one AAC stream, its StreamMuxConfig carried unless "useSameStreamMux" is set.
Bytes loas(Changes changes) {
    Syntax s(std::move(changes));
    if (!s.U(1, "useSameStreamMux", 0)) {
        // audioMuxVersion 1 adds variable-length values: 2 bits tell how many bytes follow, less
        // one. This is why bits(2, 0) stands before a single byte in these branches.
        const bool version_1 = s.U(1, "audioMuxVersion", 0);
        if (version_1) {
            s.U(1, "audioMuxVersionA", 0);
            s.bits(2, 0).bits(8, 0);  // taraBufferFullness
        }
        s.U(1, "allStreamsSameTimeFraming", 1);
        s.U(6, "numSubFrames", 0);
        s.bits(4, 0).bits(3, 0);  // numProgram, numLayer
        // With version 1 the configuration's length comes first; that of the default configuration is 16.
        if (version_1) s.bits(2, 0);
        const int64_t length = version_1 ? s.U(8, "ascLen", 16) : 0;
        write_audio_specific_config(s);
        // An ascLen above 16 is honoured with fill bits: 24 adds 8 of them. One below 16 writes
        // the full configuration anyway, which then overruns its announced length, and that is the
        // refusal tested with 8.
        if (length > 16) s.bits(static_cast<unsigned>(length - 16), 0);  // fillBits
        const int64_t frame_length_type = s.U(3, "frameLengthType", 0);
        if (frame_length_type == 0) s.bits(8, 0xFF);  // latmBufferFullness
        if (frame_length_type == 1) s.bits(9, 3);
        if (s.U(1, "otherDataPresent", 0)) {
            if (version_1) {
                s.bits(2, 0).bits(8, 16);
            } else {
                // In version 0 the length comes in groups of a continuation bit and 8 bits of
                // value: 0x1FF says another group follows, 0x0FF ends the list.
                s.bits(9, 0x1FF).bits(9, 0x0FF);  // two groups
            }
        }
        if (s.U(1, "crcCheckPresent", 0)) s.bits(8, 0xA5);
    }
    // This is separate from the field of nearly the same name, which may not be written at all
    // when useSameStreamMux is set. A case that sets the field to 0 must set this too, or the
    // chunk bits would be missing.
    if (s.U(0, "allStreamsSameTimeFraming 0", 0)) s.bits(4, 0).bits(4, 0);  // numChunk, streamIndx
    // A length below 0 stands for none, as with fixed frame lengths.
    const int64_t slot_length = s.U(0, "MuxSlotLengthBytes", 10);
    // Bytes of 255 mean that the length goes on, and a smaller byte ends it. 520 becomes 255, 255,
    // 10; exactly 255 becomes 255, 0; 0 is one zero byte; -1 never enters the loop.
    for (int64_t rest = slot_length; rest >= 0; rest -= 255) s.bits(8, std::min<int64_t>(rest, 255));
    s.append(Bytes(static_cast<size_t>(std::max<int64_t>(slot_length, 0)), 0x11));
    const Bytes body = s.bytes();
    // By default this is the true size of the body behind the 3 bytes of sync and length. An
    // override changes the announced length, not the bytes.
    const int64_t length = s.U(0, "audioMuxLengthBytes", static_cast<int64_t>(body.size()));
    return BitWriter().bits(11, s.U(0, "sync", 0x2B7)).bits(13, length).append(body).bytes();
}

/// A frame with enough bytes behind it for its header to be parsed, however short it is.
Bytes followed(const Bytes& frame) { return joined({frame, Bytes(kLoasSyncWindow, 0)}); }

// The header passed in stands for the one of the previous frame: its configuration is what a frame
// with useSameStreamMux relies on. By default there is none.
LOASAudioSyncStreamHdr parsed_loas(const Bytes& frame, LOASAudioSyncStreamHdr header = {}) {
    const bool valid = header.Parse(frame);
    EXPECT_EQ(valid, header.IsValid());
    return header;
}

TEST(LoasHeader, Fields) {
    const Bytes frame = loas({});
    const LOASAudioSyncStreamHdr header = parsed_loas(frame);
    ASSERT_TRUE(header.IsValid());
    EXPECT_EQ(header.GetFrameLength(), frame.size());
    EXPECT_EQ(header.GetFirstConfig().samplingFrequency, 48000u);
    EXPECT_EQ(header.GetFirstConfig().channels, 2);
    ASSERT_EQ(header.payloadLengthInfo.size(), 1u);
    EXPECT_EQ(header.payloadLengthInfo.at(0).MuxSlotLengthBytes[0], 10);

    const LOASAudioSyncStreamHdr long_slot = parsed_loas(followed(loas({{"MuxSlotLengthBytes", 520}})));
    EXPECT_EQ(long_slot.payloadLengthInfo.at(0).MuxSlotLengthBytes[0], 520) << "255 + 255 + 10";
    const LOASAudioSyncStreamHdr fixed =
        parsed_loas(followed(loas({{"frameLengthType", 1}, {"MuxSlotLengthBytes", -1}})));
    ASSERT_TRUE(fixed.IsValid());
    EXPECT_EQ(fixed.streamMuxConfig.frameLengthType[0], 1);
    EXPECT_EQ(fixed.payloadLengthInfo.at(0).MuxSlotLengthBytes[0], 0) << "nothing to read for fixed lengths";
    // numSubFrames holds the count minus one, so 1 stands for two subframes, each with its own
    // length information.
    const LOASAudioSyncStreamHdr two = parsed_loas(followed(loas({{"numSubFrames", 1}})));
    EXPECT_EQ(two.payloadLengthInfo.size(), 2u);

    // Other data and the CRC do not make a stream different; a change of rate or channels does.
    EXPECT_FALSE(
        header.IsDifferent(parsed_loas(followed(loas({{"otherDataPresent", 1}, {"crcCheckPresent", 1}})))));
    EXPECT_TRUE(header.IsDifferent(parsed_loas(followed(loas({{"samplingFrequencyIndex", 4}})))));
    EXPECT_TRUE(header.IsDifferent(parsed_loas(followed(loas({{"channelConfiguration", 1}})))));
    EXPECT_TRUE(header.IsDifferent(LOASAudioSyncStreamHdr()));
}

TEST(LoasHeader, Refusals) {
    const std::vector<std::pair<Changes, Outcome>> cases = {
        {{{"sync", 0x2B6}}, kInvalid},
        {{{"audioMuxLengthBytes", 0}}, kInvalid},
        {{{"audioMuxLengthBytes", 1}}, kInvalid},
        {{{"audioMuxVersion", 1}}, kValid},
        {{{"audioMuxVersion", 1}, {"audioMuxVersionA", 1}}, kInvalid},
        {{{"frameLengthType", 2}}, kInvalid},
        {{{"audioObjectType", 17}}, kInvalid},
        {{{"samplingFrequencyIndex", 13}}, kInvalid},
        {{{"useSameStreamMux", 1}}, kInvalid},  // with no configuration before
        {{{"allStreamsSameTimeFraming", 0}, {"allStreamsSameTimeFraming 0", 1}}, kValid},
        {{{"audioMuxVersion", 1}, {"otherDataPresent", 1}}, kValid},
        {{{"audioMuxVersion", 1}, {"ascLen", 24}}, kValid},
        {{{"audioMuxVersion", 1}, {"ascLen", 8}}, kInvalid},
    };
    for (const auto& [changes, outcome] : cases) {
        // Each case starts from an empty header, so no configuration of an earlier case can make a
        // later one pass.
        EXPECT_EQ(outcome_of(parsed_loas(followed(loas(changes)))), outcome)
            << testing::PrintToString(changes);
    }
    const Bytes frame = loas({});
    expect_prefixes_need_more<LOASAudioSyncStreamHdr>(frame, 0, 16);
    // A configuration of more than 16 bytes, cut short with its frame, or by the end of the frame.
    const Changes long_config = {{"channelConfiguration", 0}, {"comment_field_bytes", 20}};
    // The configuration takes 29 bytes and starts 5 bytes into the frame, so 16 bytes end inside
    // its comment, and more data could still complete it.
    EXPECT_EQ(outcome_of(parsed_loas(first_bytes(loas(long_config), 16))), kNeedMoreData);
    Changes short_frame = long_config;
    // Here the data is complete, but the frame is said to end after 3 + 14 = 17 bytes, inside the
    // configuration. More data cannot help, so the outcome is kInvalid.
    short_frame.emplace("audioMuxLengthBytes", 14);
    EXPECT_EQ(outcome_of(parsed_loas(loas(short_frame))), kInvalid);
}

TEST(LoasHeader, ConfigurationIsKeptFromFrameToFrame) {
    LOASAudioSyncStreamHdr header = parsed_loas(followed(loas({{"samplingFrequencyIndex", 4}})));
    const Bytes same = loas({{"useSameStreamMux", 1}});
    // The frame carries no rate of its own; 44100 can only come from the header handed over. With
    // the builder's default of 48000 for the first frame, a wrongly assumed default could go
    // unnoticed.
    header = parsed_loas(followed(same), header);
    ASSERT_TRUE(header.IsValid());
    EXPECT_EQ(header.GetFirstConfig().samplingFrequency, 44100u);

    // A frame with no more than useSameStreamMux and one length byte is 2 bytes long.
    header = parsed_loas(followed(loas({{"useSameStreamMux", 1}, {"MuxSlotLengthBytes", 0}})), header);
    EXPECT_TRUE(header.IsValid());
    EXPECT_EQ(header.audioMuxLengthBytes, 2);

    // A configuration that fails replaces nothing.
    header = parsed_loas(followed(loas({{"audioObjectType", 17}})), header);
    EXPECT_FALSE(header.IsValid());
    header = parsed_loas(followed(same), header);
    ASSERT_TRUE(header.IsValid());
    EXPECT_EQ(header.GetFirstConfig().samplingFrequency, 44100u);

    const LOASAudioSyncStreamHdr copy = header;
    EXPECT_FALSE(copy.IsDifferent(header));
    EXPECT_EQ(copy.payloadLengthInfo.size(), header.payloadLengthInfo.size());
}

TEST(LoasStream, SkipsTheWholeFrame) {
    LOASParserConsumer consumer;
    LOASStream stream;
    // The announced 100 bytes are more than the buffer holds, which shows that the skip is taken
    // from the header: 100 bytes plus 3 for sync and length.
    const Bytes frame = followed(loas({{"audioMuxLengthBytes", 100}}));
    const SPL::BaseEvent* event = consumer.Consume(0, frame);
    ASSERT_NE(event, nullptr);
    uint32_t skip = 0;
    EXPECT_TRUE(stream.OnEvent(event, &skip));
    EXPECT_EQ(skip, 100u + 3);
    EXPECT_EQ(stream.GetState(), kLoasHeader);
    AACStream other;
    EXPECT_FALSE(other.OnEvent(event, &skip)) << "an ADTS stream takes no LOAS header";
}

Bytes repeated(const Bytes& frame, int count) {
    Bytes stream;
    for (int i = 0; i < count; ++i) stream.insert(stream.end(), frame.begin(), frame.end());
    return stream;
}

TEST(AacDetection, ConfirmationByFollowingFrames) {
    const Bytes frame = adts({{"sampling_frequency_index", 4}});
    AACStreamDescriptor found;
    // The second argument decides whether a following frame must confirm the candidate. Without it
    // one whole frame is enough, provided that it starts the data.
    EXPECT_TRUE(found.DetectADTS(frame, false)) << "one whole frame at the start";
    EXPECT_FALSE(found.DetectADTS(frame, true));
    // The first call had succeeded on the same object, so a failed search must also clear the
    // earlier result.
    EXPECT_FALSE(found.IsDetected());
    EXPECT_FALSE(found.DetectADTS(joined({{0x12, 0x34}, frame}), false))
        << "one whole frame, not at the start";
    EXPECT_FALSE(found.DetectADTS(first_bytes(frame, frame.size() - 1), false)) << "the first frame cut";

    const Bytes six = repeated(frame, 6);
    ASSERT_TRUE(found.DetectADTS(six, true));
    EXPECT_EQ(found.GetBuffer().size(), frame.size());
    // start points into the searched data, so it is of use only while that data lives.
    EXPECT_EQ(found.start, six.data());
    EXPECT_EQ(found.adts.sample_rate, 44100u);
    EXPECT_EQ(found.adts.channels, 2);
    EXPECT_EQ(found.adts.duration, 232'199);
    // The frames have equal fullness, so the reservoir term is 0 and the frame's length remains.
    // It is not 0 as after a plain Parse because a following frame has been merged.
    EXPECT_EQ(found.adts.reservoirAdjustedLength, frame.size());

    // A candidate followed by a frame of another rate is dropped; the search goes on behind its sync.
    const Bytes other = adts({});
    const Bytes stream = joined({other, repeated(frame, 3)});
    ASSERT_TRUE(found.DetectADTS(stream, true));
    EXPECT_EQ(found.start, stream.data() + other.size());
    EXPECT_EQ(found.adts.sample_rate, 44100u);
    // Neither frame can be confirmed: the first is contradicted by the second's channel count, and
    // the second has nothing behind it.
    EXPECT_FALSE(found.DetectADTS(joined({frame, adts({{"channel_configuration", 1}})}), true));
}

TEST(AacDetection, NothingToFind) {
    const Bytes noise(100, 0x42);
    AACStreamDescriptor found;
    EXPECT_FALSE(found.DetectADTS(noise, false));
    // After a failed search start stays 7 bytes before the end for ADTS, 100 - 7 = 93, and 16
    // bytes before it for LOAS, 100 - 16 = 84.
    EXPECT_EQ(found.start, noise.data() + 93);
    EXPECT_FALSE(found.DetectLOAS(noise, false));
    EXPECT_EQ(found.start, noise.data() + 84);
    const Bytes short_of_a_window(3, 0x56);
    EXPECT_FALSE(found.DetectLOAS(short_of_a_window, false));
    EXPECT_EQ(found.start, short_of_a_window.data()) << "no further back than the data's start";
    EXPECT_FALSE(found.DetectADTS({}, false));
    EXPECT_TRUE(found.GetBuffer().empty());
}

TEST(AacDetection, SbrAndParametricStereo) {
    const SbrHeaderFields header;
    const auto he_frame = [&](bool sbr, bool ps) {
        BitWriter w;
        silent_element(w, kSce);
        // Extension 2 carries parametric stereo and -1 leaves the extension out. The ADTS header
        // still says 24 kHz mono in each variant, so a higher rate or a second channel can come
        // only from the walk of the raw data.
        if (sbr) fill_element(w, EXT_SBR_DATA, sbr_single_channel(&header, ps ? 2 : -1));
        return adts_frame(raw_block(w), {.sampling_index = 6, .channel_configuration = 1});
    };
    AACStreamDescriptor found;
    // SBR doubles 24000 to 48000, and parametric stereo turns the single channel into two.
    ASSERT_TRUE(found.DetectADTS(repeated(he_frame(true, true), 3), true));
    EXPECT_EQ(found.adts.sample_rate, 48000u);
    EXPECT_EQ(found.adts.channels, 2);
    // What a following frame shows counts too.
    ASSERT_TRUE(found.DetectADTS(joined({he_frame(false, false), he_frame(true, false)}), true));
    EXPECT_EQ(found.adts.sample_rate, 48000u);
    EXPECT_EQ(found.adts.channels, 1);

    // A candidate that is dropped leaves nothing of its SBR to the next.
    const Bytes plain = adts({{"sampling_frequency_index", 6}});
    const Bytes stream = joined({he_frame(true, true), repeated(plain, 3)});
    ASSERT_TRUE(found.DetectADTS(stream, true));
    EXPECT_EQ(found.start, stream.data() + he_frame(true, true).size());
    EXPECT_EQ(found.adts.sample_rate, 24000u);
    EXPECT_EQ(found.adts.channels, 2);
}

TEST(AacDetection, Loas) {
    const Bytes configured = loas({{"samplingFrequencyIndex", 6}, {"channelConfiguration", 1}});
    const Bytes same = loas({{"useSameStreamMux", 1}});
    AACStreamDescriptor found;
    // The leading frame has no configuration before it to refer to, so detection has to start at
    // the second. The frames behind that one reuse its configuration and confirm it.
    const Bytes stream = joined({same, configured, same, same, same, same, same});
    ASSERT_TRUE(found.DetectLOAS(stream, true));
    EXPECT_EQ(found.start, stream.data() + same.size()) << "a frame without configuration is passed";
    EXPECT_EQ(found.is_loas, 1);
    EXPECT_EQ(found.adts.sample_rate, 24000u);
    EXPECT_EQ(found.adts.channels, 1);
    // The adts member is filled in for LOAS as well. Its frame length covers the whole LOAS frame
    // with its 3 leading bytes, and 1024 samples at 24 kHz last 426,666 units.
    EXPECT_EQ(found.adts.aac_frame_length, configured.size());
    EXPECT_EQ(found.adts.duration, 426'666);
    EXPECT_EQ(found.loas.audioMuxLengthBytes + 3u, configured.size());
    EXPECT_TRUE(std::ranges::equal(found.GetBuffer(), configured));

    // A frame that runs past the data is not taken whole, and not copied.
    EXPECT_FALSE(found.DetectLOAS(first_bytes(configured, configured.size() - 1), false));
    EXPECT_TRUE(found.GetBuffer().empty());
    EXPECT_TRUE(found.DetectLOAS(configured, false));
    // Repetition does not help: every frame has a reserved rate index, so no candidate gets as far
    // as confirmation.
    EXPECT_FALSE(found.DetectLOAS(repeated(loas({{"samplingFrequencyIndex", 13}}), 3), false));
}

}  // namespace
}  // namespace trovix::test
