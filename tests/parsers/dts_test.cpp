// DTS core frame headers and DTS-HD extension substreams assembled bit by bit, their detection, and real
// DTS streams.
#include "parsers/dts/core_descriptor.h"
#include "parsers/dts/hd_descriptor.h"
#include "tests/parsers/audio_framing.h"

namespace trovix::test {
namespace {

using SPL_DTS::DTSHDFrame;
using SPL_DTS::DTSHdr;
using DTSHDProcessor =
    SPL::ParserProcessor<SPL_DTS::DTSHDParser, SPL_DTS::DTSHDParserConsumer, SPL_DTS::DTSHDStream>;

/// A whole core frame, 48 kHz 3/2 with LFE, 512 samples of 2013 bytes at 768 kbit/s, unless changed.
Bytes core_frame(Changes changes = {}) {
    // Each named field takes its value from `changes` if given there, or else the default written
    // here. The header fields end after 104 bits, 13 bytes, or after 15 bytes when CPF adds its
    // checksum.
    Syntax s(std::move(changes));
    s.U(32, "SYNC", 0x7FFE8001);
    s.U(1, "FTYPE", 1);
    s.U(5, "SHORT", 31);
    const int64_t cpf = s.U(1, "CPF", 0);
    // NBLKS is the number of 32-sample blocks minus one: 15 gives 16 * 32 = 512 samples. At 48 kHz
    // they last 10.6667 ms, which is the duration of 106667 units of 100 ns checked below.
    s.U(7, "NBLKS", 15);
    const int64_t fsize = s.U(14, "FSIZE", 2012);
    s.U(6, "AMODE", 9);
    s.U(4, "SFREQ", 13);
    s.U(5, "RATE", 15);
    s.U(1, "FixedBit", 0);
    s.U(4, "DYNF_TIMEF_AUXF_HDCD", 0);
    s.U(3, "EXT_AUDIO_ID", 0);
    s.U(1, "EXT_AUDIO", 0);
    s.U(1, "ASPF", 1);
    s.U(2, "LFF", 1);
    s.U(1, "HFLAG", 0);
    // The checksum sits in the middle of the header, so with CPF set the fields after it move by
    // 16 bits. A parser that didn't skip it would read VERNUM and PCMR from the wrong bits.
    if (cpf != 0) s.U(16, "HCRC", 0xABCD);
    s.U(1, "FILTS", 0);
    s.U(4, "VERNUM", 7);
    s.U(2, "CHIST", 0);
    s.U(3, "PCMR", 5);
    s.U(6, "SUMF_SUMS_DIALNORM", 0);
    // FSIZE is the frame's size in bytes minus one, so the default 2012 pads to 2013. A changed
    // FSIZE changes the real size as well, so joined frames still follow one another where their
    // headers say.
    return s.pad_to(static_cast<size_t>(fsize) + 1).bytes();
}

/// The same bits in the 14-bit form: 14 of them in each 16-bit word, above them the sign.
Bytes in_fourteen_bit_words(const Bytes& bytes) {
    BitWriter words;
    const size_t bits = bytes.size() * 8;
    // The 2013 bytes of the default frame are 16104 bits, which fill 1150 words and 4 bits of one
    // more. The result is 1151 words, or 2302 bytes, and the last word is filled up with zero
    // bits.
    for (size_t at = 0; at < bits; at += 14) {
        uint32_t word = 0;
        for (size_t bit = at; bit < at + 14; ++bit) {
            word = word << 1 | (bit < bits ? (bytes[bit / 8] >> (7 - bit % 8) & 1) : 0);
        }
        // Bit 13 is the sign and is copied into bits 14 and 15. The sync word 0x7FFE8001 shows
        // both cases: its first 14 bits are 0x1FFF and stay so, the next 14 are 0x2800 and become
        // 0xE800.
        words.bits(16, (word & 0x2000) != 0 ? word | 0xC000 : word);
    }
    return words.bytes();
}

TEST(DTSCoreHeader, DescribesAFrame) {
    for (const bool fourteen_bits : {false, true}) {
        SCOPED_TRACE(fourteen_bits ? "14-bit form" : "16-bit form");
        const Bytes frame = fourteen_bits ? in_fourteen_bit_words(core_frame()) : core_frame();
        DTSHdr header;
        ASSERT_TRUE(header.Parse(frame));
        EXPECT_EQ(header.fourteenBitForm, fourteen_bits ? 1 : 0);
        EXPECT_EQ(header.sampleRate, 48000);
        EXPECT_EQ(header.bitRate, 768000u);
        EXPECT_EQ(header.GetFrameDuration(), 106667);
        // The length is the one FSIZE states, in both forms, although the 14-bit form of this
        // frame takes 2302 bytes.
        EXPECT_EQ(header.GetFrameLength(), 2013u);
        // The LFE channel is not part of this count. It shows in LFF alone, so a caller that wants
        // all six channels has to add it.
        EXPECT_EQ(header.GetChannelCount(), 5);
        EXPECT_EQ(header.LFF, 1);
        EXPECT_EQ(header.VERNUM, 7);
        EXPECT_EQ(header.GetBitsPerSample(), 24u);
    }
}

TEST(DTSCoreHeader, Outcomes) {
    // Several cases sit just past a limit: NBLKS 4 is five blocks, FSIZE 94 is 95 bytes. SHORT
    // must be 31 in a normal frame, while a termination frame, FTYPE 0, may hold fewer samples. An
    // unknown extension type gives no outcome instead of a refusal.
    const std::vector<RangeCase> cases = {
        {{{"NBLKS", 4}}, kInvalid},
        {{{"FSIZE", 94}}, kInvalid},
        {{{"SHORT", 30}}, kInvalid},
        {{{"FTYPE", 0}, {"SHORT", 3}}, kValid},
        {{{"SFREQ", 4}}, kInvalid},
        {{{"FixedBit", 1}}, kInvalid},
        {{{"SYNC", 0x7FFE8002}}, kInvalid},
        {{{"EXT_AUDIO", 1}, {"EXT_AUDIO_ID", 1}}, kNoOutcome},
        {{{"EXT_AUDIO", 1}, {"EXT_AUDIO_ID", 2}}, kValid},
        {{{"CPF", 1}}, kValid},
    };
    expect_outcomes<DTSHdr>(core_frame, cases);
    // Thirteen bytes hold the 104 header bits, so a shorter prefix asks for more data and the rest
    // of the frame isn't needed. In the 14-bit form 104 bits reach into the eighth word, hence 16
    // bytes below.
    expect_prefixes_need_more<DTSHdr>(core_frame(), 0, 13);
    expect_prefixes_need_more<DTSHdr>(in_fourteen_bit_words(core_frame()), 0, 16);
    // Two 14-bit words carry 28 of the 32 sync bits, and the other four are in the third word.
    // Five bytes end inside that word, too early to tell.
    EXPECT_FALSE(DTSHdr::IsSyncWord(first_bytes(in_fourteen_bit_words(core_frame()), 5)));
}

TEST(DTSCoreHeader, ReadsFieldsAfterTheHeaderChecksumAndRatesFromTheFrame) {
    DTSHdr header;
    ASSERT_TRUE(header.Parse(core_frame({{"CPF", 1}, {"PCMR", 4}})));
    // PCMR 4 stands for no sample size, which leaves the frame valid and reports 0 bits.
    EXPECT_EQ(header.GetBitsPerSample(), 0u);
    EXPECT_EQ(header.VERNUM, 7);
    ASSERT_TRUE(header.Parse(core_frame({{"RATE", 30}, {"FSIZE", 1023}})));
    EXPECT_EQ(header.GetFrameDuration(), 106667);
    // RATE 30 names no fixed rate, so the rate comes from size and duration. 1024 bytes are 8192
    // bits, and 8192 * 10000000 / 106667 rounds to 767998; the rounded duration is why it isn't
    // 768000.
    EXPECT_EQ(header.bitRate, 767998u);
}

Bytes repeated(const Bytes& frame, int count) {
    Bytes stream;
    for (int i = 0; i < count; ++i) stream.insert(stream.end(), frame.begin(), frame.end());
    return stream;
}

TEST(DTSCoreDetection, CopiesTheLastFrameExamined) {
    const Bytes frame = core_frame();
    SPL_DTS::DTSStreamDescriptor found;
    const Bytes twenty = repeated(frame, 20);
    ASSERT_TRUE(found.Detect(twenty, true));
    // Of twenty frames the seventh is the last one examined, so the descriptor points six frames
    // in. With two frames, below, it is the second.
    EXPECT_EQ(found.start, twenty.data() + 6 * frame.size());
    EXPECT_EQ(copy_of(found.GetBuffer()), frame);

    const Bytes two = repeated(frame, 2);
    ASSERT_TRUE(found.Detect(two, true));
    EXPECT_EQ(found.start, two.data() + frame.size());

    // The second frame is cut short: only what is there is copied.
    ASSERT_TRUE(found.Detect(joined({frame, first_bytes(frame, 100)}), true));
    EXPECT_EQ(found.GetBuffer().size(), 100u);

    // Ten zero bytes break the run after the first frame. With `true` the gap is fatal even though
    // seven good frames follow; with `false` the stream is still accepted.
    const Bytes late = joined({frame, Bytes(10, 0), repeated(frame, 7)});
    EXPECT_FALSE(found.Detect(late, true));
    EXPECT_TRUE(found.Detect(late, false));
    // A second frame of 2000 bytes doesn't match the first one's 2013, so it refutes the stream. A
    // lone frame is refused even with `false`.
    EXPECT_FALSE(found.Detect(joined({frame, core_frame({{"FSIZE", 1999}})}), true));
    EXPECT_FALSE(found.Detect(frame, false));
}

/// What an asset descriptor of the extension substream says.
struct Asset {
    uint32_t channels = 2;
    uint32_t resolution = 24;
    uint32_t coding_mode = SPL_DTS::kCodingComponents;
    uint32_t remap_sets = 0;
    uint32_t padding = 0;  ///< Bytes after its fields, within its size.
};

struct Substream {
    // The index is written into the header and also sets the width of the mask of active
    // substreams, which has index + 1 bits.
    uint32_t index = 0;
    std::vector<Asset> assets = {Asset{}};
    bool static_fields = true;
    // Code 2 is a reference clock of 48000 Hz. Duration code 1 means 512 * (1 + 1) = 1024 samples
    // of it, or 21.3333 ms.
    uint32_t clock_code = 2;
    uint32_t duration_code = 1;
    bool mix_metadata = false;
    Bytes payload = Bytes(40, 0x55);
    bool bad_checksum = false;
};

void append_bits(BitWriter& to, const BitWriter& from) {
    const Bytes bytes = from.bytes();
    // Stopping at the bit count leaves out the bits that fill up the last byte of `from`, which
    // would shift all that is written after them.
    for (size_t bit = 0; bit < from.bit_count(); ++bit) to.flag((bytes[bit / 8] >> (7 - bit % 8) & 1) != 0);
}

uint16_t checksum_of(ByteSpan bytes) {
    uint32_t crc = 0xFFFF;
    for (const uint8_t byte : bytes) {
        crc ^= uint32_t{byte} << 8;
        // CRC-16 with the polynomial 0x1021, highest bit first, starting from 0xFFFF; the digits
        // 123456789 give 0x29B1. Bits shifted above bit 15 pile up in the 32-bit value, but they
        // never influence the test and the final cast drops them.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
    }
    return static_cast<uint16_t>(crc);
}

/// An asset descriptor as ETSI TS 102 114 7.5.5 has it, `size` bytes from its first bit.
void write_asset(BitWriter& header, const Substream& substream, const Asset& asset, uint32_t index) {
    // The fields go into a writer of their own because the size that precedes them in the header
    // depends on how many bits they take.
    BitWriter fields;
    fields.bits(3, index);
    if (substream.static_fields) {
        fields.bits(1, 0)
            .bits(1, 1)
            .bits(24, 0x656E67)
            .bits(1, 1)
            .bits(10, 2)
            .bits(24, 0x414243);  // language,
                                  // text
        fields.bits(5, asset.resolution - 1).bits(4, 12).bits(8, asset.channels - 1);
        fields.bits(1, 1);  // bOne2OneMapChannels2Speakers
        // These flags are present just for assets with more than two and more than six channels.
        // They are written as 0, so no fields for an embedded downmix follow.
        if (asset.channels > 2) fields.bits(1, 0);
        if (asset.channels > 6) fields.bits(1, 0);
        // A width code of 3 means a mask of 4 * (3 + 1) = 16 bits.
        fields.bits(1, 1).bits(2, 3).bits(16, 0x000F);  // the speaker activity mask
        fields.bits(3, asset.remap_sets);
        for (uint32_t set = 0; set < asset.remap_sets; ++set) fields.bits(16, 0x0006);  // 4 speakers
        for (uint32_t set = 0; set < asset.remap_sets; ++set) {
            // Three decoded channels are mapped to the four speakers of mask 0x0006. Each speaker
            // has a 3-bit channel mask, and 0b101 selects two channels, so two 5-bit coefficients
            // follow. A set therefore takes 5 + 4 * 13 = 57 bits here.
            fields.bits(5, 3 - 1);
            for (int speaker = 0; speaker < 4; ++speaker) fields.bits(3, 0b101).bits(10, 0);
        }
    }
    fields.bits(1, 1).bits(8, 0x80).bits(1, 1).bits(5, 7);  // DRC and dialogue normalisation
    if (substream.mix_metadata) {
        fields.bits(1, 1).bits(7, 0).bits(2, 3).bits(8, 0).bits(1, 0).bits(6, 0);
        // The mix has three output channels, so each mask has 3 bits; the two set in 0b011 bring
        // two 6-bit coefficients. The 3 must agree with the speaker mask 0x03 that the substream
        // header gives the mix.
        for (uint32_t channel = 0; channel < asset.channels; ++channel) fields.bits(3, 0b011).bits(12, 0);
    }
    fields.bits(2, asset.coding_mode);
    if (asset.coding_mode == SPL_DTS::kCodingComponents) fields.bits(12, 0x001);
    // The size counts its own 9 bits and is rounded up to whole bytes. An asset without static
    // fields, mixing or padding has 32 field bits: (9 + 32 + 7) / 8 = 6 bytes, of which the last 7
    // bits are zeros.
    const size_t size = (9 + fields.bit_count() + 7) / 8 + asset.padding;
    const size_t start = header.bit_count();
    header.bits(9, size - 1);
    append_bits(header, fields);
    header.bits(static_cast<unsigned>(start + 8 * size - header.bit_count()), 0);  // ZeroPadForFsize
}

/// A whole extension substream: its header, then the payload.
Bytes extension_substream(const Substream& substream) {
    BitWriter body;
    body.bits(1, substream.static_fields);
    if (substream.static_fields) {
        body.bits(2, substream.clock_code).bits(3, substream.duration_code).bits(1, 1).bits(36, 0x123456789);
        body.bits(3, 0).bits(3, substream.assets.size() - 1);
        // The mask marks this substream alone, so one 8-bit asset mask follows it. For index 1
        // that is 0b10 in two bits, then the asset mask.
        body.bits(substream.index + 1, 1u << substream.index).bits(8, 1);
        body.bits(1, substream.mix_metadata);
        if (substream.mix_metadata)
            body.bits(2, 0).bits(2, 1).bits(2, 0).bits(8, 0x03);  // one mix of 3 channels
    }
    for (size_t asset = 0; asset < substream.assets.size(); ++asset)
        body.bits(20, substream.payload.size() - 1);
    for (size_t asset = 0; asset < substream.assets.size(); ++asset)
        write_asset(body, substream, substream.assets[asset], static_cast<uint32_t>(asset));
    body.bits(1, 0);  // bBcCorePresent

    // The first six numbers are the fixed fields before the body, 75 bits. The default substream
    // has a body of 224 bits: 299 bits round up to 38 bytes, and the two of the checksum make 40.
    const size_t header_size = (32 + 8 + 2 + 1 + 12 + 20 + body.bit_count() + 7) / 8 + 2;
    BitWriter header;
    // The last bit selects the wide size fields, 12 bits for the header and 20 for the whole
    // substream. Both store the size minus one.
    header.bits(32, 0x64582025).bits(8, 0).bits(2, substream.index).bits(1, 1);
    header.bits(12, header_size - 1).bits(20, header_size + substream.payload.size() - 1);
    for (size_t bit = 0; bit < body.bit_count(); ++bit)
        header.flag(body.bytes()[bit / 8] >> (7 - bit % 8) & 1);
    header.align();
    Bytes bytes = header.bytes();
    // The checksum covers the header from the substream index to the alignment, so the sync word
    // and the byte after it are left out. It must be computed after align() and before its own two
    // bytes are appended.
    const uint16_t checksum = checksum_of(ByteSpan(bytes).subspan(5)) ^ (substream.bad_checksum ? 1 : 0);
    bytes.push_back(static_cast<uint8_t>(checksum >> 8));
    bytes.push_back(static_cast<uint8_t>(checksum));
    EXPECT_EQ(bytes.size(), header_size);
    return joined({bytes, substream.payload});
}

/// The decoder initialisation of an LBR asset: 16-bit samples, 96000 bit/s unscaled.
const Bytes kLbrPayload =
    joined({{0x0A, 0x80, 0x19, 0x21, 2, 0x02, 0x00, 0x0F, 0x00, 0x01, 0x00, 0x01, 0x77, 0x00, 0x55, 0x00},
            Bytes(24, 0)});

Substream lbr_substream() {
    Substream substream;
    substream.assets[0].coding_mode = SPL_DTS::kLowBitRateCoding;
    substream.payload = kLbrPayload;
    return substream;
}

DTSHDFrame parse_unit(const Bytes& bytes) {
    DTSHDFrame unit;
    // A function that returns a value can't use ASSERT_TRUE, so after a failed parse the caller's
    // checks still run on the unit.
    EXPECT_TRUE(unit.Parse(bytes));
    return unit;
}

TEST(DTSHDSubstream, ReadsEveryAssetAtTheSizeItStates) {
    Substream substream;
    substream.mix_metadata = true;
    // The first asset has a remap set and three bytes of padding. The second is read correctly
    // only if the parser moves on by the stated size instead of stopping where the fields end.
    substream.assets = {{.channels = 2, .resolution = 16, .remap_sets = 1, .padding = 3},
                        {.channels = 6, .resolution = 24, .coding_mode = SPL_DTS::kLosslessCoding}};
    SPL_DTS::DTSHDSubStreamHeader header;
    ASSERT_TRUE(header.Parse(extension_substream(substream)));
    EXPECT_EQ(header.nuNumAssets, 2);
    EXPECT_EQ(header.referenceClock, 48000);
    EXPECT_EQ(header.mixOutChannels[0], 3u);
    EXPECT_EQ(header.assets[0].totalChannels, 2);
    EXPECT_EQ(header.assets[0].language, 0x656E67u);
    EXPECT_EQ(header.assets[0].speakerActivityMask, 0x000F);
    EXPECT_EQ(header.assets[0].maxSampleRate, 48000u);
    EXPECT_EQ(header.assets[1].totalChannels, 6);
    EXPECT_EQ(header.assets[1].bitResolution, 24);
    EXPECT_EQ(header.assets[1].codingMode, SPL_DTS::kLosslessCoding);
    EXPECT_EQ(header.assetSizes[1], 40u);
    // Bits of the mask can stand for one speaker or a pair: 0x000F is centre, left and right, two
    // surrounds and LFE, so four bits make six channels.
    EXPECT_EQ(SPL_DTS::speaker_mask_channels(0x000F), 6u);

    Substream broken;
    broken.bad_checksum = true;
    EXPECT_FALSE(header.Parse(extension_substream(broken)));
    // A wrong checksum fails in a way of its own: the header is neither short of data nor marked
    // invalid.
    EXPECT_FALSE(header.NeedMoreData() || header.IsInvalid());
    expect_prefixes_need_more<SPL_DTS::DTSHDSubStreamHeader>(extension_substream(Substream{}), 0,
                                                             extension_substream(Substream{}).size());
}

TEST(DTSHDFrameTest, DescribesASubstreamOnlyUnitFromItsLbrHeader) {
    const Bytes lbr = extension_substream(lbr_substream());
    const DTSHDFrame unit = parse_unit(repeated(lbr, 2));
    EXPECT_FALSE(unit.core.IsValid());
    // The asset descriptor states 24 bits, so the 16 shows that the LBR header takes precedence.
    EXPECT_EQ(unit.GetBitsPerSample(), 16u);
    EXPECT_EQ(unit.GetBitRate(), 96000u);
    EXPECT_EQ(unit.GetSampleRate(), 48000u);
    EXPECT_EQ(unit.GetFrameDuration(), 213333);
    EXPECT_EQ(unit.GetAccessUnitSize(), lbr.size());
    EXPECT_EQ(unit.GetChannelCount(), 2);
    EXPECT_EQ(unit.substreams[0].lbrSpeakerMask, 0x000F);

    Substream without_clock = lbr_substream();
    without_clock.static_fields = false;
    // Without static fields the substream header has no reference clock, and the rate must come
    // from the LBR header.
    EXPECT_EQ(parse_unit(extension_substream(without_clock)).GetSampleRate(), 48000u);
}

TEST(DTSHDFrameTest, EndsAUnitWhereTheNextBegins) {
    const Bytes core = core_frame();
    const Bytes ss0 = extension_substream(Substream{});
    const Bytes ss1 = extension_substream(Substream{.index = 1, .assets = {{.channels = 6}}});

    const DTSHDFrame with_core = parse_unit(joined({core, ss0, core, ss0}));
    EXPECT_TRUE(with_core.core.IsValid());
    EXPECT_EQ(with_core.GetAccessUnitSize(), core.size() + ss0.size());
    // The core adds its five channels and the LFE, the substream its two.
    EXPECT_EQ(with_core.GetChannelCount(), 6 + 2);
    EXPECT_EQ(with_core.GetBitRate(), 768000u);

    const DTSHDFrame two = parse_unit(joined({ss0, ss1, ss0}));
    EXPECT_TRUE(two.substreams[1].IsValid());
    EXPECT_EQ(two.GetAccessUnitSize(), ss0.size() + ss1.size());
    EXPECT_EQ(two.GetChannelCount(), 8);

    const std::string chunk = "STRMDATA";
    EXPECT_EQ(parse_unit(joined({ss0, Bytes(chunk.begin(), chunk.end())})).GetAccessUnitSize(), ss0.size());

    DTSHDFrame unit;
    // Substream 1 can't open a unit, and a core can't follow a unit made of substreams alone.
    EXPECT_FALSE(unit.Parse(joined({ss1, ss0})));
    EXPECT_FALSE(unit.Parse(joined({ss0, core, ss0})));
    EXPECT_FALSE(unit.NeedMoreData());
    for (const Bytes& cut : {core, joined({core, first_bytes(ss0, 10)})}) {
        EXPECT_FALSE(unit.Parse(cut));
        EXPECT_TRUE(unit.NeedMoreData()) << "the unit may go on";
    }
}

TEST(DTSHDFrameTest, KeepsStaticFieldsForSubstreamsWithout) {
    Substream bare;
    bare.static_fields = false;
    Substream described{.assets = {{.channels = 6, .resolution = 20}}};
    const Bytes stream = joined({extension_substream(described), extension_substream(bare),
                                 extension_substream(described), extension_substream(bare)});
    const auto recorder = push_in_pieces<DTSHDProcessor, DTSHDFrame>(stream, stream.size());
    ASSERT_EQ(recorder.headers.size(), 4u);
    // The second unit states neither channels nor resolution. Its values come from the substream
    // before it, which the parser has to remember between units.
    EXPECT_EQ(recorder.headers[1].GetChannelCount(), 6);
    EXPECT_EQ(recorder.headers[1].GetBitsPerSample(), 20u);
}

TEST(DTSHDDetection, TakesUnitsWithSubstreamsAtOnceAndConfirmsCoreUnits) {
    SPL_DTS::DTSHDStreamDescriptor found;
    Substream broken;
    broken.bad_checksum = true;
    const Bytes lbr = extension_substream(lbr_substream());
    // A unit ends once the next unit's first substream has been read.
    const Bytes stream = joined({extension_substream(broken), lbr, lbr, lbr});
    ASSERT_TRUE(found.Detect(stream, true));
    EXPECT_EQ(found.start, stream.data() + extension_substream(broken).size());
    EXPECT_EQ(copy_of(found.GetBuffer()), lbr);
    EXPECT_EQ(found.header.GetBitRate(), 96000u);

    const Bytes core = core_frame();
    // Units of core frames alone need six in a row with `true`, while two are enough with `false`.
    // The stray byte further down leaves runs of one and five, both too short, and units with a
    // substream pass with just two.
    EXPECT_TRUE(found.Detect(repeated(core, 6), true));
    EXPECT_FALSE(found.Detect(repeated(core, 5), true));
    EXPECT_TRUE(found.Detect(repeated(core, 2), false));
    EXPECT_FALSE(found.Detect(joined({core, {0}, repeated(core, 5)}), true));
    EXPECT_TRUE(found.Detect(repeated(joined({core, extension_substream(Substream{})}), 2), true));
}

struct RealStream {
    std::string name;
};

void PrintTo(const RealStream& stream, std::ostream* out) { *out << stream.name; }

class DTSRealStream : public testing::TestWithParam<RealStream> {};

TEST_P(DTSRealStream, DetectsWhatFfprobeShows) {
    const std::string path = fixture(GetParam().name);
    const auto probed = ffprobe_stream(path, "a:0");
    const Bytes bytes = read_file(path);
    const int rate = std::stoi(probed.at("sample_rate"));
    const int channels = std::stoi(probed.at("channels"));
    const uint32_t bit_rate = std::stoul(probed.at("bit_rate"));

    SPL_DTS::DTSStreamDescriptor core;
    ASSERT_TRUE(core.Detect(bytes, true));
    EXPECT_EQ(core.header.sampleRate, rate);
    EXPECT_EQ(core.header.bitRate, bit_rate);
    // ffprobe counts the LFE channel and the core header does not, so it is added here. The DTS-HD
    // count below includes it already.
    EXPECT_EQ(core.header.GetChannelCount() + (core.header.LFF != 0), channels);

    SPL_DTS::DTSHDStreamDescriptor hd;
    ASSERT_TRUE(hd.Detect(bytes, true));
    EXPECT_EQ(hd.header.GetSampleRate(), static_cast<uint32_t>(rate));
    EXPECT_EQ(hd.header.GetBitRate(), bit_rate);
    EXPECT_EQ(hd.header.GetChannelCount(), channels);
    EXPECT_EQ(hd.header.GetAccessUnitSize(), hd.header.core.GetFrameLength());
}

INSTANTIATE_TEST_SUITE_P(Streams, DTSRealStream,
                         testing::Values(RealStream{"dts_48k_surround.dts"},
                                         RealStream{"dts_44k_stereo.dts"}));

}  // namespace
}  // namespace trovix::test
