// The open's probe for SBR that AAC frames carry without their headers saying so, on ADTS streams assembled
// element by element (FFmpeg's encoder makes no HE-AAC), through the exported functions and the AAC decoder
// module.
#include <gtest/gtest.h>
#include <trovix/mpegin.h>

#include <vector>

#include "tests/audio_access/audio_host.h"
#include "tests/parsers/aac_syntax.h"

namespace trovix::test {
namespace {

constexpr unsigned k24000 = 6;
constexpr int kFrames = 40;
struct SbrCase {
    const char* name;
    Bytes block;
    unsigned channel_configuration;
    uint32_t sample_rate;
    uint32_t channels;
    int32_t samples_per_frame;
};

TEST(SbrProbe, TheOpenDescribesWhatTheDecoderWillGive) {
    const SbrHeaderFields valid;
    SbrHeaderFields beyond_limits;
    beyond_limits.xover_band = 7;  // Past the end of the master table: no usable band tables.
    const SbrCase cases[] = {
        // A one-channel core with a usable header is delivered as two channels at twice the rate.
        {"mono core", with_sbr(kSce, sbr_single_channel(&valid)), 1, 48000, 2, 2048},
        {"mono core, header beyond the limits", with_sbr(kSce, sbr_single_channel(&beyond_limits)), 1, 48000,
         1, 2048},
        {"channel pair", with_sbr(kCpe, sbr_channel_pair(&valid, true)), 2, 48000, 2, 2048},
        // SBR data belongs to the channel element just before the fill element, never to an LFE.
        {"after an LFE element",
         [&] {
             BitWriter w;
             silent_element(w, kSce);
             silent_element(w, kLfe);
             fill_element(w, SPL_AAC::EXT_SBR_DATA, sbr_single_channel(&valid));
             return raw_block(w);
         }(),
         1, 24000, 1, 1024},
    };
    const ScratchFolder folder;
    for (const SbrCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes frame =
            adts_frame(c.block, {.sampling_index = k24000, .channel_configuration = c.channel_configuration});
        Bytes stream;
        for (int i = 0; i < kFrames; ++i) stream.insert(stream.end(), frame.begin(), frame.end());
        const std::string path = folder.file("he.aac");
        write_file(path, stream);

        AudioHost host;
        ASSERT_TRUE(host.open(path, false)) << testing::PrintToString(host.errors);
        mpegInInfo& info = host.info();
        ASSERT_TRUE(info.audio_present) << host.last_error();
        EXPECT_EQ(info.sample_rate, c.sample_rate);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.bytes_per_sample_frame, 2 * c.channels);
        EXPECT_EQ(info.samples_per_frame, c.samples_per_frame);
        // The decoder gives as many samples as the open announced.
        std::vector<int16_t> samples(static_cast<size_t>(info.total_samples) * info.channels);
        const auto count = static_cast<int32_t>(info.total_samples);
        EXPECT_EQ(mpegInGetNextSample(&info, reinterpret_cast<uint8_t*>(samples.data()), count), count)
            << host.last_error();
        EXPECT_NEAR(static_cast<double>(info.total_samples), double{kFrames} * c.samples_per_frame,
                    c.samples_per_frame);
    }
}

}  // namespace
}  // namespace trovix::test
