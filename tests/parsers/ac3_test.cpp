// AC-3 and E-AC-3 syncframe headers assembled element by element, their detection, and real streams.
#include "parsers/ac3/stream_descriptor.h"
#include "tests/parsers/audio_framing.h"

namespace trovix::test {
namespace {

using SPL_AC3::AC3Hdr;
using AC3Processor = SPL::ParserProcessor<SPL_AC3::AC3Parser, SPL_AC3::AC3ParserConsumer, SPL_AC3::AC3Stream>;

/// addbsie, and when set addbsil and addbsil + 1 bytes 0xC0, 0xC1, ...
void additional_bsi(Syntax& s) {
    // Syntax writes the changed value, or else the default given here, and returns it. The flag
    // returned here therefore decides whether anything more is written.
    if (s.U(1, "addbsie", 0) == 0) return;
    // addbsil is one less than the number of bytes. The default 2 writes C0 C1 C2, and the
    // largest, 63, writes 64 bytes that end in 0xFF, so each byte differs from the others.
    const int64_t length = s.U(6, "addbsil", 2);
    for (int64_t i = 0; i <= length; ++i) s.bits(8, static_cast<uint64_t>(0xC0 + i));
}

/// A whole AC-3 syncframe, 48 kHz 3/2 with LFE at 192 kbit/s unless changed.
Bytes ac3_frame(Changes changes = {}) {
    Syntax s(std::move(changes));
    s.U(16, "syncword", 0x0B77);
    s.U(16, "crc1", 0x1234);
    const auto fscod = static_cast<uint32_t>(s.U(2, "fscod", 0));
    const auto frmsizecod = static_cast<uint32_t>(s.U(6, "frmsizecod", 20));
    // bsid begins at bit 40 here (16 + 16 + 2 + 6) and in eac3_frame too (16 + 2 + 3 + 11 + 2 + 2
    // + 3 + 1), so it can be read before the syntax is known.
    s.U(5, "bsid", 8);
    s.U(3, "bsmod", 1);
    const int64_t acmod = s.U(3, "acmod", 7);
    // The mix levels depend on the channel layout: the centre level needs three front channels
    // (acmod 3, 5, 7), the surround level needs acmod 4 to 7, and dsurmod belongs to 2/0 alone. A
    // wrong condition would shift every later field.
    if ((acmod & 1) != 0 && acmod != 1) s.U(2, "cmixlev", 1);
    if ((acmod & 4) != 0) s.U(2, "surmixlev", 1);
    if (acmod == 2) s.U(2, "dsurmod", 2);
    s.U(1, "lfeon", 1);
    s.U(5, "dialnorm", 27);
    if (s.U(1, "compre", 1) != 0) s.U(8, "compr", 0x5A);
    if (s.U(1, "langcode", 0) != 0) s.U(8, "langcod", 9);
    if (s.U(1, "audprodie", 0) != 0) s.U(7, "mixlevel_roomtyp", 0x55);
    if (acmod == 0) {
        s.U(5, "dialnorm2", 27);
        if (s.U(1, "compr2e", 0) != 0) s.U(8, "compr2", 0x33);
        if (s.U(1, "langcod2e", 0) != 0) s.U(8, "langcod2", 9);
        if (s.U(1, "audprodi2e", 0) != 0) s.U(7, "mixlevel2_roomtyp2", 0x55);
    }
    s.U(2, "copyrightb_origbs", 3);
    // timecod1 and timecod2, or with bsid 6 the extended bit stream information of A/52 Annex D.
    if (s.U(1, "timecod1e", 0) != 0) s.U(14, "timecod1", 0x2AAA);
    if (s.U(1, "timecod2e", 0) != 0) s.U(14, "timecod2", 0x1555);
    additional_bsi(s);
    // The floor of 16 bytes leaves a whole default header to look at, whatever ac3_frame_bytes
    // gives for codes outside its table, which the invalid cases of Outcomes use.
    return s.pad_to(std::max<size_t>(SPL_AC3::ac3_frame_bytes(fscod, frmsizecod), 16)).bytes();
}

/// A whole E-AC-3 syncframe, an independent 48 kHz stereo substream of six blocks unless changed. Changed
/// mixing metadata is written as A/52 Annex E has it.
Bytes eac3_frame(Changes changes = {}) {
    Syntax s(std::move(changes));
    s.U(16, "syncword", 0x0B77);
    const int64_t strmtyp = s.U(2, "strmtyp", 0);
    s.U(3, "substreamid", 0);
    const int64_t frmsiz = s.U(11, "frmsiz", 191);
    const int64_t fscod = s.U(2, "fscod", 0);
    // With fscod 3 the next two bits are fscod2 instead of numblkscod, and the frame has six
    // blocks, so the comma expression writes the field and yields code 3.
    const int64_t blocks_code = fscod == 3 ? (s.U(2, "fscod2", 1), 3) : s.U(2, "numblkscod", 3);
    const int64_t acmod = s.U(3, "acmod", 2);
    const int64_t lfeon = s.U(1, "lfeon", 0);
    s.U(5, "bsid", 16);
    s.U(5, "dialnorm", 27);
    if (s.U(1, "compre", 0) != 0) s.U(8, "compr", 0);
    if (acmod == 0) {
        s.U(5, "dialnorm2", 27);
        if (s.U(1, "compr2e", 0) != 0) s.U(8, "compr2", 0);
    }
    // The && keeps chanmape from being written at all for other stream types, since U writes as
    // soon as it is called. The same short circuit guards the other optional flags below.
    if (strmtyp == 1 && s.U(1, "chanmape", 0) != 0) s.U(16, "chanmap", 0);
    if (s.U(1, "mixmdate", 0) != 0) {
        if (acmod > 2) s.U(2, "dmixmod", 1);
        if ((acmod & 1) != 0 && acmod > 2) s.U(6, "cmixlevs", 0x2D);
        if ((acmod & 4) != 0) s.U(6, "surmixlevs", 0x2D);
        if (lfeon != 0 && s.U(1, "lfemixlevcode", 1) != 0) s.U(5, "lfemixlevcod", 10);
        if (strmtyp == 0) {
            if (s.U(1, "pgmscle", 1) != 0) s.U(6, "pgmscl", 0x3F);
            if (acmod == 0 && s.U(1, "pgmscl2e", 1) != 0) s.U(6, "pgmscl2", 0x3F);
            if (s.U(1, "extpgmscle", 1) != 0) s.U(6, "extpgmscl", 0x3F);
            const int64_t mixdef = s.U(2, "mixdef", 3);
            if (mixdef == 1) s.U(5, "premix", 0x1F);
            if (mixdef == 2) s.U(12, "mixdata", 0xFFF);
            if (mixdef == 3) {
                const int64_t length = s.U(5, "mixdeflen", 31);
                // The field counts from two bytes: the default 31 writes 33 bytes. That alone
                // takes the header past 32 bytes, which the byte-swapped test relies on.
                for (int64_t byte = 0; byte < length + 2; ++byte) s.bits(8, 0xA5);
            }
            if (acmod < 2) {
                if (s.U(1, "paninfoe", 1) != 0) s.U(14, "paninfo", 0x3FFF);
                if (acmod == 0 && s.U(1, "paninfo2e", 1) != 0) s.U(14, "paninfo2", 0x3FFF);
            }
            if (s.U(1, "frmmixcfginfoe", 1) != 0) {
                // A frame of one block has five bits and no flag. Otherwise each block has a flag
                // and, as it is set here, five bits more: 6 bits a block, 36 for six blocks.
                if (blocks_code == 0) {
                    s.U(5, "blkmixcfginfo", 0x1F);
                } else {
                    for (uint32_t block = 0; block < SPL_AC3::blocks_of(static_cast<uint32_t>(blocks_code));
                         ++block)
                        s.bits(6, 0x3F);
                }
            }
        }
    }
    // This follows the mixing metadata, so its bsmod of 5 shows whether a parser passed over
    // everything before it with the right widths.
    if (s.U(1, "infomdate", 1) != 0) {
        s.U(3, "bsmod", 5);
        s.U(2, "copyrightb_origbs", 0);
        // Two fields in one: 0xA is binary 10 10, which makes dsurmod, the upper pair, 2.
        if (acmod == 2) s.U(4, "dsurmod_dheadphonmod", 0xA);
        if (acmod >= 6) s.U(2, "dsurexmod", 2);
        if (s.U(1, "audprodie", 0) != 0) s.U(8, "mixlevel_roomtyp_adconvtyp", 0xAB);
        if (acmod == 0 && s.U(1, "audprodi2e", 0) != 0) s.U(8, "mixlevel2_roomtyp2_adconvtyp2", 0xAB);
        if (fscod < 3) s.U(1, "sourcefscod", 1);
    }
    if (strmtyp == 0 && blocks_code != 3) s.U(1, "convsync", 1);
    // With six blocks the || stops before blkid, which is then not in the stream, and frmsizecod
    // follows at once. With fewer blocks blkid is written and decides.
    if (strmtyp == 2 && (blocks_code == 3 || s.U(1, "blkid", 1) != 0)) s.U(6, "frmsizecod", 0x2A);
    additional_bsi(s);
    // frmsiz is the frame length in 16-bit words less one: 191 gives 2 * 192 = 384 bytes.
    return s.pad_to(2 * (static_cast<size_t>(frmsiz) + 1)).bytes();
}

/// The two bytes of every 16-bit word exchanged.
Bytes swapped(Bytes bytes) {
    // A last odd byte has no partner and stays where it is. Swapping twice gives the first bytes
    // back.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

// A failed parse is recorded but does not stop the test, because ASSERT cannot be used in a
// function that returns a value. The caller then compares whatever the header holds.
AC3Hdr parse(const Bytes& bytes) {
    AC3Hdr header;
    EXPECT_TRUE(header.Parse(bytes));
    return header;
}

// The values follow from the defaults: 1536 samples at 48 kHz last 32 ms, or 320000 units of 100
// ns, and 192000 bit/s over 32 ms is 768 bytes. Five channels and the LFE make 6.
TEST(AC3Header, DescribesAFrameInEitherByteOrder) {
    const Bytes frame = ac3_frame();
    for (const bool exchanged : {false, true}) {
        const AC3Hdr header = parse(exchanged ? swapped(frame) : frame);
        EXPECT_EQ(header.standardByteOrder, exchanged ? 0 : 1);
        EXPECT_FALSE(header.IsEAC3());
        EXPECT_EQ(header.frameSize, 768);
        EXPECT_EQ(header.duration, 320000u);
        EXPECT_EQ(header.bitRate, 192000u);
        EXPECT_EQ(header.channels, 6);
        EXPECT_EQ(header.crc1, 0x1234);
        EXPECT_EQ(header.bsmod, 1);
        EXPECT_EQ(header.compr, 0x5A);
    }
}

TEST(AC3Header, SizesFramesByTheTableOfEachRate) {
    struct Size {
        uint32_t fscod, frmsizecod, bytes, bit_rate;
    };
    // Two codes share each bit rate. At 44.1 kHz the odd one is a 16-bit word longer, hence 138
    // and 140 bytes for codes 0 and 1, both at 32 kbit/s. The reported rate is the nominal one,
    // not one worked out from the size.
    for (const Size size : {Size{0, 0, 128, 32000}, Size{0, 37, 2560, 640000}, Size{1, 0, 138, 32000},
                            Size{1, 1, 140, 32000}, Size{1, 37, 2788, 640000}, Size{2, 36, 3840, 640000}}) {
        const AC3Hdr header = parse(ac3_frame({{"fscod", size.fscod}, {"frmsizecod", size.frmsizecod}}));
        EXPECT_EQ(header.frameSize, size.bytes) << size.fscod << " " << size.frmsizecod;
        EXPECT_EQ(header.bitRate, size.bit_rate) << size.fscod << " " << size.frmsizecod;
    }
}

TEST(AC3Header, Outcomes) {
    struct Case {
        Bytes bytes;
        Outcome outcome;
    };
    // Nine bytes are too few for an AC-3 header in either byte order but enough for this E-AC-3
    // one. The invalid cases change one thing each: a size code past 37, a reserved rate, a bsid
    // above 16, a reserved reduced rate, a wrong sync word.
    const Case cases[] = {
        {first_bytes(ac3_frame(), 9), kNeedMoreData},
        {first_bytes(swapped(ac3_frame()), 9), kNeedMoreData},
        {first_bytes(eac3_frame(), 9), kValid},
        {ac3_frame({{"frmsizecod", 38}}), kInvalid},
        {ac3_frame({{"fscod", 3}}), kInvalid},
        {ac3_frame({{"bsid", 17}}), kInvalid},
        {eac3_frame({{"fscod", 3}, {"fscod2", 3}}), kInvalid},
        {eac3_frame({{"syncword", 0x0B78}}), kInvalid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsed<AC3Hdr>(c.bytes), c.outcome) << testing::PrintToString(c.bytes);
    expect_prefixes_need_more<AC3Hdr>(ac3_frame(), 0, 10);
    expect_prefixes_need_more<AC3Hdr>(eac3_frame(), 0, 6);
}

TEST(AC3Header, ReadsReducedRateEAC3AsSixBlocks) {
    const AC3Hdr header = parse(eac3_frame({{"fscod", 3}, {"fscod2", 1}}));
    EXPECT_TRUE(header.IsEAC3());
    EXPECT_EQ(header.sampleRate, 22050);
    EXPECT_EQ(header.GetBlocks(), 6u);
    EXPECT_EQ(header.numblkscod, 3);
    // The product is 15,360,000,000, too large for 32 bits, so it starts as uint64_t. The division
    // drops the fraction and leaves 696598.
    EXPECT_EQ(header.duration, uint64_t{1536} * 10'000'000 / 22050);
    // 384 bytes are 3072 bits, two for each of the 1536 samples, so the rate is 44100 bit/s.
    EXPECT_EQ(header.bitRate, 22050u * 384 * 8 / 1536);
}

// The layouts take different paths through the metadata: acmod 0 has second copies and pan
// information, 1 has pan information, 2 has neither, and 7 has centre and surround levels. Block
// codes 0 and 3 switch between the two forms of the block configuration.
TEST(AC3Header, PassesOverMixingMetadata) {
    for (const int64_t acmod : {0, 1, 2, 7}) {
        for (const int64_t blocks_code : {0, 3}) {
            SCOPED_TRACE(testing::Message() << "acmod " << acmod << ", numblkscod " << blocks_code);
            const Changes changes = {
                {"acmod", acmod}, {"lfeon", 1}, {"numblkscod", blocks_code}, {"mixmdate", 1}};
            const AC3Hdr header = parse(eac3_frame(changes));
            EXPECT_EQ(header.bsmod, 5);
            EXPECT_EQ(header.mixdef, 3);
            // dsurmod is written for 2/0 only, and the header reports 0 for the other layouts.
            EXPECT_EQ(header.dsurmod, acmod == 2 ? 2 : 0);
            EXPECT_EQ(header.channels, SPL_AC3::full_bandwidth_channels_of(static_cast<uint32_t>(acmod)) + 1);
        }
    }
}

// The additional bit stream information that ends bsi(), behind every optional element before it in both
// syntaxes; data that ends before it leaves it 0 and the header valid.
TEST(AC3Header, ReadsTheAdditionalBitStreamInformation) {
    struct Case {
        const char* name;
        Bytes frame;
        // The marker cannot meet a real length, since addbsil has six bits and ends at 63.
        uint8_t addbsil;  ///< 0xFF: addbsie is 0.
    };
    const Changes everything = {{"audprodie", 1}, {"timecod1e", 1}, {"timecod2e", 1}, {"addbsie", 1}};
    // Gives a changed copy and leaves `everything` as it is. The cases add only names that it
    // lacks, so they do not depend on which value would win for a name in both.
    const auto with = [](Changes changes, Changes more) {
        changes.insert(more.begin(), more.end());
        return changes;
    };
    const Case cases[] = {
        {"AC-3 without", ac3_frame(), 0xFF},
        {"AC-3 3/2", ac3_frame({{"addbsie", 1}}), 2},
        {"AC-3 3/2, every element", ac3_frame(everything), 2},
        {"AC-3 2/0, 64 bytes", ac3_frame(with(everything, {{"acmod", 2}, {"addbsil", 63}})), 63},
        {"AC-3 1+1, every element",
         ac3_frame(with(everything,
                        {{"acmod", 0}, {"compr2e", 1}, {"langcod2e", 1}, {"audprodi2e", 1}, {"addbsil", 0}})),
         0},
        {"AC-3 of the alternate syntax", ac3_frame(with(everything, {{"bsid", 6}})), 2},
        {"E-AC-3 without", eac3_frame(), 0xFF},
        {"E-AC-3 2/0", eac3_frame({{"audprodie", 1}, {"addbsie", 1}}), 2},
        {"E-AC-3 3/2 of one block, mixing metadata",
         eac3_frame({{"acmod", 7}, {"lfeon", 1}, {"mixmdate", 1}, {"numblkscod", 0}, {"addbsie", 1}}), 2},
        {"E-AC-3 1+1, every element",
         eac3_frame({{"acmod", 0}, {"audprodie", 1}, {"audprodi2e", 1}, {"addbsie", 1}, {"addbsil", 5}}), 5},
        {"E-AC-3 converted from AC-3, of two blocks",
         eac3_frame({{"strmtyp", 2}, {"numblkscod", 1}, {"addbsie", 1}}), 2},
        {"E-AC-3 converted from AC-3, of six blocks", eac3_frame({{"strmtyp", 2}, {"addbsie", 1}}), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool exchanged : {false, true}) {
            const AC3Hdr header = parse(exchanged ? swapped(c.frame) : c.frame);
            if (c.addbsil == 0xFF) {
                EXPECT_EQ(header.addbsie, 0);
                continue;
            }
            ASSERT_EQ(header.addbsie, 1) << (exchanged ? "swapped" : "");
            EXPECT_EQ(header.addbsil, c.addbsil);
            // All 64 entries are compared, not just those sent: with addbsil 2 they are C0, C1, C2
            // and then 61 zeros.
            for (int i = 0; i < 64; ++i) EXPECT_EQ(header.addbsi[i], i <= c.addbsil ? 0xC0 + i : 0) << i;
        }
    }
    // Cut inside the additional bytes: the header is whole, the bytes it cannot have are not taken.
    const Bytes frame = ac3_frame({{"addbsie", 1}, {"addbsil", 63}});
    AC3Hdr cut;
    // Thirty bytes hold all the elements before addbsi but not its 64 bytes. Parse still succeeds,
    // and it reports addbsie as 0 although the bit in the stream is 1, so a caller never sees a
    // length without its bytes.
    ASSERT_TRUE(cut.Parse(first_bytes(frame, 30)));
    EXPECT_EQ(cut.addbsie, 0);
    EXPECT_EQ(cut.addbsil, 0);
    EXPECT_EQ(cut.addbsi[0], 0);
}

TEST(AC3Header, ParsesAByteSwappedEAC3HeaderLongerThan32Bytes) {
    const Bytes frame = eac3_frame({{"acmod", 0}, {"lfeon", 1}, {"mixmdate", 1}});
    const AC3Hdr standard = parse(frame);
    const AC3Hdr exchanged = parse(swapped(frame));
    EXPECT_EQ(exchanged.standardByteOrder, 0);
    EXPECT_EQ(exchanged.bsmod, 5);
    EXPECT_EQ(exchanged.frameSize, standard.frameSize);
    // paninfoe lies behind the 33 bytes of mixing data, so it comes out right only if the bytes
    // are put back in order that far into the header.
    EXPECT_EQ(exchanged.paninfoe, 1);

    // In a stream, each such frame is cut where it ends.
    Bytes stream;
    for (int i = 0; i < 10; ++i) stream = joined({stream, swapped(frame)});
    for (const size_t piece : kPieceSizes) {
        const auto cuts = push_in_pieces<AC3Processor, AC3Hdr>(stream, piece).cuts;
        ASSERT_EQ(cuts.size(), 10u) << piece << "-byte pieces";
        // The tenth frame begins at 9 * 384 = 3456, whatever the piece size, so no frame was lost
        // or cut twice on the way.
        EXPECT_EQ(cuts.back(), (FrameCut{9 * 384, 384}));
    }
}

Bytes repeated(const Bytes& frame, int count) {
    Bytes stream;
    for (int i = 0; i < count; ++i) stream.insert(stream.end(), frame.begin(), frame.end());
    return stream;
}

TEST(AC3Detection, ConfirmsARunOfFrames) {
    const Bytes frame = ac3_frame();
    // Taken alone, the bytes before the stream make a frame of 160 bytes.
    const Bytes garbage = {0x0B, 0x77, 0x00, 0x01, 0x02};
    SPL_AC3::AC3StreamDescriptor found;
    // The last garbage byte, 0x02, reads as fscod 0 and frmsizecod 2: 40 kbit/s at 48 kHz, 160
    // bytes. No frame begins 160 bytes on, so that start has to be given up for the real one.
    const Bytes stream = joined({garbage, repeated(frame, 10)});
    ASSERT_TRUE(found.Detect(stream, true));
    // firstSync points into the caller's bytes, so `stream` has to live as long as it is used.
    EXPECT_EQ(found.firstSync, stream.data() + garbage.size());
    EXPECT_EQ(copy_of(found.GetBuffer()), first_bytes(frame, 20));
    EXPECT_EQ(found.totalChannels, 6u);
    EXPECT_EQ(found.totalFrameSize, 768u);
    EXPECT_EQ(found.header.bitRate, 192000u);

    EXPECT_TRUE(found.Detect(repeated(frame, 2), true)) << "what is left holds no two more frames";
    const Bytes gap = joined({frame, {0}, frame});
    // With true each frame must begin exactly where the one before ends, so a single byte between
    // them fails. With false the same bytes are accepted.
    EXPECT_FALSE(found.Detect(gap, true));
    EXPECT_TRUE(found.Detect(gap, false));
    EXPECT_FALSE(found.Detect(first_bytes(frame, 2), false));
    // The headers are whole and recur every 200 bytes, but they announce 768. As 768 is no
    // multiple of 200, the next frame is never where the header puts it.
    EXPECT_FALSE(found.Detect(repeated(first_bytes(frame, 200), 10), true));
}

TEST(AC3Detection, ReportsTheLowestIndependentSubstreamAndItsDependents) {
    const Bytes program0 = eac3_frame({{"acmod", 7}, {"lfeon", 1}});
    const Bytes program1 = eac3_frame({{"substreamid", 1}, {"acmod", 1}, {"frmsiz", 95}});
    // Lrs/Rrs, location 6, is a pair; LFE2, location 14, is one channel.
    const Bytes dependent =
        eac3_frame({{"strmtyp", 1}, {"chanmape", 1}, {"chanmap", 0x0202}, {"frmsiz", 127}});
    SPL_AC3::AC3StreamDescriptor found;
    // Programme 1 comes first in the stream, so taking the first substream seen instead of the
    // lowest id would fail here.
    ASSERT_TRUE(found.Detect(repeated(joined({program1, program0, dependent}), 6), true));
    EXPECT_EQ(found.selectedId, 0);
    EXPECT_EQ(found.header.substreamid, 0);
    EXPECT_EQ(found.independentSubstreams.size(), 2u);
    // chanmap numbers its locations from the top bit: 0x0200 is location 6 and 0x0002 is location
    // 14. The pair and the single channel add 3 to the 6 of programme 0, and programme 1 is not
    // counted.
    EXPECT_EQ(found.totalChannels, 6u + 3);
    EXPECT_EQ(found.totalFrameSize, 384u + 256);
    // Size and rate cover the selected programme with its dependent frame: 640 bytes every 1536
    // samples, which is 160000 bit/s.
    EXPECT_EQ(found.header.bitRate, 48000u * (384 + 256) * 8 / 1536);
    EXPECT_EQ(found.ac3WithDependents, 0);

    ASSERT_TRUE(found.SelectIndependentSubstream(1));
    // Programme 1 is mono without LFE and has no dependent frame after it, so the 3 extra channels
    // must not stay with it.
    EXPECT_EQ(found.totalChannels, 1u);
    EXPECT_FALSE(found.SelectIndependentSubstream(2));
}

TEST(AC3Detection, CountsTheChannelsOfEAC3AfterAC3) {
    const Bytes ac3 = ac3_frame({{"fscod", 1}, {"frmsizecod", 8}});  // 3/2 with LFE
    // Lrs/Rrs, and the left and right surround that the AC-3 frame already has.
    const Bytes dependent = eac3_frame({{"strmtyp", 1}, {"fscod", 1}, {"chanmape", 1}, {"chanmap", 0x1A00}});
    SPL_AC3::AC3StreamDescriptor found;
    ASSERT_TRUE(found.Detect(repeated(joined({ac3, dependent}), 4), true));
    EXPECT_EQ(found.ac3WithDependents, 1);
    EXPECT_EQ(found.header.sampleRate, 44100);
    // 0x1A00 sets locations 3, 4 and 6. The first two are surrounds that the AC-3 frame has
    // already, so only the pair at 6 is new: 6 + 2 = 8, not 10.
    EXPECT_EQ(found.totalChannels, 8u);
    EXPECT_EQ(found.totalFrameSize, SPL_AC3::ac3_frame_bytes(1, 8) + 384);
}

struct RealStream {
    std::string name;
    bool eac3;
};

// googletest finds this by argument lookup and shows the file name for a failing parameter instead
// of its raw bytes.
void PrintTo(const RealStream& stream, std::ostream* out) { *out << stream.name; }

class AC3RealStream : public testing::TestWithParam<RealStream> {};

TEST_P(AC3RealStream, DetectsWhatFfprobeShows) {
    const std::string path = fixture(GetParam().name);
    const auto probed = ffprobe_stream(path, "a:0");
    SPL_AC3::AC3StreamDescriptor found;
    // The file's bytes are a temporary that is gone after this statement. The checks below
    // therefore use only values held in the descriptor, nothing that points into the data as
    // firstSync does.
    ASSERT_TRUE(found.Detect(read_file(path), true));
    EXPECT_EQ(found.header.IsEAC3(), GetParam().eac3);
    EXPECT_EQ(found.header.sampleRate, std::stoi(probed.at("sample_rate")));
    EXPECT_EQ(found.header.bitRate, std::stoul(probed.at("bit_rate")));
    EXPECT_EQ(found.totalChannels, std::stoul(probed.at("channels")));
}

// Each syntax is covered at 48, 44.1 and 32 kHz, and with mono, stereo and surround.
INSTANTIATE_TEST_SUITE_P(
    Streams, AC3RealStream,
    testing::Values(RealStream{"ac3_48k_stereo.ac3", false}, RealStream{"ac3_44k_surround.ac3", false},
                    RealStream{"ac3_32k_mono.ac3", false}, RealStream{"eac3_48k_surround.eac3", true},
                    RealStream{"eac3_44k_stereo.eac3", true}, RealStream{"eac3_32k_mono.eac3", true}));

}  // namespace
}  // namespace trovix::test
