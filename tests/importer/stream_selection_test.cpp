// Which of a file's streams the instance reads: the host's selections, clamped to the file, and the audio
// selection of a file without MPEG audio, which moves to the audio that the file has.
#include <gtest/gtest.h>

#include "tests/importer/counting_host.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

// Probes with the selections that the host's record holds at the call, so a test sets them first.
// A second call with the same host goes on from what the first probe left there, which is what the
// tests of two files look at.
void probe(CountingHost& host, const std::string& path) {
    mpegInInfo& info = host.instance();
    info.file_name = path.c_str();
    ASSERT_EQ(mpegInGetInfo(&info), 0) << host.take_messages();
}

TEST(StreamSelection, AVideoSelectionBeyondTheFileIsTheFirstStream) {
    CountingHost host;
    host.instance().video_stream = 7;
    probe(host, fixture("transport_programs.ts"));
    EXPECT_EQ(host.instance().video_stream_count, 2u);
    // Selections count from 1, with 0 for none: 7 is beyond the two streams and falls back to 1.
    EXPECT_EQ(host.instance().video_stream, 1);
}

TEST(StreamSelection, VideoIsLeftOutWhenNoPicturesAreWanted) {
    CountingHost host;
    mpegInInfo& info = host.instance();
    probe(host, fixture("mpeg2_mp2.ts"));
    EXPECT_EQ(info.video_present, 1u);
    info.output_fourcc = 0;
    info.output_flags = MPEGIN_OUTPUT_AUDIO;
    probe(host, fixture("mpeg2_mp2.ts"));
    // The stream is still listed; what changes is that the instance does not read it.
    EXPECT_EQ(info.video_stream_count, 1u);
    EXPECT_EQ(info.video_present, 0u);
    EXPECT_EQ(info.audio_present, 1u);
}

TEST(StreamSelection, AudioOfAnotherKindTakesTheMpegAudioSelectionForOneFile) {
    CountingHost host;
    mpegInInfo& info = host.instance();
    probe(host, fixture("mpeg2_ac3.mpg"));
    EXPECT_EQ(info.ac3_stream_count, 1u);
    EXPECT_EQ(info.ac3_audio_stream, 1);
    // The MPEG audio selection was never set by this test, so it is the default 1 that moves to
    // AC-3 and leaves 0 behind. The second probe shows that it moves back and that the AC-3
    // selection is taken away again.
    EXPECT_EQ(info.audio_stream, 0);

    // The next file, which has MPEG audio, gets the host's selection back.
    probe(host, fixture("mpeg2_mp2.mpg"));
    EXPECT_EQ(info.audio_stream, 1);
    EXPECT_EQ(info.ac3_audio_stream, 0);
}

TEST(StreamSelection, AnAudioSelectionThatTheHostMadeStays) {
    CountingHost host;
    mpegInInfo& info = host.instance();
    // With MPEG audio deselected by the host there is nothing to move, so the AC-3 stream of the
    // file stays unselected and LPCM is read.
    info.audio_stream = 0;
    info.lpcm_audio_stream = 1;
    probe(host, fixture("mpeg2_ac3_lpcm.vob"));
    EXPECT_EQ(info.lpcm_audio_stream, 1);
    EXPECT_EQ(info.ac3_audio_stream, 0);
    info.lpcm_audio_stream = 3;
    probe(host, fixture("mpeg2_ac3_lpcm.vob"));
    EXPECT_EQ(info.lpcm_audio_stream, 0) << "a selection beyond the file's streams is none";
}

}  // namespace
}  // namespace trovix::test

namespace trovix::test {
namespace {

TEST(StreamSelection, DtsIsReadOnlyPassedThrough) {
    const std::string path = fixture("dts_only.mpg");
    CountingHost host;
    mpegInInfo& info = host.instance();
    EXPECT_EQ(mpegInOpen(&info, path.c_str()), 1);
    // Two messages in this order: the reason for leaving out the DTS, then the failure of the
    // open, which follows because the file has nothing else to decode.
    EXPECT_EQ(
        joined(host.errors),
        "DTS audio only allowed in passthrough mode\nUnable to decode any audio or video data in input file");
    EXPECT_EQ(info.dts_stream_count, 1u);
    EXPECT_EQ(info.dts_audio_stream, 1) << "the MPEG audio selection moved to the DTS stream";

    // Emptied so that the text shown for the second open is not that of the first.
    host.errors.clear();
    info.audio_passthrough = 1;
    EXPECT_EQ(mpegInOpen(&info, path.c_str()), 0) << joined(host.errors);
    EXPECT_TRUE(info.audio_present);
    EXPECT_EQ(info.audio_type, uint32_t{AUDIO_DTS});
}

}  // namespace
}  // namespace trovix::test
