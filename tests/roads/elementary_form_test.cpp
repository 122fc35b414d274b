// The reference of the coded walks: ffmpeg's packets put into the elementary form of container.h, on packets
// small enough to read, one case a rule.
#include "tests/roads/elementary_form.h"

#include <gtest/gtest.h>

namespace trovix::test {
namespace {

struct FormCase {
    std::string name;
    std::string codec;  ///< ffmpeg's codec name
    Bytes configuration;
    CopiedPacket packet;
    Bytes handed_out;
};

// AVC: an avcC record with 4-byte lengths, one sequence parameter set (67 64) and one picture parameter
// set (68 EE); units: delimiter 09 F0, SEI 06 05, IDR slice 65 88, slice 41 9A.
const Bytes kAvcRecord = {1, 0x64, 0, 0x1F, 0xFF, 0xE1, 0, 2, 0x67, 0x64, 1, 0, 2, 0x68, 0xEE};
// HEVC: an hvcC record, its 23 bytes of fields with 4-byte lengths, then arrays of a VPS (40 01), an
// SPS (42 01) and a PPS (44 01); units: delimiter 46 01, IDR slice 26 01.
const Bytes kHevcRecord = {1,    1,    0x60, 0,    0, 0,    0x90, 0,    0,    0, 0, 0, 0x5D, 0xF0, 0,
                           0xFC, 0xFD, 0xF8, 0xF8, 0, 0,    0x0F, 3,    0x20, 0, 1, 0, 2,    0x40, 1,
                           0x21, 0,    1,    0,    2, 0x42, 1,    0x22, 0,    1, 0, 2, 0x44, 1};

const std::vector<FormCase> kCases = {
    {"AvcLengthsBecomeLongStartCodes",
     "h264",
     kAvcRecord,
     {.bytes = {0, 0, 0, 2, 0x41, 0x9A, 0, 0, 0, 2, 0x06, 0x05}, .key = false},
     {0, 0, 0, 1, 0x41, 0x9A, 0, 0, 0, 1, 0x06, 0x05}},
    {"AvcKeyFrameGetsParameterSetsBehindItsDelimiter",
     "h264",
     kAvcRecord,
     {.bytes = {0, 0, 0, 2, 0x09, 0xF0, 0, 0, 0, 2, 0x06, 0x05, 0, 0, 0, 2, 0x65, 0x88}, .key = true},
     {0, 0,    0,    1, 0x09, 0xF0, 0, 0,    0,    1, 0x67, 0x64, 0, 0,    0,
      1, 0x68, 0xEE, 0, 0,    0,    1, 0x06, 0x05, 0, 0,    0,    1, 0x65, 0x88}},
    {"AvcKeyFrameWithItsOwnSequenceParameterSetIsLeft",
     "h264",
     kAvcRecord,
     {.bytes = {0, 0, 0, 2, 0x67, 0x4D, 0, 0, 0, 2, 0x65, 0x88}, .key = true},
     {0, 0, 0, 1, 0x67, 0x4D, 0, 0, 0, 1, 0x65, 0x88}},
    {"AvcByteStreamConfigurationGoesInAsItStands",
     "h264",
     {0, 0, 0, 1, 0x67, 0x64, 0, 0, 1, 0x68, 0xEE},
     {.bytes = {0, 0, 1, 0x65, 0x88}, .key = true},
     {0, 0, 0, 1, 0x67, 0x64, 0, 0, 1, 0x68, 0xEE, 0, 0, 1, 0x65, 0x88}},
    {"HevcKeyFrameGetsEveryUnitOfTheRecord",
     "hevc",
     kHevcRecord,
     {.bytes = {0, 0, 0, 3, 0x46, 1, 0x50, 0, 0, 0, 2, 0x26, 1}, .key = true},
     {0, 0,    0, 1, 0x46, 1, 0x50, 0,    0, 0, 1, 0x40, 1, 0,    0, 0,
      1, 0x42, 1, 0, 0,    0, 1,    0x44, 1, 0, 0, 0,    1, 0x26, 1}},
    {"MpegKeyFrameGetsTheSequenceHeaderBeforeItsGroup",
     "mpeg2video",
     {0, 0, 1, 0xB3, 0x16, 0, 0, 1, 0xB5, 0x14},
     {.bytes = {0, 0, 1, 0xB8, 0, 0, 1, 0x00, 0xAA}, .key = true},
     {0, 0, 1, 0xB3, 0x16, 0, 0, 1, 0xB5, 0x14, 0, 0, 1, 0xB8, 0, 0, 1, 0x00, 0xAA}},
    {"MpegFrameThatIsNoKeyFrameIsLeft",
     "mpeg2video",
     {0, 0, 1, 0xB3, 0x16},
     {.bytes = {0, 0, 1, 0x00, 0xAA}, .key = false},
     {0, 0, 1, 0x00, 0xAA}},
    {"Mpeg4ConfigurationBeforeItsFirstPlaneGoesIn",
     "mpeg4",
     {0, 0, 1, 0xB0, 1, 0, 0, 1, 0x20, 0x08, 0, 0, 1, 0xB6, 0x10},
     {.bytes = {0, 0, 1, 0xB3, 0x00, 0, 0, 1, 0xB6, 0x10}, .key = true},
     {0, 0, 1, 0xB0, 1, 0, 0, 1, 0x20, 0x08, 0, 0, 1, 0xB3, 0x00, 0, 0, 1, 0xB6, 0x10}},
    {"Mpeg4ConfigurationWithoutVideoObjectLayerAddsNothing",
     "mpeg4",
     {0, 0, 1, 0xB2, 0x4C},
     {.bytes = {0, 0, 1, 0xB6, 0x10}, .key = true},
     {0, 0, 1, 0xB6, 0x10}},
    {"Vc1FrameGetsItsStartCodeAndTheSequenceHeaders",
     "vc1",
     {0x24, 0, 0, 1, 0x0F, 0xCA, 0, 0, 1, 0x0E, 0x40},
     {.bytes = {0xC5, 0x10}, .key = true},
     {0, 0, 1, 0x0F, 0xCA, 0, 0, 1, 0x0E, 0x40, 0, 0, 1, 0x0D, 0xC5, 0x10}},
    {"Vc1SimpleProfileIsLeft",
     "wmv3",
     {0x4E, 0xF1, 0x0A, 0x01},
     {.bytes = {0x12, 0x34}, .key = true},
     {0x12, 0x34}},
    {"OtherCodecsAreLeft",
     "prores",
     {0, 0, 1, 0xB3},
     {.bytes = {0, 0, 1, 0x00}, .key = true},
     {0, 0, 1, 0x00}},
};

class ElementaryForms : public testing::TestWithParam<FormCase> {};

TEST_P(ElementaryForms, PutThePacketAsTheContainerFamilyHandsItOut) {
    const FormCase& form = GetParam();
    EXPECT_EQ(ElementaryForm(form.codec, form.configuration).of(form.packet), form.handed_out);
}

INSTANTIATE_TEST_SUITE_P(Rules, ElementaryForms, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FormCase>& form) { return form.param.name; });

}  // namespace
}  // namespace trovix::test
