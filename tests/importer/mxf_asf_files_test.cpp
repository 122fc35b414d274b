// MXF and ASF files through the importer family: read through the host's callbacks, put to sleep and woken,
// cut short, and with a stream that cannot be read beside one that can.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/importer/counting_host.h"
#include "tests/importer/host_files.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

/// The first `count` sample frames of 16-bit stereo audio that FFmpeg decodes.
Bytes reference_samples(const std::string& path, size_t count) {
    // FFmpeg serves as the independent decoder here. The first audio stream is written as raw
    // little-endian 16-bit samples, which can be compared byte for byte with what the importer
    // delivers.
    Bytes samples = ffmpeg_output(path, "-map 0:a:0 -f s16le");
    // One stereo sample frame takes 4 bytes, two channels of 2 bytes, so 4000 frames are 16000
    // bytes. The minimum keeps a shorter decode from being padded with zeros; it then differs in
    // length and fails the comparison.
    samples.resize(std::min(samples.size(), count * 4));
    return samples;
}

/// Frames come into the host's frame, in I420.
struct HostFrame {
    // Backs the three plane pointers in `frame`, so it must not be resized between an attach and
    // the last seek that writes through them.
    std::vector<uint8_t> memory;
    frame_desc frame{};

    // Needs the picture size that the open puts into `info`, so call it after a successful open.
    // `info` keeps a pointer to the `frame` member, so this object must stay in place while frames
    // are fetched.
    void attach(mpegInInfo& info) {
        // I420 holds a full-size luma plane and two chroma planes of a quarter each. For 320x240
        // that is 76800 + 19200 + 19200 = 115200 bytes, with chroma at offsets 76800 and 96000.
        // The division is exact only for even sizes.
        memory.assign(size_t{info.width} * info.height * 3 / 2, 0);
        frame = frame_desc{.width = info.width, .height = info.height, .fourcc = FOURCC_I420};
        frame.planes[0] = memory.data();
        frame.planes[1] = memory.data() + size_t{info.width} * info.height;
        frame.planes[2] = frame.planes[1] + size_t{info.width} * info.height / 4;
        frame.strides[0] = static_cast<int32_t>(info.width);
        frame.strides[1] = frame.strides[2] = static_cast<int32_t>(info.width / 2);
        info.external_frame_desc = &frame;
    }
};

// The tests call this before the open. It only announces an external frame; the frame itself
// follows with HostFrame::attach once the size is known.
void prepare(mpegInInfo& info) {
    info.output_fourcc = FOURCC_I420;
    info.use_external_frame = 1;
    info.keep_audio_start = 1;
    mpegInSetComponentPath(&info, 0, 0, TROVIX_BIN_DIR "/");
}

class MxfAsfFiles : public testing::TestWithParam<const char*> {};

TEST_P(MxfAsfFiles, AreReadThroughTheHostsCallbacksAlone) {
    const std::string path = fixture(GetParam());
    CountingHost host;
    HostFiles files;
    mpegInInfo& info = host.instance();
    prepare(info);
    // The callbacks have to be in place before the open so that its reads are counted too.
    files.install(info, static_cast<int64_t>(read_file(path).size()));
    ASSERT_EQ(mpegInOpen(&info, path.c_str()), 0) << host.take_messages();
    EXPECT_EQ(info.frame_count, 50u);
    HostFrame frame;
    frame.attach(info);
    ASSERT_EQ(mpegInSeekFrame(&info, 37), 0u) << host.take_messages();
    Bytes samples(4 * 4000);
    ASSERT_EQ(mpegInSeekSample64(&info, samples.data(), 0, 4000), 4000) << host.take_messages();
    // Compares lengths as well as bytes, so a short reference fails too.
    EXPECT_EQ(samples, reference_samples(path, 4000));
    EXPECT_GT(files.reads, 0);
    for (const std::string& name : files.names) EXPECT_EQ(name, path);
    mpegInClose(&info);
    // Checked after the close, as the importer may hold files open until then.
    EXPECT_EQ(files.open_files(), 0u);
    EXPECT_EQ(files.closes, files.opens);
}

TEST_P(MxfAsfFiles, SleepRefusesWorkAndWakeResumesWhereItWas) {
    const std::string path = fixture(GetParam());
    CountingHost host;
    mpegInInfo& info = host.instance();
    prepare(info);
    ASSERT_EQ(mpegInOpen(&info, path.c_str()), 0) << host.take_messages();
    HostFrame frame;
    frame.attach(info);
    ASSERT_EQ(mpegInSeekFrame(&info, 20), 0u) << host.take_messages();
    // A copy is needed because later seeks write into the same frame memory.
    const std::vector<uint8_t> twenty = frame.memory;
    const Bytes expected = reference_samples(path, 6000);
    Bytes samples(4 * 6000);
    // Fetches only the first half of the 6000 sample frames; the second half has to come after the
    // wake.
    ASSERT_EQ(mpegInSeekSample64(&info, samples.data(), 0, 3000), 3000);

    mpegInSleepFiles(&info);
    // Leaves only the refusal in the list, so the exact match below holds.
    host.errors.clear();
    EXPECT_NE(mpegInSeekFrame(&info, 21), 0u);
    EXPECT_EQ(joined(host.errors), "Sleep mode is active");
    ASSERT_EQ(mpegInWakeFiles(&info), 0) << host.take_messages();
    // This call takes no position, so it relies on the one kept across the sleep. The data lands
    // at byte 12000, right behind the first half.
    ASSERT_EQ(mpegInGetNextSample(&info, samples.data() + 4 * 3000, 3000), 3000) << host.take_messages();
    EXPECT_EQ(samples, expected) << "the audio goes on from where it stood";
    // Overwrites the frame memory first; otherwise picture 20 left from before the sleep could
    // satisfy the comparison.
    ASSERT_EQ(mpegInSeekFrame(&info, 2), 0u) << host.take_messages();
    ASSERT_EQ(mpegInSeekFrame(&info, 20), 0u) << host.take_messages();
    EXPECT_EQ(frame.memory, twenty);
}

INSTANTIATE_TEST_SUITE_P(Files, MxfAsfFiles, testing::Values("mpeg2_pcm.mxf", "mpeg4_pcm.asf"),
                         [](const auto& param) {
                             // Test names may hold only letters, digits and underscores, so
                             // "mpeg2_pcm.mxf" becomes "mpeg2_pcm_mxf".
                             std::string name = param.param;
                             for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// A plain test that loops over both files itself. The parameterized ones run under the prefixed
// suite name Files/MxfAsfFiles.
TEST(MxfAsfFiles, ACutFileGivesTheFramesThatAreThereOrAClearError) {
    ScratchFolder folder;
    for (const char* name : {"mpeg2_pcm.mxf", "mpeg4_pcm.asf"}) {
        SCOPED_TRACE(name);
        const Bytes whole = read_file(fixture(name));
        const std::string cut = folder.file(std::string("cut_") + name);
        write_file(cut, std::span(whole).first(whole.size() * 6 / 10));
        CountingHost host;
        mpegInInfo& info = host.instance();
        prepare(info);
        // Refusing the cut file is accepted if an error was reported; the rest of the loop body is
        // then skipped for this file.
        if (mpegInOpen(&info, cut.c_str()) != 0) {
            EXPECT_FALSE(host.errors.empty()) << "a refusal says why";
            continue;
        }
        HostFrame frame;
        frame.attach(info);
        EXPECT_GT(info.frame_count, 10u);
        EXPECT_LT(info.frame_count, 50u);
        // Samples every seventh frame; with 30 frames these are 0, 7, 14, 21 and 28.
        for (uint32_t f = 0; f < info.frame_count; f += 7) EXPECT_EQ(mpegInSeekFrame(&info, f), 0u) << f;
        const auto total = static_cast<int32_t>(info.total_samples);
        Bytes samples(4 * static_cast<size_t>(total));
        EXPECT_EQ(mpegInSeekSample64(&info, samples.data(), 0, total), total) << host.take_messages();
        const Bytes expected = ffmpeg_output(cut, "-map 0:a:0 -f s16le");
        // Only the common length is compared, so the importer and FFmpeg may disagree on how much
        // of the cut end is usable.
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + std::min(expected.size(), samples.size()),
                               samples.begin()));

        // Of a file cut in its first packets, only what is whole is delivered; the rest is refused with a
        // reason.
        const std::string tiny = folder.file(std::string("tiny_") + name);
        // Taking the first 3000 bytes requires the fixture to be at least that long.
        write_file(tiny, std::span(whole).first(3000));
        host.errors.clear();
        if (mpegInOpen(&info, tiny.c_str()) != 0) {
            EXPECT_FALSE(host.errors.empty());
            continue;
        }
        // The second open fills `info` anew, so the planes are laid out again from its size.
        frame.attach(info);
        for (uint32_t f = 0; f < info.frame_count; ++f) {
            // Cleared for each frame, so that a message from an earlier refusal cannot stand in
            // for a missing one.
            host.errors.clear();
            if (mpegInSeekFrame(&info, f) != 0) {
                EXPECT_FALSE(host.errors.empty()) << f;
            }
        }
    }
}

struct UnreadVideo {
    // File name handed to the fixture() helper, and the source of the test's name.
    const char* fixture;
    const char* message;  ///< Among the errors and warnings of the open.
};

class UnreadVideoCodecs : public testing::TestWithParam<UnreadVideo> {};

// Video that the importer does not read is told, and the audio beside it is read as FFmpeg decodes it. The
// Windows Media video codecs before VC-1 (the MPEG-4 Part 2 variants and WMV 7 and 8) are no MPEG-4 Part 2;
// MOV files carry no VC-3, AVI files no DV and transport streams no VC-1 for the importer.
TEST_P(UnreadVideoCodecs, AreToldAndTheAudioBesideThemIsRead) {
    const std::string path = fixture(GetParam().fixture);
    CountingHost host;
    mpegInInfo& info = host.instance();
    prepare(info);
    ASSERT_EQ(mpegInOpen(&info, path.c_str()), 0) << host.take_messages();
    EXPECT_EQ(info.video_present, 0u);
    // Both lists are searched as one text, so the test does not fix whether the message is an
    // error or a warning.
    const std::string messages = joined(host.errors) + joined(host.warnings);
    EXPECT_NE(messages.find(GetParam().message), std::string::npos) << messages;
    ASSERT_EQ(info.audio_present, 1u);
    Bytes samples(4 * 2000);
    ASSERT_EQ(mpegInSeekSample64(&info, samples.data(), 0, 2000), 2000) << host.take_messages();
    EXPECT_EQ(samples, reference_samples(path, 2000));
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadVideoCodecs,
    testing::Values(
        UnreadVideo{"mjpeg_pcm.asf", "This kind of video in ASF files cannot be read"},
        UnreadVideo{"msmpeg4_pcm.asf", "Unsupported codec msmpeg4v3 in stream 0"},
        UnreadVideo{"msmpeg4v2_pcm.asf", "Unsupported codec msmpeg4v2 in stream 0"},
        UnreadVideo{"wmv1_pcm.asf", "Unsupported codec wmv1 in stream 0"},
        UnreadVideo{"wmv2_wma2.wmv", "Unsupported codec wmv2 in stream 0"},
        UnreadVideo{"vc3_pcm.mov",
                    "Stream 0 of this file (video of stream type 30) is not read from this kind of file"},
        UnreadVideo{"dv_pcm.avi",
                    "Stream 0 of this file (video of stream type 20) is not read from this kind of file"},
        UnreadVideo{"vc1_mp2.ts",
                    "Stream 0 of this file (video of stream type 15) is not read from this kind of file"}),
    [](const auto& param) {
        std::string name = param.param.fixture;
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

}  // namespace
}  // namespace trovix::test
