// The SBR that AAC frames hide, as the container family's stream items describe it, on ADTS streams
// assembled element by element (FFmpeg's encoder makes no HE-AAC).
#include <gtest/gtest.h>
#include <trovix/container.h>

#include "tests/container/container_host.h"
#include "tests/parsers/aac_syntax.h"

namespace trovix::test {
namespace {

// The sampling index that the ADTS headers carry, for a core rate of 24000 Hz. SBR doubles it,
// which is where the 48000 in the cases comes from.
constexpr unsigned k24000 = 6;
TEST(AacSbrItems, TheItemDescribesWhatTheDecoderWillGive) {
    const SbrHeaderFields valid;
    SbrHeaderFields beyond_limits;
    beyond_limits.xover_band = 7;
    struct Case {
        const char* name;
        Bytes block;
        unsigned channel_configuration;
        uint32_t sample_rate;
        uint16_t channels;
    };
    // Each case lists the rate and channels expected of the item. A mono core with a valid header
    // is described with 2 channels; with the header beyond the limits the rate is still doubled
    // but the channel stays single. Without SBR the core's own values remain.
    const Case cases[] = {
        {"mono core", with_sbr(kSce, sbr_single_channel(&valid)), 1, 48000, 2},
        {"mono core, header beyond the limits", with_sbr(kSce, sbr_single_channel(&beyond_limits)), 1, 48000,
         1},
        {"channel pair", with_sbr(kCpe, sbr_channel_pair(&valid, true)), 2, 48000, 2},
        {"no SBR",
         [] {
             BitWriter w;
             silent_element(w, kCpe);
             return raw_block(w);
         }(),
         2, 24000, 2},
    };
    const ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes frame =
            adts_frame(c.block, {.sampling_index = k24000, .channel_configuration = c.channel_configuration});
        Bytes stream;
        // Each frame is complete in itself, so repeating one makes a longer stream.
        for (int i = 0; i < 40; ++i) stream.insert(stream.end(), frame.begin(), frame.end());
        const std::string path = folder.file("he.aac");
        // Every case writes to the same name, which works because the context of the previous
        // round is destroyed by then.
        write_file(path, stream);

        ContextPtr context = make_context();
        ASSERT_EQ(trovixFileOpen(context.get(), path.c_str(), nullptr), TVX_OK) << last_error;
        tvx_stream_info_t info{};
        ASSERT_EQ(trovixGetStreamInfo(context.get(), 0, 0, &info), TVX_OK) << last_error;
        // A fatal check, since the details are read through a cast right below.
        ASSERT_NE(info.format.details, nullptr);
        const auto* audio = static_cast<const audio_details*>(info.format.details);
        EXPECT_EQ(audio->sample_rate, c.sample_rate);
        EXPECT_EQ(audio->channels, c.channels);
    }
}

}  // namespace
}  // namespace trovix::test
