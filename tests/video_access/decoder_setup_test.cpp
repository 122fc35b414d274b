// What the importer tells a video decoder as it sets it up, seen through the host's decoder hook: after the
// option word and the sequence-level headers, the host's AVC setting, and the start of the pictures as the
// decoder of each codec takes it (trovix/module/video_decoder.h).
#include <gtest/gtest.h>

#include <trovix/module/video_decoder.h>

#include <map>

#include "tests/support/media.h"
#include "tests/video_access/importer_host.h"

namespace trovix::test {
namespace {

struct Sent {
    uint32_t code;
    uint32_t value;
    uint32_t size;
    bool operator==(const Sent&) const = default;
};

void PrintTo(const Sent& sent, std::ostream* out) {
    *out << std::hex << "0x" << sent.code << std::dec << "(" << sent.value << ", " << sent.size << " bytes)";
}

/// The decoders made since the last clear, with their own auxinfo, and what was sent to them.
std::map<bufstream*, bufstream_auxinfo_fn> originals;
std::vector<Sent> sent;

uint32_t recording_auxinfo(bufstream* self, uint32_t value, uint32_t code, void* data, uint32_t size) {
    sent.push_back({code, value, size});
    return originals.at(self)(self, value, code, data, size);
}

int32_t recording_hook(void*, bufstream* decoder, int32_t created) {
    if (created && decoder && !originals.contains(decoder)) {
        originals[decoder] = decoder->auxinfo;
        decoder->auxinfo = recording_auxinfo;
    }
    return 0;
}

struct SetupCase {
    const char* name;
    const char* fixture;
    uint8_t avc_setting;
    std::vector<Sent> first;  ///< What the decoder is told first after the hook.
};

constexpr uint32_t kOptions = DECODER_SET_OPTIONS;
constexpr uint32_t kHeaders = VIDEO_PARSE_SEQUENCE;
constexpr uint32_t kFrameParser = DECODER_INIT_FRAME_PARSER;

class DecoderSetup : public testing::TestWithParam<SetupCase> {};

TEST_P(DecoderSetup, FollowsTheHeadersWithWhatTheCodecTakes) {
    const SetupCase& setup = GetParam();
    originals.clear();
    sent.clear();
    {
        ImporterHost host;
        mpegInInfo& info = host.info();
        info.use_external_frame = 1;
        info.decoder_hook = recording_hook;
        info.avc_decoder_setting = setup.avc_setting;
        ASSERT_TRUE(host.open(fixture(setup.fixture))) << testing::PrintToString(host.take_errors());
        ASSERT_GE(sent.size(), setup.first.size());
        const std::vector<Sent> first(sent.begin(), sent.begin() + ptrdiff_t(setup.first.size()));
        EXPECT_EQ(first, setup.first) << testing::PrintToString(sent);
        // ProRes frames carry their own headers: nothing starts its pictures.
        if (std::string(setup.name) == "ProRes") {
            for (const Sent& each : sent) EXPECT_NE(each.code, kFrameParser) << testing::PrintToString(sent);
        }
        HostFrame frame;
        frame.attach(info);
        EXPECT_EQ(mpegInSeekFrame(&info, 1), 0u) << testing::PrintToString(host.take_errors());
    }
    originals.clear();
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, DecoderSetup,
    testing::Values(
        SetupCase{
            "AvcWithTheHostsSetting",
            "avc_open_gop.264",
            7,
            {{kOptions, 0x10, 0}, {kHeaders, 0, 0}, {VIDEO_SET_AVC_SETTING, 7, 0}, {kFrameParser, 0, 0}}},
        SetupCase{"AvcWithout",
                  "avc_open_gop.264",
                  0,
                  {{kOptions, 0x10, 0}, {kHeaders, 0, 0}, {kFrameParser, 0, 0}}},
        SetupCase{"Hevc",
                  "hevc_open_gop.265",
                  7,
                  {{kOptions, 0x10, 0}, {kHeaders, 0, 0}, {DECODER_SET_OUTPUT, 0, 0}}},
        SetupCase{
            "Mpeg4", "decode_asp.m4v", 0, {{kOptions, 0x10, 0}, {kHeaders, 0, 0}, {kFrameParser, 0, 4}}},
        SetupCase{
            "Mpeg2", "va_progressive.m2v", 0, {{kOptions, 0x10, 0}, {kHeaders, 0, 0}, {kFrameParser, 0, 0}}},
        SetupCase{"ProRes", "decode_prores_422.mov", 0, {{kOptions, 0x10, 0}}}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace trovix::test
