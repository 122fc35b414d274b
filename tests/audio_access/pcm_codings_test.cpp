// The PCM codings on their own: the conversions of one group, for the layouts and values that the streams
// FFmpeg writes do not reach.
#include "audio/pcm/pcm_codings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace trovix {
namespace {

struct CodingCase {
    const char* what;
    PcmCodingId coding;
    uint32_t channels;
    std::vector<uint8_t> coded;
    std::vector<uint8_t> out;
};

class PcmCodings : public testing::TestWithParam<CodingCase> {};

TEST_P(PcmCodings, ConvertOneGroup) {
    const CodingCase& param = GetParam();
    const PcmLayout layout = PcmLayout::of(pcm_coding(param.coding), param.channels);
    ASSERT_EQ(layout.coded_group_bytes * (param.coded.size() / layout.coded_group_bytes), param.coded.size());
    std::vector<uint8_t> out(param.out.size(), 0xEE);
    const size_t groups = convert_pcm_groups(layout, param.coded.data(), param.coded.size(), out.data());
    EXPECT_EQ(groups * layout.out_group_bytes(), param.out.size());
    EXPECT_EQ(out, param.out);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, PcmCodings,
    testing::Values(
        CodingCase{
            "DVD 16 bit stereo", PcmCodingId::dvd16, 2, {0x12, 0x34, 0x56, 0x78}, {0x34, 0x12, 0x78, 0x56}},
        // Upper 16 bits of L0 R0 L1 R1, then the 4-bit low parts L0 R0 | L1 R1, most significant first.
        CodingCase{"DVD 20 bit stereo",
                   PcmCodingId::dvd20,
                   2,
                   {0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42, 0xAB, 0xCD},
                   {0xA0, 0x12, 0x11, 0xB0, 0x22, 0x21, 0xC0, 0x32, 0x31, 0xD0, 0x42, 0x41}},
        CodingCase{"DVD 24 bit mono",
                   PcmCodingId::dvd24,
                   1,
                   {0x11, 0x12, 0x21, 0x22, 0x0A, 0x0B},
                   {0x0A, 0x12, 0x11, 0x0B, 0x22, 0x21}},
        // A mono HDMV sample is coded beside a silent channel.
        CodingCase{"HDMV 16 bit mono", PcmCodingId::hdmv16, 1, {0x12, 0x34, 0x00, 0x00}, {0x34, 0x12}},
        // SMPTE 302M: 16 bits 0x8001 sent least significant bit first, 4 AES3 bits, then 0x0003 and 4 more.
        CodingCase{"AES3 16 bit pair",
                   PcmCodingId::aes3_16,
                   2,
                   {0x80, 0x01, 0xFC, 0x00, 0x0F},
                   {0x01, 0x80, 0x03, 0x00}},
        // SMPTE 331M: of the eight subframes of a sample, those beyond the channels are passed over; the
        // least significant sample bits come first, their nibbles apart around the subframe's other bits.
        CodingCase{"AES3 subframes 16 bit stereo",
                   PcmCodingId::aes3_subframes16,
                   2,
                   {0x00, 0x40, 0x23, 0x01, 0x00, 0x40, 0x23, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
                    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0},
                   {0x34, 0x12, 0x34, 0x12}},
        CodingCase{"AES3 subframes 24 bit mono",
                   PcmCodingId::aes3_subframes24,
                   1,
                   {0xF0, 0xDE, 0xBC, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0,
                    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0},
                   {0xEF, 0xCD, 0xAB}},
        // A stream said to have ten channels has no words for the last two: they are silent.
        CodingCase{"AES3 subframes 16 bit ten channels",
                   PcmCodingId::aes3_subframes16,
                   10,
                   {0x00, 0x40, 0x23, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                   {0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        CodingCase{"A-law", PcmCodingId::alaw, 2, {0x55, 0xD5}, {0xF8, 0xFF, 0x08, 0x00}},
        CodingCase{"mu-law", PcmCodingId::mulaw, 2, {0xFF, 0x7F}, {0x00, 0x00, 0xFF, 0xFF}},
        CodingCase{"unsigned 8 bit", PcmCodingId::flip8, 2, {0x00, 0x80}, {0x80, 0x00}},
        CodingCase{"big-endian 24 bit", PcmCodingId::swap24, 1, {0x01, 0x02, 0x03}, {0x03, 0x02, 0x01}},
        CodingCase{
            "big-endian 64 bit", PcmCodingId::swap64, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}}),
    [](const testing::TestParamInfo<CodingCase>& test) {
        std::string name = test.param.what;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST(PcmCodings, BitReversal) {
    EXPECT_EQ(reversed_bits(0x01), 0x80);
    EXPECT_EQ(reversed_bits(0x03), 0xC0);
    EXPECT_EQ(reversed_bits(0xFF), 0xFF);
}

TEST(PcmCodings, OnlyWholeGroupsAreConverted) {
    const PcmLayout layout = PcmLayout::of(pcm_coding(PcmCodingId::dvd24), 2);
    std::vector<uint8_t> coded(layout.coded_group_bytes + 5);
    std::vector<uint8_t> out(2 * layout.out_group_bytes(), 0xEE);
    EXPECT_EQ(convert_pcm_groups(layout, coded.data(), coded.size(), out.data()), 1u);
    EXPECT_EQ(out[layout.out_group_bytes()], 0xEE);
}

int16_t sample_at(const std::vector<uint8_t>& out, size_t index) {
    return static_cast<int16_t>(out[2 * index] | out[2 * index + 1] << 8);
}

TEST(AdpcmBlocks, AMicrosoftBlockStartsWithItsHeaderSamplesAndCountsItsCodes) {
    // Stereo: predictors 0 and 1, deltas 16, sample 1 of 100 and -100, sample 2 of 50 and -50.
    std::vector<uint8_t> block = {0, 1, 16, 0, 16, 0, 100, 0, 0x9C, 0xFF, 50, 0, 0xCE, 0xFF};
    block.resize(2048, 0x10);
    const PcmLayout layout = PcmLayout::of_blocks(pcm_coding(PcmCodingId::ms_adpcm), 2, 2048);
    ASSERT_EQ(layout.group_samples, 2036u) << "2 x 2 + 2 x (2048 - 14) samples";
    std::vector<uint8_t> out(layout.out_group_bytes());
    ASSERT_EQ(convert_pcm_groups(layout, block.data(), block.size(), out.data()), 1u);
    EXPECT_EQ(sample_at(out, 0), 50);
    EXPECT_EQ(sample_at(out, 1), -50);
    EXPECT_EQ(sample_at(out, 2), 100);
    EXPECT_EQ(sample_at(out, 3), -100);
    // Code 1 for the first channel: (100 x 256 + 50 x 0) / 256 + 16.
    EXPECT_EQ(sample_at(out, 4), 116);

    block[1] = 7;
    EXPECT_EQ(convert_pcm_groups(layout, block.data(), block.size(), out.data()), 0u) << "no predictor 7";
    EXPECT_STREQ(layout.coding->invalid_block, "Invalid ADPCM predictor value");
}

TEST(AdpcmBlocks, AnImaBlockLeavesBytesBehindItsLastWholeGroupAndRefusesAStepIndexAbove88) {
    // Stereo: header 8 bytes, two groups of 4 bytes a channel, and 3 bytes more.
    std::vector<uint8_t> block = {0x10, 0x00, 0, 0, 0xF0, 0xFF, 88, 0};
    block.resize(8 + 16 + 3, 0x77);
    const PcmLayout layout = PcmLayout::of_blocks(pcm_coding(PcmCodingId::ima_adpcm), 2, 27);
    ASSERT_EQ(layout.group_samples, 17u) << "the header's sample and 8 of each group";
    std::vector<uint8_t> out(layout.out_group_bytes());
    ASSERT_EQ(convert_pcm_groups(layout, block.data(), block.size(), out.data()), 1u);
    EXPECT_EQ(sample_at(out, 0), 16);
    EXPECT_EQ(sample_at(out, 1), -16);
    // Code 7 at step 7 (index 0): (2 x 7 + 1) x 7 / 8 = 13 more.
    EXPECT_EQ(sample_at(out, 2), 29);
    block[6] = 89;
    EXPECT_EQ(convert_pcm_groups(layout, block.data(), block.size(), out.data()), 0u);
}

TEST(AdpcmBlocks, AQuickTimeImaChunkOfEachChannelGives64SamplesAfterItsHeader) {
    // Stereo, one 34-byte chunk a channel: predictor 256 at step index 0, then -128 at step index 5 (12).
    std::vector<uint8_t> block(68, 0x77);
    block[0] = 0x01;
    block[1] = 0x00;
    block[34] = 0xFF;
    block[35] = 0x85;
    std::fill(block.begin() + 36, block.end(), uint8_t{0x08});
    const PcmLayout layout = PcmLayout::of_blocks(pcm_coding(PcmCodingId::ima_adpcm_qt), 2, 68);
    ASSERT_EQ(layout.group_samples, 64u) << "the header's predictor is no sample";
    EXPECT_EQ(layout.short_block_samples(67), 0u) << "no part of a chunk";
    EXPECT_EQ(PcmLayout::of_blocks(pcm_coding(PcmCodingId::ima_adpcm_qt), 2, 136).group_samples, 128u);
    std::vector<uint8_t> out(layout.out_group_bytes());
    ASSERT_EQ(convert_pcm_groups(layout, block.data(), block.size(), out.data()), 1u);
    // Code 7 at step 7: 7/8 + 7 + 7/2 + 7/4, each rounded down, is 11 (the product form would give 13).
    EXPECT_EQ(sample_at(out, 0), 267);
    // Code 8 at step 12: the sign and 12/8.
    EXPECT_EQ(sample_at(out, 1), -129);
    // Code 7 at step index 8 (16): 2 + 16 + 8 + 4; code 0 at step index 4 (11): 1.
    EXPECT_EQ(sample_at(out, 2), 297);
    EXPECT_EQ(sample_at(out, 3), -128);
    block[35] = 0xD9;  // Step index 89.
    EXPECT_EQ(convert_pcm_groups(layout, block.data(), block.size(), out.data()), 0u);
}

TEST(AdpcmBlocks, AQuickTimeImaChunkStartsFromItsOwnHeaderWhateverCameBefore) {
    // Mono, two chunks. The first ends with its predictor a little above 256; the second's header says 256
    // (its 9 high bits agree) at the step index the first ended on. The second chunk decodes from its
    // header as it would alone, so that a reader may start at any chunk and give what reading in order gives.
    std::vector<uint8_t> two(68, 0x00);
    two[0] = 0x01;
    two[1] = 0x00;
    two[2] = 0x07;  // Code 7, then 0s: the step index rises once by 8, and falls back by one a code.
    two[34] = 0x01;
    two[35] = 0x00;
    std::fill(two.begin() + 36, two.end(), uint8_t{0x31});
    const PcmLayout pair = PcmLayout::of_blocks(pcm_coding(PcmCodingId::ima_adpcm_qt), 1, 68);
    const PcmLayout one = PcmLayout::of_blocks(pcm_coding(PcmCodingId::ima_adpcm_qt), 1, 34);
    std::vector<uint8_t> both(pair.out_group_bytes());
    std::vector<uint8_t> alone(one.out_group_bytes());
    ASSERT_EQ(convert_pcm_groups(pair, two.data(), two.size(), both.data()), 1u);
    ASSERT_EQ(convert_pcm_groups(one, two.data() + 34, 34, alone.data()), 1u);
    ASSERT_NE(sample_at(both, 63), 256) << "the first chunk must end off its header's predictor";
    EXPECT_EQ(sample_at(both, 63) & 0xFF80, 256);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(sample_at(both, 64 + i), sample_at(alone, i)) << "sample " << i;
}

}  // namespace
}  // namespace trovix
