// Every frame of MPEG-1 and MPEG-2 video, read in order and sought in any order, against FFmpeg's pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <utility>

#include "tests/support/media.h"
#include "tests/video_access/importer_host.h"
#include "video/video_state.h"

namespace trovix::test {
namespace {

/// The frames whose pictures differ, as "frame" or "frame failed" texts, for a readable failure. `taken`
/// gives the picture that was delivered.
template <class Deliver, class Taken>
std::vector<std::string> wrong_frames(const std::vector<Picture>& expected, std::vector<int> order,
                                      Deliver deliver, Taken taken) {
    std::vector<std::string> wrong;
    for (const int frame : order) {
        if (deliver(frame) != 0) {
            wrong.push_back(std::to_string(frame) + " failed");
            continue;
        }
        if (taken() != expected[size_t(frame)]) wrong.push_back(std::to_string(frame));
    }
    return wrong;
}

/// The same with the picture described in the instance's record.
template <class Deliver>
std::vector<std::string> wrong_frames(const std::vector<Picture>& expected, std::vector<int> order,
                                      ImporterHost& host, Deliver deliver) {
    return wrong_frames(expected, std::move(order), deliver, [&] { return copy_i420(host.info()); });
}

class VideoFrames : public testing::TestWithParam<ModeCase> {
protected:
    void SetUp() override {
        host_.emplace(FOURCC_I420, GetParam().scan_mode);
        host_->info().use_all_frames = GetParam().sr_mode ? 1 : 0;
    }
    std::optional<ImporterHost> host_;
};

TEST_P(VideoFrames, AreFfmpegsPicturesNoneMissing) {
    const std::string path = fixture(GetParam().fixture);
    ImporterHost& host = *host_;
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.take_errors());
    const std::vector<Picture> expected = ffmpeg_i420_pictures(path, host.info().width, host.info().height);
    ASSERT_EQ(host.info().frame_count, expected.size());

    const std::vector<Picture> pictures = host.read_all();
    ASSERT_EQ(pictures.size(), expected.size());
    for (size_t frame = 0; frame < pictures.size(); ++frame)
        EXPECT_EQ(pictures[frame], expected[frame]) << frame;
    EXPECT_EQ(mpegInGetNextFrame(&host.info()), 2u) << "past the last frame";
}

TEST_P(VideoFrames, SoughtInShuffledOrderAreThoseReadInOrder) {
    const std::string path = fixture(GetParam().fixture);
    ImporterHost& host = *host_;
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.take_errors());
    const std::vector<Picture> in_order = host.read_all();
    ASSERT_EQ(in_order.size(), host.info().frame_count);

    std::vector<int> order(in_order.size());
    for (size_t frame = 0; frame < order.size(); ++frame) order[frame] = static_cast<int>(frame);
    std::shuffle(order.begin(), order.end(), std::mt19937(2024));
    EXPECT_EQ(wrong_frames(in_order, order, host,
                           [&](int frame) { return mpegInSeekFrame(&host.info(), uint32_t(frame)); }),
              std::vector<std::string>{})
        << testing::PrintToString(host.take_errors());

    // A time anywhere in a frame's display finds that frame.
    const double frame_ticks = 27'000'000.0 / host.info().delivered_frame_rate;
    const int64_t start = host.info().video_start_time;
    std::shuffle(order.begin(), order.end(), std::mt19937(2025));
    EXPECT_EQ(wrong_frames(in_order, order, host,
                           [&](int frame) {
                               const auto time = start + static_cast<int64_t>((frame + 0.4) * frame_ticks);
                               return mpegInSeekVideoTime(&host.info(), time);
                           }),
              std::vector<std::string>{})
        << testing::PrintToString(host.take_errors());
}

const ModeCase kCases[] = {
    {"va_closed_gop.vob", true},
    {"va_closed_gop.vob", false},
    {"va_open_gop.mpg", true},
    {"va_open_gop.mpg", false},
    {"va_open_gop.ts", true},
    {"va_open_gop.ts", false},
    {"va_mpeg1.mpg", true},
    {"va_mpeg1.mpg", false},
    {"va_progressive.m2v", true},
    {"va_progressive.m2v", false},
    {"va_mpeg1.m1v", true},
    {"va_mpeg1.m1v", false},
    {"va_interlaced.m2v", true},
    {"va_interlaced.m2v", false},
    {"va_interlaced.ts", true},
    {"va_interlaced.ts", false},
    {"va_closed_gop.vob", true, true},
    {"va_closed_gop.vob", false, true},
    {"va_open_gop.mpg", true, true},
    {"va_open_gop.mpg", false, true},
    {"va_open_gop.ts", true, true},
    {"va_open_gop.ts", false, true},
    {"va_mpeg1.mpg", true, true},
    {"va_progressive.m2v", true, true},
    {"va_progressive.m2v", false, true},
    {"va_interlaced.ts", true, true},
    {"va_interlaced.ts", false, true},
    {"va_pulldown.m2v", true},
    {"va_pulldown.m2v", false},
    {"va_pulldown.m2v", true, true},
    {"va_pulldown.m2v", false, true},
    {"va_pulldown_60p.m2v", true},
    {"va_pulldown_60p.m2v", false},
    {"va_pulldown_60p.m2v", true, true},
    {"va_pulldown_60p.m2v", false, true},
    {"va_doubled_50p.m2v", true},
    {"va_doubled_50p.m2v", false, true},
    {"va_doubled_60p.m2v", true, true},
    {"va_doubled_60p.m2v", false},
    {"va_pulldown.mpg", true},
    {"va_pulldown_late_end.mpg", true},
    {"va_pulldown_late_end.mpg", false},
    {"va_pulldown_late_end.mpg", true, true},
    {"va_pulldown.mpg", false},
    {"va_pulldown.ts", true},
    {"va_pulldown.ts", false},
    {"va_pulldown.mpg", true, true},
    {"va_pulldown.ts", false, true},
};
INSTANTIATE_TEST_SUITE_P(Mpeg, VideoFrames, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ModeCase>& param) {
                             return case_name(param.param);
                         });

// With a frame of the host's, MPEG-1/2 pictures come in the decoder's display order straight into it.
class VideoFramesInTheHostsFrame : public testing::TestWithParam<ModeCase> {};

TEST_P(VideoFramesInTheHostsFrame, AreFfmpegsPicturesReadAndSought) {
    const std::string path = fixture(GetParam().fixture);
    ImporterHost host(FOURCC_I420, GetParam().scan_mode);
    host.info().use_external_frame = 1;
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.take_errors());
    const std::vector<Picture> expected = ffmpeg_i420_pictures(path, host.info().width, host.info().height);
    ASSERT_EQ(host.info().frame_count, expected.size());
    HostFrame frame;
    frame.attach(host.info());

    std::vector<int> order(expected.size());
    for (size_t number = 0; number < order.size(); ++number) order[number] = int(number);
    const auto in_frame = [&] { return frame.picture(); };
    EXPECT_EQ(wrong_frames(
                  expected, order,
                  [&](int number) {
                      return number == 0 ? mpegInSeekFrame(&host.info(), 0)
                                         : mpegInGetNextFrame(&host.info());
                  },
                  in_frame),
              std::vector<std::string>{})
        << "in order";
    std::shuffle(order.begin(), order.end(), std::mt19937(2026));
    EXPECT_EQ(wrong_frames(
                  expected, order,
                  [&](int number) { return mpegInSeekFrame(&host.info(), uint32_t(number)); }, in_frame),
              std::vector<std::string>{})
        << "sought" << testing::PrintToString(host.take_errors());
}

const ModeCase kHostFrameCases[] = {
    {"va_open_gop.ts", true},  {"va_open_gop.ts", false},    {"va_closed_gop.vob", true},
    {"va_mpeg1.mpg", false},   {"va_progressive.m2v", true}, {"va_interlaced.ts", false},
    {"va_pulldown.m2v", true}, {"va_pulldown.ts", false},
};
INSTANTIATE_TEST_SUITE_P(Mpeg, VideoFramesInTheHostsFrame, testing::ValuesIn(kHostFrameCases),
                         [](const testing::TestParamInfo<ModeCase>& param) {
                             return case_name(param.param);
                         });

TEST(VideoAccess, NeedsASeekBeforeTheFirstFrame) {
    ImporterHost host;
    ASSERT_TRUE(host.open(fixture("va_open_gop.ts")));
    EXPECT_EQ(mpegInGetNextFrame(&host.info()), 1u);
    EXPECT_TRUE(host.has_error("No seek has been performed yet"));
}

// A seek a few frames ahead decodes on from the current frame, moving the delivered time a frame at each
// step. A time at the end of its range (as a damaged index gives) stays as it is rather than overflowing,
// and the frame is the one asked for.
TEST(VideoAccess, ASeekThatDecodesOnKeepsATimeAtTheEndOfItsRange) {
    ImporterHost host(FOURCC_I420, false);
    mpegInInfo& info = host.info();
    ASSERT_TRUE(host.open(fixture("va_open_gop.ts")));
    ASSERT_GT(info.seek_step_limit, 2);
    ASSERT_EQ(mpegInSeekFrame(&info, 3), 0u);
    const Picture third = copy_i420(info);
    ASSERT_EQ(mpegInSeekFrame(&info, 1), 0u);
    constexpr int64_t kLatest = INT64_MAX - 1;
    int64_t& delivered = video_of(info).playback.delivered_time;
    delivered = kLatest;
    ASSERT_EQ(mpegInSeekFrame(&info, 3), 0u) << testing::PrintToString(host.take_errors());
    EXPECT_EQ(delivered, kLatest) << "decoded on, without positioning afresh";
    EXPECT_TRUE(copy_i420(info) == third);
}

TEST(VideoAccess, RefusesFramesAndTimesOutOfRange) {
    ImporterHost host;
    ASSERT_TRUE(host.open(fixture("va_open_gop.ts")));
    const uint32_t count = host.info().frame_count;
    EXPECT_EQ(mpegInSeekFrame(&host.info(), count), 2u);
    EXPECT_TRUE(host.has_error("Invalid frame number " + std::to_string(count) + ", range is 0 .. " +
                               std::to_string(count - 1)));
    EXPECT_EQ(mpegInSeekVideoTime(&host.info(), host.info().video_start_time - 1), 2u);
    EXPECT_TRUE(host.has_error("Invalid video seek time"));
}

// Pictures shown for more than one frame period are delivered as the pictures that were coded: film with
// 3:2 pulldown of fields, film with frames shown three and two times in a progressive sequence (both
// cadences start on a picture shown top field first and repeated), and frames each shown twice.
TEST(VideoAccess, RepeatedPicturesAreDeliveredAtTheCodedRate) {
    struct Case {
        const char* name;
        double frame_rate, delivered_frame_rate;
        uint32_t pulldown_pattern;
    };
    const Case kRepeats[] = {
        {"va_pulldown.m2v", 30000.0 / 1001, 24000.0 / 1001, 2},
        {"va_pulldown_60p.m2v", 60000.0 / 1001, 24000.0 / 1001, 5},
        {"va_doubled_50p.m2v", 50, 25, 7},
        {"va_doubled_60p.m2v", 60000.0 / 1001, 30000.0 / 1001, 7},
    };
    for (const Case& c : kRepeats) {
        for (const bool scan_mode : {true, false}) {
            ImporterHost host(FOURCC_I420, scan_mode);
            ASSERT_TRUE(host.open(fixture(c.name))) << c.name;
            EXPECT_DOUBLE_EQ(host.info().frame_rate, c.frame_rate) << c.name;
            EXPECT_DOUBLE_EQ(host.info().delivered_frame_rate, c.delivered_frame_rate) << c.name;
            EXPECT_EQ(host.info().pulldown_pattern, c.pulldown_pattern) << c.name;
        }
    }
}

// Streams whose headers state no rate take it from what their pictures carry: MPEG-4 Part 2 from the steps of
// its VOP time increments (with B-VOPs, whose first two VOPs in coded order lie three frames apart), the rate
// they were encoded at; HEVC without VUI timing from the colour system of its video_format, not from the
// picture height.
TEST(VideoAccess, ARateThatNoHeaderStatesComesFromThePictures) {
    struct Case {
        const char* name;
        double frame_rate;
    };
    const Case kRates[] = {
        {"va_rate15.m4v", 15},  {"headers_simple.m4v", 25}, {"headers_interlaced.m4v", 32},
        {"decode_asp.m4v", 25}, {"va_untimed_pal.265", 25}, {"va_untimed_ntsc.265", 30000.0 / 1001},
    };
    for (const Case& c : kRates) {
        ImporterHost host(0);
        host.info().output_flags =
            MPEGIN_OUTPUT_RGB | MPEGIN_OUTPUT_AUDIO;  // No decoder: RGB names no FourCC.
        ASSERT_TRUE(host.open(fixture(c.name))) << c.name << testing::PrintToString(host.take_errors());
        EXPECT_DOUBLE_EQ(host.info().frame_rate, c.frame_rate) << c.name;
    }
}

// The phase of the cadence is that of the picture shown first: in AVC cut at the key picture of an open
// group, one of the B pictures stored after it (bottom field first, its first field repeated), not the key
// picture (top field first).
TEST(VideoAccess, TheCadenceOfACutAvcStreamStartsWithThePictureShownFirst) {
    for (const bool scan_mode : {true, false}) {
        ImporterHost host(0, scan_mode);
        host.info().output_flags =
            MPEGIN_OUTPUT_RGB | MPEGIN_OUTPUT_AUDIO;  // No decoder: RGB names no FourCC.
        ASSERT_TRUE(host.open(fixture("va_avc_pulldown_cut.264")))
            << testing::PrintToString(host.take_errors());
        EXPECT_EQ(host.info().first_top_field_first, 0u) << scan_mode;
        EXPECT_EQ(host.info().first_repeat_first_field, 1u) << scan_mode;
    }
}

// A file without known totals ends where its data ends, with -1 and no text, read in scan mode and in SR mode
// (whose reader the read-ahead thread holds); every picture before it is FFmpeg's.
TEST(VideoAccess, AnOpenEndedFileEndsWithMinusOneWhenItsDataEnds) {
    // AVC is decoded into the library's buffers in SR mode only.
    const std::pair<const char*, bool> kReads[] = {
        {"va_open_gop.ts", false}, {"va_open_gop.ts", true}, {"avc_open_gop.ts", true}};
    for (const auto& [name, sr_mode] : kReads) {
        SCOPED_TRACE(std::string(name) + (sr_mode ? " sr" : " scan"));
        const std::string path = fixture(name);
        ImporterHost host;
        host.info().open_ended = 1;
        host.info().use_all_frames = sr_mode ? 1 : 0;
        ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.take_errors());
        const std::vector<Picture> expected =
            ffmpeg_i420_pictures(path, host.info().width, host.info().height);
        std::vector<Picture> pictures;
        uint32_t result = mpegInSeekFrame(&host.info(), 0);
        for (; result == 0 && pictures.size() <= expected.size(); result = mpegInGetNextFrame(&host.info())) {
            pictures.push_back(copy_i420(host.info()));
        }
        EXPECT_EQ(result, 0xFFFFFFFFu);
        EXPECT_EQ(host.take_errors(), std::vector<std::string>{});
        EXPECT_TRUE(pictures == expected) << pictures.size() << " of " << expected.size();
    }
}

// A stream that begins with B pictures whose reference is gone: they are counted, and shown as the I picture
// that follows them, marked as substitutes; every later frame is FFmpeg's, which drops them. Read in order
// and sought alike.
TEST(VideoAccess, LeadingPicturesWithoutTheirReferenceShowTheFirstDecodable) {
    constexpr size_t kLeading = 2;
    for (const char* name : {"va_leading_b.m2v", "va_leading_b.ts"}) {
        for (const bool scan_mode : {true, false}) {
            for (const bool sr_mode : {false, true}) {
                ImporterHost host(FOURCC_I420, scan_mode);
                host.info().use_all_frames = sr_mode ? 1 : 0;
                const std::string path = fixture(name);
                ASSERT_TRUE(host.open(path)) << name << testing::PrintToString(host.take_errors());
                const auto decodable = ffmpeg_i420_pictures(path, host.info().width, host.info().height);
                ASSERT_EQ(host.info().frame_count, decodable.size() + kLeading) << name;

                std::vector<int> order(host.info().frame_count);
                for (size_t frame = 0; frame < order.size(); ++frame) order[frame] = int(frame);
                std::shuffle(order.begin(), order.end(), std::mt19937(7));
                const auto expected = [&](size_t frame) {
                    return decodable[frame < kLeading ? 0 : frame - kLeading];
                };
                for (size_t frame = 0; frame < order.size(); ++frame) {
                    ASSERT_EQ(
                        frame == 0 ? mpegInSeekFrame(&host.info(), 0) : mpegInGetNextFrame(&host.info()), 0u)
                        << name << " " << frame << testing::PrintToString(host.take_errors());
                    EXPECT_EQ(copy_i420(host.info()) == expected(frame), true) << name << " " << frame;
                    EXPECT_EQ(host.info().picture_substituted, frame < kLeading ? 1u : 0u) << name << frame;
                }
                for (const int frame : order) {
                    ASSERT_EQ(mpegInSeekFrame(&host.info(), uint32_t(frame)), 0u)
                        << name << " " << frame << testing::PrintToString(host.take_errors());
                    EXPECT_EQ(copy_i420(host.info()) == expected(size_t(frame)), true)
                        << name << " sought " << frame << (scan_mode ? " scan" : " index")
                        << (sr_mode ? " sr" : "");
                }
            }
        }
    }
}

// The pictures before a change of frame rate come out; the first after it is refused.
TEST(VideoAccess, AChangeOfFrameRateEndsTheVideoThere) {
    constexpr uint32_t kFramesBefore = 25;
    for (const bool scan_mode : {true, false}) {
        ImporterHost host(FOURCC_I420, scan_mode);
        ASSERT_TRUE(host.open(fixture("va_rate_change.m2v")));
        ASSERT_EQ(mpegInSeekFrame(&host.info(), 0), 0u);
        uint32_t result = 0;
        uint32_t delivered = 1;
        while ((result = mpegInGetNextFrame(&host.info())) == 0) ++delivered;
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(delivered, kFramesBefore);
        EXPECT_TRUE(host.has_error("Frame rate change is not yet supported"));
    }
}

// A seek entered from inside a running one, here through the host's decoder hook, is refused without
// disturbing the running seek; the instance takes seeks again afterwards.
TEST(VideoAccess, ASeekInsideASeekIsRefused) {
    struct Hook {
        mpegInInfo* info = nullptr;
        std::vector<uint32_t> inner_results;
        static int32_t call(void* handle, bufstream*, int32_t created) {
            auto& hook = *static_cast<Hook*>(handle);
            if (created == 0) hook.inner_results.push_back(mpegInSeekFrame(hook.info, 5));
            return 0;
        }
    };
    ImporterHost host;
    ASSERT_TRUE(host.open(fixture("va_open_gop.ts")));
    Hook hook{.info = &host.info()};
    host.info().user_handle = &hook;
    host.info().decoder_hook = &Hook::call;
    const uint32_t far_frame = host.info().frame_count - 1;
    EXPECT_EQ(mpegInSeekFrame(&host.info(), far_frame), 0u);
    EXPECT_EQ(hook.inner_results, std::vector<uint32_t>{1u});
    EXPECT_TRUE(host.has_error("Re-entrancy is not supported"));
    EXPECT_EQ(host.info().current_frame, int32_t(far_frame));

    host.info().decoder_hook = nullptr;
    EXPECT_EQ(mpegInSeekFrame(&host.info(), 3), 0u);
    EXPECT_EQ(mpegInSeekVideoTime(&host.info(), host.info().video_start_time), 0u);
}

// Without a video stream every frame request is refused with the same text.
TEST(VideoAccess, AFileWithoutVideoRefusesFrames) {
    ImporterHost host;
    ASSERT_TRUE(host.open(fixture("mp2_48k_stereo.mp2")));
    ASSERT_EQ(host.info().video_present, 0u);
    EXPECT_EQ(mpegInSeekFrame(&host.info(), 0), 1u);
    EXPECT_EQ(mpegInSeekVideoTime(&host.info(), 0), 1u);
    EXPECT_EQ(mpegInGetNextFrame(&host.info()), 1u);
    EXPECT_EQ(host.take_errors(), std::vector<std::string>(3, "No video available"));
}

// Opening the same file again after the host switched how pictures are delivered: the second open decodes
// as the new options say, and refuses the combination that the first open would refuse.
TEST(VideoAccess, AnOpenOfTheSameFileTakesTheDeliveryOptionsAgain) {
    const std::string path = fixture("va_open_gop.ts");
    ImporterHost host;
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.take_errors());
    const std::vector<Picture> expected = ffmpeg_i420_pictures(path, host.info().width, host.info().height);
    ASSERT_EQ(host.read_all(), expected);
    mpegInClose(&host.info());

    // Into the host's frame, in the decoder's display order.
    host.info().use_external_frame = 1;
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.take_errors());
    HostFrame frame;
    frame.attach(host.info());
    std::vector<Picture> in_frame;
    for (uint32_t result = mpegInSeekFrame(&host.info(), 0); result == 0;
         result = mpegInGetNextFrame(&host.info())) {
        in_frame.push_back(frame.picture());
    }
    EXPECT_EQ(in_frame, expected);
    mpegInClose(&host.info());

    host.info().use_all_frames = 1;
    EXPECT_FALSE(host.open(path));
    EXPECT_TRUE(host.has_error("An external frame buffer must not be used with the use all frames option"));
    host.take_errors();

    // And back to the library's own buffers, a group at a time.
    host.info().use_external_frame = 0;
    host.info().external_frame_desc = nullptr;
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.take_errors());
    EXPECT_EQ(host.read_all(), expected);
}

// A create over a block that still holds a live instance, reading ahead on its thread: that instance's file,
// modules and thread go first, and the block makes a fresh instance that the library still owns.
TEST(VideoAccess, ACreateOverALiveInstanceReleasesWhatItHeld) {
    const std::string path = fixture("va_open_gop.ts");
    ImporterHost host;
    const int64_t block_only = host.bytes_held();
    host.info().use_all_frames = 1;
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.take_errors());
    ASSERT_EQ(mpegInSeekFrame(&host.info(), 5), 0u);
    const Picture fifth = copy_i420(host.info());
    ASSERT_GT(host.bytes_held(), block_only);

    const callback_record callbacks = host.info().callbacks;
    ASSERT_EQ(mpegInCreate(&callbacks, &host.info()), &host.info());
    EXPECT_EQ(host.bytes_held(), block_only);
    EXPECT_EQ(host.info().file_open, 0u);
    mpegInSetComponentPath(&host.info(), 0, 0, TROVIX_BIN_DIR "/");
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.take_errors());
    ASSERT_EQ(mpegInSeekFrame(&host.info(), 5), 0u);
    EXPECT_EQ(copy_i420(host.info()), fifth);
}

// A file whose time stamps jump by ten seconds: scan mode counts frames across the gap that no picture has.
TEST(VideoAccess, AFailedSeekLeavesNoCurrentFrame) {
    ImporterHost host;
    ASSERT_TRUE(host.open(fixture("va_gap.mpg")));
    ASSERT_GT(host.info().frame_count, 200u);
    ASSERT_EQ(mpegInSeekFrame(&host.info(), 10), 0u);
    const Picture tenth = copy_i420(host.info());

    EXPECT_EQ(mpegInSeekFrame(&host.info(), 200), 1u);
    EXPECT_TRUE(host.has_error("Unable to find frame 200, must use index mode"));
    EXPECT_EQ(host.info().current_frame, -1);
    host.take_errors();
    // A retry must not answer success with the picture of frame 10, nor may a step go on from anywhere.
    EXPECT_EQ(mpegInSeekFrame(&host.info(), 200), 1u);
    EXPECT_EQ(mpegInGetNextFrame(&host.info()), 1u);
    EXPECT_TRUE(host.has_error("No seek has been performed yet"));
    ASSERT_EQ(mpegInSeekFrame(&host.info(), 10), 0u);
    EXPECT_EQ(copy_i420(host.info()), tenth);
}

// Reading on in order into the ten seconds without pictures: each frame before the jump is its picture, and
// the step into the jump refuses as a seek there does, rather than handing out the pictures after the jump as
// the frames that follow.
TEST(VideoAccess, ReadingIntoAJumpOfTheTimesRefusesAsASeekDoes) {
    ImporterHost host;
    ASSERT_TRUE(host.open(fixture("va_gap.mpg")));
    constexpr size_t kAfterJump = 25;  // The second part: one second at 25 frames a second.
    const std::vector<Bytes> pictures =
        ffmpeg_i420_pictures(fixture("va_gap.mpg"), host.info().width, host.info().height);
    const size_t before_jump = pictures.size() - kAfterJump;
    ASSERT_GT(host.info().frame_count, pictures.size() + 10);
    size_t frame = 0;
    uint32_t result = mpegInSeekFrame(&host.info(), 0);
    for (; result == 0; result = mpegInGetNextFrame(&host.info()), ++frame) {
        ASSERT_LT(frame, before_jump);
        EXPECT_EQ(host.info().picture_substituted, 0u) << frame;
        EXPECT_TRUE(copy_i420(host.info()) == pictures[frame]) << frame;
    }
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(frame, before_jump);
    EXPECT_TRUE(
        host.has_error("Unable to find frame " + std::to_string(before_jump) + ", must use index mode"))
        << testing::PrintToString(host.take_errors());
}

// In SR mode the frames come a group at a time: the step into the first group after the jump refuses, once
// every picture before it was delivered.
TEST(VideoAccess, GroupsAcrossATimeStampJumpAreRefusedInSrMode) {
    ImporterHost host;
    host.info().use_all_frames = 1;
    ASSERT_TRUE(host.open(fixture("va_gap.mpg")));
    constexpr size_t kAfterJump = 25;  // The second part: one second at 25 frames a second.
    const size_t before_jump =
        ffmpeg_i420_pictures(fixture("va_gap.mpg"), host.info().width, host.info().height).size() -
        kAfterJump;
    uint32_t result = mpegInSeekFrame(&host.info(), 0);
    size_t delivered = 0;
    for (; result == 0; result = mpegInGetNextFrame(&host.info())) ++delivered;
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(delivered, before_jump);
    EXPECT_TRUE(host.has_error("Discontinuous timecode, must use index mode"));
}

// The buffers are made for the first sequence header's size; the larger pictures after it are written into
// them at that size, and nothing beyond them.
TEST(VideoAccess, APictureSizeChangeKeepsTheBuffersOfTheOpen) {
    ImporterHost host;
    ASSERT_TRUE(host.open(fixture("va_size_change.m2v"))) << testing::PrintToString(host.take_errors());
    EXPECT_EQ(host.info().width, 352u);
    EXPECT_EQ(host.info().height, 288u);
    EXPECT_EQ(host.info().frame_count, 50u);
    const std::vector<Picture> pictures = host.read_all();
    EXPECT_EQ(pictures.size(), 50u);
    for (const Picture& picture : pictures) EXPECT_EQ(picture.size(), size_t{352} * 288 * 3 / 2);
}

TEST(VideoAccess, IndexModeFindsTheFramesOnBothSidesOfAGap) {
    ImporterHost host(FOURCC_I420, false);
    ASSERT_TRUE(host.open(fixture("va_gap.mpg")));
    const std::string path = fixture("va_gap.mpg");
    const std::vector<Picture> expected = ffmpeg_i420_pictures(path, host.info().width, host.info().height);
    const std::vector<Picture> pictures = host.read_all();
    EXPECT_EQ(pictures, expected);
    ASSERT_EQ(mpegInSeekFrame(&host.info(), uint32_t(expected.size() - 3)), 0u);
    EXPECT_EQ(copy_i420(host.info()), expected[expected.size() - 3]);
}

// The search for the first header gives up at the host's limit in MiB, or at 12 MiB when it sets none.
TEST(VideoAccess, TheFirstHeaderIsSoughtAsFarAsTheHostSays) {
    const std::string path = fixture("va_late_sequence.m2v");
    for (const auto& [mib, opens] : {std::pair{0, true}, {2, false}, {4, true}}) {
        ImporterHost host;
        host.info().demux_setting_b = mib;
        EXPECT_EQ(host.open(path), opens) << mib << " MiB";
        if (opens) {
            EXPECT_EQ(host.info().frame_count, 25u) << mib << " MiB";
        }
    }
}

}  // namespace
}  // namespace trovix::test
