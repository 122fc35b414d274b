// The PCM codings on their own: the conversions of one group, for the layouts and values that the streams
// FFmpeg writes do not reach.
#include "audio/pcm/pcm_codings.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace trovix
