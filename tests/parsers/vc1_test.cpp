/*
 * Builds VC-1 sequence headers bit by bit and checks what is read back from them. Two builders
 * write the advanced and the main profile forms, with named fields that a test can change. Outcome
 * tests hand the bytes straight to the parser, since a refused header has no values to compare,
 * while most others go through stream detection and compare derived values such as size, frame
 * period and bit rate. The last test tells bare codec data from a header by its length and first
 * bytes.
 */
#include "parsers/vc1/sequence_layer.h"
#include "tests/parsers/video_syntax.h"
#include "video/detection/detect_video_stream.h"

namespace trovix::test {
namespace {

using SPL_VC1::VC1HdrSequenceLayer;

/// 1440 x 1080 interlaced. The colour description is zeros, which need an emulation-prevention byte.
Bytes advanced(Changes changes = {}) {
    Syntax s(std::move(changes));
    s.bits(8, 0x0F).bits(2, 3);
    s.U(3, "level", 3);
    s.U(2, "colordiff_format", 1);
    // Sizes are coded as half the size less one, 719 for 1440 and 539 for 1080. Of the seven bits,
    // the second sets interlacing and the last announces the display size that follows.
    s.bits(9, 0x1FF).bits(12, 719).bits(12, 539).bits(7, 0b0100101).bits(14, 1919).bits(14, 1079).flag(true);
    if (s.U(4, "aspect_ratio", 15) == 15) s.bits(8, 4).bits(8, 3);
    s.flag(true);
    if (s.U(1, "framerateind", 0)) {
        s.bits(16, 799);
    } else {
        s.U(8, "frameratenr", 3);
        s.U(4, "frameratedr", 2);
    }
    s.flag(true).bits(24, 0);
    if (s.U(1, "hrd", 1)) s.bits(5, 2).bits(4, 5).bits(4, 0).bits(16, 999).bits(48, 0);
    Bytes unit = s.bits(64, UINT64_MAX).bits(64, UINT64_MAX).nal_unit();
    // nal_unit() puts one byte more in front than the header is meant to begin with here.
    unit.erase(unit.begin());
    return unit;
}

Bytes main_profile(Changes changes = {}) {
    Syntax s(std::move(changes));
    s.bits(32, 0x10F);
    s.U(2, "profile", 1);
    s.bits(11, 1);
    s.U(1, "reserved3", 0);
    s.bits(2, 1).bits(6, 0b000110).bits(3, 0).bits(3, 5).bits(3, 0);
    s.U(1, "reserved6", 1);
    return s.bytes();
}

video_details described(const Bytes& header) {
    detected_video video;
    EXPECT_EQ(detect_video_stream(STREAM_VC1, header, 0, video), kOk);
    return video.details;
}

TEST(Vc1, Outcomes) {
    expect_outcomes<VC1HdrSequenceLayer>(advanced,
                                         {{{{"level", 5}}, kInvalid}, {{{"colordiff_format", 2}}, kInvalid}});
    expect_outcomes<VC1HdrSequenceLayer>(main_profile, {{{{"profile", 0}}, kValid},
                                                        {{{"profile", 2}}, kNoOutcome},
                                                        {{{"reserved3", 1}}, kInvalid},
                                                        {{{"reserved6", 0}}, kInvalid}});
    expect_prefixes_need_more<VC1HdrSequenceLayer>(advanced(), 0, 33);
    // Without the HRD part the header ends right after its flag, so the 33 bytes that were too few
    // above are now enough.
    EXPECT_EQ(parsed<VC1HdrSequenceLayer>(first_bytes(advanced({{"hrd", 0}}), 33)), kValid);
    EXPECT_EQ(parsed<VC1HdrSequenceLayer>(Bytes(8, 1)), kInvalid);
}

TEST(Vc1, AdvancedProfileIsReadThroughEmulationPrevention) {
    const Bytes header = advanced();
    const Bytes escape = {0, 0, 3};
    // The zeros among the HRD values are escaped as well, but farther on, so the bound ties this
    // escape to the colour description. If there were none, the search would give the full length
    // and fail too.
    ASSERT_LT(std::search(header.begin(), header.end(), escape.begin(), escape.end()) - header.begin(), 22);

    const video_details details = described(header);
    EXPECT_EQ(std::tuple(details.profile, details.level, details.width, details.height),
              std::tuple(3, 3, 1440u, 1080u));
    EXPECT_EQ(std::pair(details.aspect_x, details.aspect_y), std::pair(16u, 9u));
    EXPECT_EQ(details.frame_period, 333'667);
    EXPECT_EQ(details.bit_rate, 1000u << 8);
    EXPECT_EQ(details.scan_flags, uint32_t{SCAN_INTERLACED});
}

TEST(Vc1, TablesAndTheirReservedCodes) {
    EXPECT_EQ(described(advanced({{"hrd", 0}})).bit_rate, 45'000'000u);
    // The explicit rate is coded in 32nds of a frame less one: (799 + 1) / 32 = 25 frames a
    // second.
    EXPECT_EQ(described(advanced({{"framerateind", 1}})).frame_period, 400'000);
    for (const Changes& rate : {Changes{{"frameratenr", 0}}, {{"frameratenr", 8}}, {{"frameratedr", 3}}}) {
        EXPECT_EQ(described(advanced(rate)).frame_period, 0);
    }
    // Code 3 is a sample aspect of 10:11, so 1440 * 10 to 1080 * 11 reduces to 40:33. Code 14 is
    // reserved and yields no ratio.
    EXPECT_EQ(described(advanced({{"aspect_ratio", 3}})).aspect_x, 40u);
    EXPECT_EQ(described(advanced({{"aspect_ratio", 14}})).aspect_x, 0u);
}

TEST(Vc1, MainProfile) {
    VC1HdrSequenceLayer header;
    ASSERT_TRUE(header.Parse(main_profile()));
    EXPECT_EQ(std::tuple(header.loopfilter, header.dquant, header.maxbframes), std::tuple(true, 1, 5));
    const video_details details = described(main_profile());
    // This form of the header holds no picture size, so the width stays 0.
    EXPECT_EQ(std::tuple(details.profile, details.width, details.scan_flags),
              std::tuple(1, 0u, uint32_t{SCAN_PROGRESSIVE}));
}

// A container's codec data is STRUCT_C when it holds four to eight bytes that begin with no start code.
TEST(Vc1, CodecDataOfTheSimpleAndMainProfiles) {
    const Bytes struct_c = {0x4E, 0x29, 0x1A, 0x01};
    EXPECT_TRUE(SPL_VC1::IsStructC(struct_c));
    EXPECT_TRUE(SPL_VC1::IsStructC(Bytes{0x4E, 0x29, 0x1A, 0x01, 0x00}));
    EXPECT_FALSE(SPL_VC1::IsStructC(Bytes{0x4E, 0x29, 0x1A}));
    EXPECT_FALSE(SPL_VC1::IsStructC(Bytes(9, 0x4E)));
    // Five bytes are an accepted length, so it is the start code that decides here.
    EXPECT_FALSE(SPL_VC1::IsStructC(Bytes{0x00, 0x00, 0x01, 0x0F, 0xC8}));
}

}  // namespace
}  // namespace trovix::test
