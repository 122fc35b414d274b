// The audio decoder that an open makes: for AC-3 the Dolby Digital Plus module when there is one, else the
// Dolby Digital module, which then takes its own settings block.
#include <gtest/gtest.h>

#include <trovix/module/audio_decoder.h>

#include "tests/importer/counting_host.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

struct DolbyCase {
    const char* name;
    bool only_dd;          ///< The AC-3 decoders' folder has dd_adec alone.
    uint32_t ddp_loaded;   ///< As the record tells it.
    uint32_t dd_settings;  ///< What the instance answers to the Dolby Digital decoder's settings.
};

class Ac3Decoder : public ::testing::TestWithParam<DolbyCase> {};

TEST_P(Ac3Decoder, IsTheMostCapableModuleThatThereIs) {
    const DolbyCase& dolby = GetParam();
    const ScratchFolder folder;
    CountingHost host;
    mpegInInfo& info = host.instance();
    info.output_fourcc = FOURCC_I420;
    if (dolby.only_dd) {
        folder.copy_in(TROVIX_BIN_DIR "/qv_dd_adec.so");
        // Nothing else is looked for beside the library then, so the video decoder is named apart.
        ASSERT_EQ(mpegInSetComponentPath(&info, CONTAINER_NONE, STREAM_UNKNOWN, folder.path().c_str()), 0);
        ASSERT_EQ(mpegInSetComponentPath(&info, CONTAINER_NONE, STREAM_AC3, folder.path().c_str()), 0);
        ASSERT_EQ(mpegInSetComponentPath(&info, CONTAINER_NONE, STREAM_MPEG2_VIDEO, TROVIX_BIN_DIR), 0);
        ASSERT_EQ(mpegInSetComponentPath(&info, CONTAINER_MPEG2_PROGRAM, 0, TROVIX_BIN_DIR), 0);
    }
    ASSERT_EQ(mpegInOpen(&info, fixture("mpeg2_ac3.mpg").c_str()), 0) << host.take_messages();
    ASSERT_TRUE(info.audio_present) << host.take_messages();
    EXPECT_EQ(info.audio_type, uint32_t{AUDIO_AC3});
    EXPECT_EQ(info.ddp_decoder_loaded, dolby.ddp_loaded);
    std::vector<uint8_t> samples(1536 * info.bytes_per_sample_frame);
    EXPECT_EQ(mpegInGetNextSample(&info, samples.data(), 1536), 1536) << host.take_messages();

    // The settings of the module that is not loaded are refused.
    dd_decoder_settings settings{};
    mpegInAudioAuxinfo(&info, 0, DECODER_GET_SETTINGS, &settings, sizeof settings);
    EXPECT_EQ(mpegInAudioAuxinfo(&info, 0, DECODER_SET_SETTINGS, &settings, sizeof settings),
              dolby.dd_settings);
    EXPECT_EQ(host.take_messages(),
              dolby.ddp_loaded ? "Invalid DD decoder settings, DD+ decoder is loaded" : "");
    mpegInClose(&info);
    EXPECT_EQ(info.ddp_decoder_loaded, 0u);
}

INSTANTIATE_TEST_SUITE_P(Modules, Ac3Decoder,
                         ::testing::Values(DolbyCase{"DolbyDigitalPlus", false, 1, 1},
                                           DolbyCase{"DolbyDigitalAlone", true, 0, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace trovix::test
