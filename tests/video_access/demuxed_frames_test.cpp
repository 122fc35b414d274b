// The frames of MP4/MOV, AVI and Matroska files through the importer, against FFmpeg's pictures: read in
// order, sought by number and by time in shuffled order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/importer/host_files.h"
#include "tests/support/media.h"
#include "tests/video_access/importer_host.h"

namespace trovix::test {
namespace {

/// Opens with the host's frame; false with the reason in the errors.
bool open_with_frame(ImporterHost& host, HostFrame& frame, const std::string& path) {
    // The request for a host frame is made before the open, and the frame is attached after it,
    // once the record describes the opened file. After a failed open nothing is attached, so a
    // caller must check the result before it asks the frame for a picture.
    host.info().use_external_frame = 1;
    if (!host.open(path)) return false;
    frame.attach(host.info());
    return true;
}

// Seeks to frame 0 and steps on until a call answers nonzero. That last result is not handed back,
// and a refused seek gives an empty list, so callers compare the number of pictures with what they
// expect.
std::vector<Picture> read_all(ImporterHost& host, const HostFrame& frame) {
    std::vector<Picture> pictures;
    for (uint32_t result = mpegInSeekFrame(&host.info(), 0); result == 0;
         result = mpegInGetNextFrame(&host.info())) {
        pictures.push_back(frame.picture());
    }
    return pictures;
}

// Delivers the frames in the given order and returns the numbers of those that failed or differ.
// After a failed delivery the picture is not compared, so one left in the frame by an earlier call
// cannot count as a match. Each number must be a valid index into `expected`.
template <class Deliver>
std::vector<int> wrong_frames(const std::vector<Picture>& expected, const std::vector<int>& order,
                              const HostFrame& frame, Deliver deliver) {
    std::vector<int> wrong;
    for (const int number : order) {
        if (deliver(number) != 0 || frame.picture() != expected[size_t(number)]) wrong.push_back(number);
    }
    return wrong;
}

// One fixture of the suite and how closely its pictures must match. A case that leaves out the
// pixel format is compared with yuv420p pictures.
struct Case {
    const char* fixture;
    /// Of 8-bit 4:2:0 video the pictures are FFmpeg's bit for bit; of other video they are converted and
    /// may differ by rounding.
    int tolerance;
    const char* pixel_format = "yuv420p";  ///< Of FFmpeg's pictures.
};

// Pictures of different sizes answer 256, one more than two bytes can differ by, so no tolerance
// up to 255 lets them pass.
int largest_difference(const Picture& a, const Picture& b) {
    if (a.size() != b.size()) return 256;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(int{a[i]} - int{b[i]}));
    return largest;
}

class DemuxedFrames : public testing::TestWithParam<Case> {};

// Three passes over one instance: in order against FFmpeg, then by number and by time against the
// pictures of the first pass. The later passes thus need no tolerance, even where the first one
// allows rounding.
TEST_P(DemuxedFrames, AreFfmpegsInOrderAndWhenSought) {
    const std::string path = fixture(GetParam().fixture);
    ImporterHost host;
    HostFrame frame;
    ASSERT_TRUE(open_with_frame(host, frame, path)) << testing::PrintToString(host.take_errors());
    const std::vector<Picture> reference =
        ffmpeg_i420_pictures(path, host.info().width, host.info().height, GetParam().pixel_format);
    ASSERT_EQ(host.info().frame_count, reference.size());

    const std::vector<Picture> pictures = read_all(host, frame);
    // The loop below indexes both lists with one number, so unequal lengths must end the test
    // here.
    ASSERT_EQ(pictures.size(), reference.size()) << testing::PrintToString(host.take_errors());
    std::vector<int> wrong;
    for (size_t number = 0; number < pictures.size(); ++number) {
        if (largest_difference(pictures[number], reference[number]) > GetParam().tolerance)
            wrong.push_back(int(number));
    }
    // Comparing lists of numbers names every wrong frame in one failure, without printing any
    // picture.
    EXPECT_EQ(wrong, std::vector<int>{});
    // What a seek delivers is what reading in order delivers, bit for bit.
    const std::vector<Picture>& expected = pictures;

    std::vector<int> order(expected.size());
    for (size_t number = 0; number < order.size(); ++number) order[number] = int(number);
    // A fixed seed repeats the order from run to run, so a failure that depends on the order can
    // be reproduced.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    EXPECT_EQ(wrong_frames(expected, order, frame,
                           [&](int number) { return mpegInSeekFrame(&host.info(), uint32_t(number)); }),
              std::vector<int>{})
        << testing::PrintToString(host.take_errors());

    // The length of one delivered frame in ticks of 27 MHz: 1,080,000 at 25 frames a second. It
    // stays a double because other rates need not give whole ticks.
    const double frame_ticks = 27'000'000.0 / host.info().delivered_frame_rate;
    const int64_t start = host.info().video_start_time;
    std::shuffle(order.begin(), order.end(), std::mt19937(8));
    EXPECT_EQ(wrong_frames(expected, order, frame,
                           [&](int number) {
                               // The time lies four tenths into the frame, so rounding cannot move
                               // it into a neighbour. At 25 frames a second, frame 3 is asked for
                               // 3,672,000 ticks after the start, between its own beginning at
                               // 3,240,000 and that of frame 4 at 4,320,000.
                               const auto time = start + static_cast<int64_t>((number + 0.4) * frame_ticks);
                               return mpegInSeekVideoTime(&host.info(), time);
                           }),
              std::vector<int>{})
        << testing::PrintToString(host.take_errors());
}

INSTANTIATE_TEST_SUITE_P(
    Containers, DemuxedFrames,
    testing::Values(Case{"cf_mpeg4_aac.mp4", 0}, Case{"cf_mpeg4_aac_faststart.mp4", 0},
                    Case{"cf_mpeg4_mp3.avi", 0}, Case{"cf_mpeg4_ac3.mkv", 0}, Case{"prores_pcm.mov", 2},
                    Case{"cf_mpeg4_cut.mov", 0}, Case{"cf_mpeg4_aac_no_edits.mp4", 0},
                    Case{"cf_mpeg4_mp3.mp4", 0}, Case{"cf_late_video.mp4", 0}, Case{"cf_late_video.mkv", 0},
                    Case{"avc_aac.mp4", 0}, Case{"avc_aac_faststart.mp4", 0}, Case{"avc_aac_no_edits.mp4", 0},
                    Case{"avc_cut.mov", 0}, Case{"avc_aac.mkv", 0}, Case{"hevc_ac3.mkv", 0},
                    Case{"mjpeg_pcm.avi", 0, "yuvj420p"}, Case{"cf_h263_pcm.mov", 0},
                    Case{"cf_h263p_pcm.mov", 0}, Case{"cf_mpeg2_aac.mp4", 0}, Case{"cf_hevc_aac.mp4", 0},
                    Case{"cf_dv_pcm.mov", 0}, Case{"cf_j2k_pcm.mov", 0},
                    // Main headers longer than 255 bytes.
                    Case{"va_j2k_long_header.mov", 0}),
    [](const testing::TestParamInfo<Case>& param) {
        // GoogleTest takes only letters, digits and underscores in these names and wants each to
        // be unique. The extension stays in, so avc_aac.mp4 and avc_aac.mkv become avc_aac_mp4 and
        // avc_aac_mkv and do not collide.
        std::string name = param.param.fixture;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
            '_');
        return name;
    });

// H.263 pictures say their type and their pixels' aspect: 12:11 for a standard source format, the PAR of
// the OPPTYPE for a custom one.
TEST(DemuxedH263, PicturesTellTheirTypeAndAspect) {
    // The standard format is told by its code alone, with both sar fields zero; the custom one has
    // its 5:4 in those fields beside the code.
    struct Expected {
        const char* fixture;
        uint8_t aspect_ratio_idc;
        uint16_t sar_width;
        uint16_t sar_height;
    };
    for (const Expected& expected :
         {Expected{"cf_h263_pcm.mov", 2, 0, 0}, Expected{"cf_h263p_pcm.mov", 15, 5, 4}}) {
        SCOPED_TRACE(expected.fixture);
        const std::string path = fixture(expected.fixture);
        ImporterHost host;
        HostFrame frame;
        ASSERT_TRUE(open_with_frame(host, frame, path)) << testing::PrintToString(host.take_errors());
        const mpegInInfo& info = host.info();
        EXPECT_EQ(info.sar_present, 1u);
        EXPECT_EQ(info.aspect_ratio_idc, expected.aspect_ratio_idc);
        EXPECT_EQ(std::pair(info.sar_width, info.sar_height),
                  std::pair(expected.sar_width, expected.sar_height));
        std::string types;
        for (uint32_t result = mpegInSeekFrame(&host.info(), 0); result == 0;
             result = mpegInGetNextFrame(&host.info())) {
            // Types 1, 2 and 3 pick I, P and B. Type 0 gives a question mark, which the filtered
            // ffprobe text cannot contain, so an untold type fails the comparison. The limit of 3
            // keeps the index inside the string.
            types += "?IPB"[std::min<uint32_t>(info.picture_type, 3)];
        }
        // ffprobe prints a line for each frame; tr drops the line ends and separators, which
        // leaves one letter a frame, as in the string built above.
        const Bytes probed = output_of(
            "ffprobe -v fatal -select_streams v -show_entries frame=pict_type "
            "-of csv=p=0 '" +
            path + "' | tr -cd IPB");
        EXPECT_EQ(types, std::string(probed.begin(), probed.end()));
    }
}

/// An instance with the host's frame on a fixture, and FFmpeg's pictures of it.
class OpenFile {
public:
    // The host's file functions must be in place before the open, which already reads through
    // them. A constructor cannot use ASSERT macros, so the outcome is left in `opened` for the
    // test to check.
    explicit OpenFile(const std::string& path, HostFiles* files = nullptr) {
        if (files) files->install(host.info(), static_cast<int64_t>(read_file(path).size()));
        opened = open_with_frame(host, frame, path);
    }
    // Returns the frame's picture even when the seek fails; `last` tells whether it belongs to
    // this request.
    const Picture& at(uint32_t number) {
        last = mpegInSeekFrame(&host.info(), number);
        return frame.picture();
    }

    ImporterHost host;
    HostFrame frame;
    bool opened = false;
    uint32_t last = 0;
};

TEST(DemuxedAccess, HostIoSleepAndWake) {
    const std::string path = fixture("cf_mpeg4_aac.mp4");
    // Declared before the instance that uses it, so it is destroyed after it.
    HostFiles files;
    OpenFile file(path, &files);
    ASSERT_TRUE(file.opened) << testing::PrintToString(file.host.take_errors());
    mpegInInfo& info = file.host.info();
    const std::vector<Picture> expected = ffmpeg_i420_pictures(path, info.width, info.height);
    // Shows that the open went through the host's functions and not past them.
    EXPECT_GT(files.reads, 0);
    for (const std::string& name : files.names) EXPECT_EQ(name, path);
    EXPECT_EQ(file.at(20), expected[20]);
    // Without an open file here, the count of zero after going to sleep would prove nothing.
    ASSERT_GT(files.open_files(), 0u);

    mpegInSleepFiles(&info);
    EXPECT_EQ(files.open_files(), 0u) << "asleep, the instance holds no file";
    EXPECT_EQ(mpegInGetNextFrame(&info), 1u);
    EXPECT_TRUE(file.host.has_error("Sleep mode is active"));
    ASSERT_EQ(mpegInWakeFiles(&info), 0) << testing::PrintToString(file.host.take_errors());
    // The refused step must not have moved the position: the next one delivers frame 21.
    EXPECT_EQ(info.current_frame, 20);
    ASSERT_EQ(mpegInGetNextFrame(&info), 0u);
    EXPECT_EQ(file.frame.picture(), expected[21]);
    EXPECT_EQ(file.at(5), expected[5]);
    // Sound must come back after waking too, not just pictures.
    std::vector<uint8_t> samples(4096 * info.bytes_per_sample_frame);
    EXPECT_EQ(mpegInSeekSample64(&info, samples.data(), 1000, 4096), 4096);
}

// The demuxers know where every frame is: an open in index mode builds no index of its own.
TEST(DemuxedAccess, IndexModeIsTheDemuxersIndex) {
    for (const char* name : {"cf_mpeg4_aac.mp4", "cf_mpeg4_ac3.mkv", "cf_mpeg4_mp3.avi"}) {
        const std::string path = fixture(name);
        ImporterHost host(FOURCC_I420, false);
        HostFrame frame;
        ASSERT_TRUE(open_with_frame(host, frame, path)) << testing::PrintToString(host.take_errors());
        const std::vector<Picture> expected =
            ffmpeg_i420_pictures(path, host.info().width, host.info().height);
        ASSERT_EQ(host.info().frame_count, expected.size()) << name;
        // The first request after the open goes straight to frame 40, with nothing read before it
        // to lead there.
        ASSERT_EQ(mpegInSeekFrame(&host.info(), 40), 0u) << name;
        EXPECT_EQ(frame.picture(), expected[40]) << name;
    }
}

// Opened again, a file keeps what the first open found, and gives the same frames and samples.
TEST(DemuxedAccess, AReopenedFileGivesTheSameFramesAndSamples) {
    for (const char* name : {"cf_mpeg4_aac.mp4", "cf_mpeg4_ac3.mkv"}) {
        const std::string path = fixture(name);
        OpenFile file(path);
        ASSERT_TRUE(file.opened) << name;
        mpegInInfo& info = file.host.info();
        const std::vector<Picture> expected = ffmpeg_i420_pictures(path, info.width, info.height);
        // Room for 3000 sample frames, each holding one sample of every channel.
        std::vector<uint8_t> first(size_t{3000} * info.bytes_per_sample_frame);
        ASSERT_EQ(mpegInSeekSample64(&info, first.data(), 5000, 3000), 3000) << name;
        mpegInClose(&info);
        ASSERT_EQ(mpegInOpen(&info, path.c_str()), 0)
            << name << testing::PrintToString(file.host.take_errors());
        // The reopened record gets the frame attached anew, in the same order as at the first
        // open.
        file.frame.attach(info);
        EXPECT_EQ(info.frame_count, expected.size()) << name;
        EXPECT_EQ(file.at(30), expected[30]) << name;
        std::vector<uint8_t> again(first.size());
        ASSERT_EQ(mpegInSeekSample64(&info, again.data(), 5000, 3000), 3000) << name;
        // Compared as a bool, so a failure does not print the sample bytes.
        EXPECT_TRUE(again == first) << name;
    }
}

TEST(DemuxedAccess, TwoInstancesShareOneFile) {
    const std::string path = fixture("cf_mpeg4_aac_faststart.mp4");
    OpenFile first(path);
    OpenFile second(path);
    ASSERT_TRUE(first.opened && second.opened);
    const std::vector<Picture> expected =
        ffmpeg_i420_pictures(path, first.host.info().width, first.host.info().height);
    std::mt19937 random(3);
    std::vector<int> wrong;
    for (int step = 0; step < 40; ++step) {
        const auto number = std::uniform_int_distribution<uint32_t>(0, uint32_t(expected.size() - 1))(random);
        // The instances take turns, the second on even steps and the first on odd ones, so a
        // position shared between them would deliver wrong pictures.
        OpenFile& file = step % 2 ? first : second;
        // `at` has to run first, since it sets the `last` that is read after it.
        if (file.at(number) != expected[number] || file.last != 0) wrong.push_back(int(number));
    }
    EXPECT_EQ(wrong, std::vector<int>{});
}

// With the index first, a cut file keeps the frames before the cut; with the index last, nothing is left.
TEST(DemuxedAccess, ACutFileGivesTheFramesThatAreThereOrAClearError) {
    ScratchFolder folder;
    const Bytes whole = read_file(fixture("cf_mpeg4_aac_faststart.mp4"));
    const std::string cut = folder.file("cut.mp4");
    // Multiplying before dividing keeps the integer arithmetic close to six tenths: 1,005 bytes
    // give 603.
    write_file(cut, std::span(whole).first(whole.size() * 6 / 10));
    OpenFile file(cut);
    ASSERT_TRUE(file.opened) << testing::PrintToString(file.host.take_errors());
    const std::vector<Picture> expected =
        ffmpeg_i420_pictures(cut, file.host.info().width, file.host.info().height);
    ASSERT_GT(expected.size(), 10u);
    // In order, the frames before the cut are FFmpeg's; beyond it a frame fails or stands in black.
    const std::vector<Picture> pictures = read_all(file.host, file.frame);
    ASSERT_GE(pictures.size(), expected.size() - 1);
    // FFmpeg's last picture is left out, matching the one picture fewer allowed above: of 30
    // pictures, 0 to 28 are compared.
    for (size_t number = 0; number + 1 < expected.size(); ++number)
        EXPECT_EQ(pictures[number], expected[number]);
    EXPECT_EQ(file.at(3), expected[3]);
    for (uint32_t number = uint32_t(expected.size()); number < file.host.info().frame_count; ++number) {
        // The seek comes first in the condition, so the result and the substitute mark read after
        // it belong to this frame.
        EXPECT_TRUE(file.at(number) == expected.back() || file.last != 0 ||
                    file.host.info().picture_substituted != 0)
            << number;
    }

    const Bytes index_last = read_file(fixture("cf_mpeg4_aac.mp4"));
    const std::string headless = folder.file("headless.mp4");
    write_file(headless, std::span(index_last).first(index_last.size() * 6 / 10));
    OpenFile refused(headless);
    EXPECT_FALSE(refused.opened);
    EXPECT_TRUE(refused.host.has_error("The file's headers are missing or damaged"));
}

// Video without a header that says what it is: the file opens with its audio, and the host is told why its
// video is gone.
TEST(DemuxedAccess, VideoWithoutItsHeadersIsDroppedWithTheReason) {
    ImporterHost host;
    // Adds sound to the outputs already chosen, so video is still asked for and its absence comes
    // from the file.
    host.info().output_flags |= MPEGIN_OUTPUT_AUDIO;
    ASSERT_TRUE(host.open(fixture("cf_mpeg2_no_sequence.mp4"))) << testing::PrintToString(host.take_errors());
    EXPECT_EQ(host.info().video_present, 0u);
    EXPECT_EQ(host.info().audio_present, 1u);
    EXPECT_TRUE(host.has_error("No sequence header found, unknown file type"))
        << testing::PrintToString(host.take_errors());
}

// Video whose headers state no bit rate has the container's, in bit/s and in units of 400 bit/s.
TEST(DemuxedAccess, VideoWithoutARateInItsHeadersHasTheContainers) {
    for (const char* name : {"avc_aac.mp4", "cf_h263_pcm.mov"}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        ImporterHost host;
        ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.take_errors());
        const Bytes probed = output_of(
            "ffprobe -v fatal -select_streams v -show_entries stream=bit_rate -of csv=p=0 '" + path + "'");
        // The conversion stops at the line end that ffprobe prints, and throws when the text does
        // not start with a number, which fails the test.
        const uint32_t rate = std::stoul(std::string(probed.begin(), probed.end()));
        ASSERT_GT(rate, 0u);
        EXPECT_EQ(host.info().video_bit_rate, double(rate));
        // Whole units only, with the remainder dropped: 1,000,300 bit/s gives 2500.
        EXPECT_EQ(host.info().bit_rate_value, rate / 400);
    }
}

// Bytes overwritten in the middle of the samples: what can be decoded is, and every request answers.
TEST(DemuxedAccess, DamagedSamplesAreReadOverAndSoughtPast) {
    ScratchFolder folder;
    for (const char* name : {"cf_mpeg4_aac_faststart.mp4", "cf_mpeg4_ac3.mkv", "cf_mpeg4_mp3.avi"}) {
        Bytes bytes = read_file(fixture(name));
        std::mt19937 random(11);
        // Overwrites 4096 bytes from the middle on, in place. The length is unchanged, so whatever
        // the container says about positions still holds.
        for (size_t at = bytes.size() / 2; at < bytes.size() / 2 + 4096; ++at) bytes[at] = uint8_t(random());
        const std::string damaged = folder.file(std::string("damaged_") + name);
        write_file(damaged, bytes);
        OpenFile file(damaged);
        ASSERT_TRUE(file.opened) << name << testing::PrintToString(file.host.take_errors());
        mpegInInfo& info = file.host.info();
        // The reference comes from the undamaged fixture.
        const std::vector<Picture> expected = ffmpeg_i420_pictures(fixture(name), info.width, info.height);
        // The first frames lie before the damage.
        EXPECT_EQ(file.at(2), expected[2]) << name;
        uint32_t delivered = 0;
        // Only 2, the answer past the last frame, ends the reading; a failed step is counted and
        // passed over. The limit of twice the frame count ends the loop should a step keep failing
        // without moving on.
        for (uint32_t result = mpegInSeekFrame(&info, 0); result != 2 && delivered < 2 * info.frame_count;
             result = mpegInGetNextFrame(&info)) {
            ++delivered;
        }
        EXPECT_GE(delivered, info.frame_count / 2) << name;
        // Backwards through every frame, from the last to 0. The results are ignored, as a damaged
        // frame may fail; each call just has to return. The decrement inside the condition lets an
        // unsigned counter reach 0 without wrapping in the body.
        for (uint32_t number = info.frame_count; number-- > 0;) file.at(number);
        std::vector<uint8_t> samples(size_t{2048} * info.bytes_per_sample_frame);
        for (int64_t sample = 0; sample < info.total_samples; sample += 7000) {
            const int32_t got = mpegInSeekSample64(&info, samples.data(), sample, 2048);
            // Either a failure or at least one sample: zero is not an accepted answer. Fewer than
            // 2048 is fine, as near the end of the sound.
            EXPECT_TRUE(got == -1 || got > 0) << name << " " << sample;
        }
    }
}

}  // namespace
}  // namespace trovix::test
