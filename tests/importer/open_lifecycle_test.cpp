// A whole open: opening the same file again without a scan, sleep and wake,
// progress and the host's abort, and what the open does when scan mode finds
// too little.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>

#include "tests/importer/counting_host.h"
#include "tests/importer/host_files.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

// The library's text at the start of a scan, matched as a whole line. It is the only sign by which
// these tests tell a scan from a fast re-open.
constexpr char kSearching[] = "Searching for video frames...";

using Picture = std::vector<uint8_t>;

/// The delivered I420 picture, rows without padding.
Picture picture_of(const mpegInInfo& info) {
    // A copy, so it can still be compared after later seeks or a close have changed the instance's
    // planes.
    Picture picture;
    const auto copy_plane = [&](const uint8_t* plane, int32_t stride, uint32_t width, uint32_t rows) {
        for (uint32_t row = 0; row < rows; ++row) {
            // The row is widened to a signed 64-bit value first. Multiplied as `uint32_t`, a
            // negative stride would turn into a huge positive offset.
            const uint8_t* line = plane + int64_t{row} * stride;
            picture.insert(picture.end(), line, line + width);
        }
    };
    copy_plane(info.planes[0], info.luma_stride, info.width, info.height);
    for (int plane = 1; plane < 3; ++plane) {
        // Chroma has half the size in both directions, rounded up: a picture 5 pixels wide has 3
        // chroma samples in a row.
        copy_plane(info.planes[plane], info.chroma_stride, (info.width + 1) / 2, (info.height + 1) / 2);
    }
    return picture;
}

size_t count_of(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
}

/// An instance that reads a copy of a fixture, which a test may touch, in I420.
class OpenedFile {
public:
    explicit OpenedFile(const std::string& name) : path_(folder_.copy_in(fixture(name))) {
        mpegInInfo& info = host_.instance();
        info.output_fourcc = FOURCC_I420;
        info.quiet_search = 0;
        // Taken after the instance is made and before any open, so it is the count that a failed
        // open has to come back to.
        baseline_ = host_.outstanding();
    }

    CountingHost& host() { return host_; }
    mpegInInfo& info() { return host_.instance(); }
    const std::string& path() const { return path_; }
    long baseline() const { return baseline_; }

    Picture frame(uint32_t number) {
        // An `EXPECT`, because the `ASSERT` macros return without a value and do not compile in a
        // function that returns a picture.
        EXPECT_EQ(mpegInSeekFrame(&info(), number), 0u) << host_.take_messages();
        return picture_of(info());
    }
    /// Whether the last open scanned the file; forgets the texts.
    bool scanned() {
        const bool searched = count_of(host_.information, kSearching) > 0;
        // Clearing makes the next call answer for the next open alone, so call this once after
        // each open that matters.
        host_.information.clear();
        return searched;
    }

private:
    // Members are built in this order, and `path_` is made by copying into `folder_`, so the
    // folder has to stay declared before it.
    ScratchFolder folder_;
    CountingHost host_;
    std::string path_;
    long baseline_ = 0;
};

struct ReopenCase {
    const char* name;
    std::function<void(OpenedFile&)> change;  ///< Between the close and the second open.
    bool scans;
};

const ReopenCase kReopens[] = {
    {"Unchanged", [](OpenedFile&) {}, false},
    {"SameNameGivenAgain", [](OpenedFile& file) { file.info().file_name = file.path().c_str(); }, false},
    {"FileTouched",
     [](OpenedFile& file) {
         // Only the modification time changes, not the bytes. Two seconds show even where a file
         // system keeps whole seconds.
         std::filesystem::last_write_time(
             file.path(), std::filesystem::last_write_time(file.path()) + std::chrono::seconds(2));
     },
     true},
    {"ReopenTag", [](OpenedFile& file) { file.info().reopen_tag = 1; }, true},
    {"DemuxSetting", [](OpenedFile& file) { file.info().demux_setting_a = 5; }, true},
    {"IndexModeAsked", [](OpenedFile& file) { file.info().scan_mode = 0; }, true},
};

class FastReopen : public ::testing::TestWithParam<ReopenCase> {};

TEST_P(FastReopen, KeepsWhatTheFirstOpenFoundUnlessSomethingChanged) {
    OpenedFile file("mpeg2_mp2.ts");
    mpegInInfo& info = file.info();
    ASSERT_EQ(mpegInOpen(&info, file.path().c_str()), 0) << file.host().take_messages();
    // Proves that a first open does tell of its scan; otherwise a missing text after the second
    // open would mean nothing. It also clears the texts for the check below.
    ASSERT_TRUE(file.scanned());
    const uint32_t frames = info.frame_count;
    const Picture first = file.frame(0);
    const Picture last = file.frame(frames - 1);
    mpegInClose(&info);
    EXPECT_EQ(info.file_open, 0u);

    // Null makes the second open fall back on the remembered name. It is set before the change
    // runs, because "SameNameGivenAgain" puts the name back.
    info.file_name = nullptr;
    GetParam().change(file);
    ASSERT_EQ(mpegInOpen(&info, info.file_name), 0) << file.host().take_messages();
    EXPECT_EQ(file.scanned(), GetParam().scans);
    // Holds with or without a scan: the kept index has to lead to the same frame count and the
    // same first and last pictures as a new one.
    EXPECT_EQ(info.frame_count, frames);
    EXPECT_TRUE(file.frame(0) == first);
    EXPECT_TRUE(file.frame(frames - 1) == last);
    // The file is still open here, so freeing the instance has to release the open file's memory
    // too.
    file.host().free_instance();
    EXPECT_EQ(file.host().outstanding(), 0);
}

INSTANTIATE_TEST_SUITE_P(Changes, FastReopen, ::testing::ValuesIn(kReopens),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(FastReopen, AWideNameIsAnotherNameThanItsNarrowForm) {
    OpenedFile file("mpeg2_mp2.ts");
    mpegInInfo& info = file.info();
    ASSERT_EQ(mpegInOpen(&info, file.path().c_str()), 0);
    mpegInClose(&info);
    // Called only to forget the texts of the narrow open.
    file.scanned();
    // One UTF-16 unit for each byte, which spells the same name for an ASCII path.
    const std::u16string wide(file.path().begin(), file.path().end());
    ASSERT_EQ(mpegInOpenW(&info, wide.c_str()), 0) << file.host().take_messages();
    EXPECT_TRUE(file.scanned());
    mpegInClose(&info);
    ASSERT_EQ(mpegInOpenW(&info, nullptr), 0);
    EXPECT_FALSE(file.scanned()) << "the wide name is remembered as it was given";
}

/// The next `count` sample frames, or what there was.
std::vector<uint8_t> next_samples(mpegInInfo& info, int32_t count) {
    std::vector<uint8_t> samples(size_t(count) * info.bytes_per_sample_frame);
    const int32_t read = mpegInGetNextSample(&info, samples.data(), count);
    // Cuts the buffer to what was read; zero or a negative result gives an empty vector, which the
    // size checks then catch.
    samples.resize(read > 0 ? size_t(read) * info.bytes_per_sample_frame : 0);
    return samples;
}

TEST(SleepAndWake, ComeBackToTheSample) {
    OpenedFile file("mpeg2_mp2.ts");
    mpegInInfo& info = file.info();
    ASSERT_EQ(mpegInOpen(&info, file.path().c_str()), 0) << file.host().take_messages();
    ASSERT_TRUE(info.audio_present) << file.host().take_messages();
    // 2500 is no multiple of the 1152 samples in a layer 2 frame, so the wake has to come back
    // into the middle of a frame and not just to its start.
    ASSERT_EQ(next_samples(info, 2500).size(), 2500u * info.bytes_per_sample_frame);
    mpegInSleepFiles(&info);
    ASSERT_EQ(mpegInWakeFiles(&info), 0) << file.host().take_messages();
    EXPECT_EQ(info.current_sample, 2500);
    const std::vector<uint8_t> after_wake = next_samples(info, 3500);
    // The wake seeks the sample, as the host would.
    ASSERT_EQ(mpegInSeekSample64(&info, nullptr, 2500, 0), 0);
    EXPECT_TRUE(next_samples(info, 3500) == after_wake);
}

TEST(SleepAndWake, CloseTheFilesAndComeBackToTheFrame) {
    OpenedFile file("mpeg2_mp2.ts");
    HostFiles files;
    mpegInInfo& info = file.info();
    // The host's own file functions are put in before the open, so `open_files()` can count what
    // the instance holds.
    files.install(info, static_cast<int64_t>(read_file(file.path()).size()));
    ASSERT_EQ(mpegInOpen(&info, file.path().c_str()), 0) << file.host().take_messages();
    const Picture twenty = file.frame(20);
    ASSERT_EQ(mpegInGetNextFrame(&info), 0u);
    const Picture twenty_one = picture_of(info);
    // Goes back to frame 20, so the instance falls asleep there with both expected pictures
    // already copied.
    ASSERT_EQ(mpegInSeekFrame(&info, 20), 0u);
    ASSERT_GT(files.open_files(), 0u);

    EXPECT_EQ(mpegInWakeFiles(&info), 1) << "an instance that is awake cannot wake";
    mpegInSleepFiles(&info);
    EXPECT_EQ(files.open_files(), 0u) << "asleep, the instance holds no file";
    // A second sleep is allowed and changes nothing, unlike a second wake, which returns 1.
    mpegInSleepFiles(&info);
    file.host().take_messages();
    EXPECT_EQ(mpegInGetNextFrame(&info), 1u);
    EXPECT_EQ(file.host().take_messages(), "Sleep mode is active");

    ASSERT_EQ(mpegInWakeFiles(&info), 0) << file.host().take_messages();
    EXPECT_GT(files.open_files(), 0u);
    EXPECT_EQ(info.current_frame, 20);
    // Read without asking for a frame: the wake itself has to deliver the picture again. The next
    // frame then shows that decoding goes on from 20 and does not start over.
    EXPECT_TRUE(picture_of(info) == twenty);
    ASSERT_EQ(mpegInGetNextFrame(&info), 0u);
    EXPECT_TRUE(picture_of(info) == twenty_one);
    EXPECT_EQ(mpegInWakeFiles(&info), 1);

    mpegInClose(&info);
    // The closed instance still holds what a fast re-open needs, so this count, and not the
    // baseline, is what the second close has to match.
    const long closed = file.host().outstanding();
    ASSERT_EQ(mpegInOpen(&info, nullptr), 0);
    mpegInSleepFiles(&info);
    mpegInClose(&info);
    EXPECT_EQ(files.open_files(), 0u);
    EXPECT_EQ(file.host().outstanding(), closed) << "a sleeping file closes whole";
    file.host().free_instance();
    EXPECT_EQ(file.host().outstanding(), 0);
}

/// The host's status callback, which has no handle of its own.
struct Abort {
    // The callback gets only the text and the flag, so its counters are static. They last from one
    // open to the next, and a test has to set both before it opens.
    static inline int reports = 0;
    static inline int abort_after = -1;
    static void status(const char*, uint32_t* abort_flag) {
        // `reports` counts up from 1, so an `abort_after` of -1 never matches. The flag is raised
        // on one report only; a scan that went on would report again and leave the count above 3.
        if (++reports == abort_after) *abort_flag = 1;
    }
};

TEST(IndexMode, ReportsProgressAndStopsWhenTheHostAborts) {
    // The video scan, and the audio scan of a file without video.
    for (const char* name : {"mpeg2_mp2.ts", "mp2_mono.ts"}) {
        SCOPED_TRACE(name);
        OpenedFile aborted(name);
        mpegInInfo& info = aborted.info();
        info.scan_mode = 0;
        info.status_callback = Abort::status;
        Abort::reports = 0;
        Abort::abort_after = 3;
        EXPECT_EQ(mpegInOpen(&info, aborted.path().c_str()), 1);
        EXPECT_EQ(Abort::reports, 3) << "the scan stops at once";
        EXPECT_EQ(info.file_open, 0u);
        // An aborted open keeps nothing for a later re-open, so the count returns to the baseline
        // and not to that of a closed file.
        EXPECT_EQ(aborted.host().outstanding(), aborted.baseline());
    }

    OpenedFile file("mpeg2_mp2.ts");
    mpegInInfo& info = file.info();
    info.scan_mode = 0;
    info.status_callback = Abort::status;

    Abort::reports = 0;
    Abort::abort_after = -1;
    file.host().progress.clear();
    ASSERT_EQ(mpegInOpen(&info, file.path().c_str()), 0) << file.host().take_messages();
    // Each progress line reaches the host by both ways, so the two counts agree.
    EXPECT_EQ(Abort::reports, static_cast<int>(file.host().progress.size()));
    // More than three reports also shows that the abort above came in the middle of the work and
    // not at its end.
    EXPECT_GT(file.host().progress.size(), 3u);
    // The video scan reports its pictures, then the audio scan its frames.
    const std::vector<std::string>& progress = file.host().progress;
    EXPECT_NE(std::ranges::find_if(progress,
                                   [&](const std::string& line) {
                                       // Matched from the start of the line: with 50 frames, a
                                       // search anywhere would also accept "150 frames found, ".
                                       return line.starts_with(std::to_string(info.frame_count) +
                                                               " frames found, ");
                                   }),
              progress.end());
    EXPECT_TRUE(progress.back().find(" audio frames found, ") != std::string::npos) << progress.back();
}

struct PolicyCase {
    const char* name;
    int32_t policy;
    int prompt_answer;  ///< -1 for no prompt.
    bool opens;
    int prompts;
};

struct Prompt {
    static inline int asked = 0;
    static inline int answer = 0;
    static inline void* app = nullptr;
    static uint32_t ask(void* handle) {
        ++asked;
        // Kept so the test can check that the prompt receives the host's own `app` handle.
        app = handle;
        return static_cast<uint32_t>(answer);
    }
};

class IndexModePolicy : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(IndexModePolicy, DecidesWhenScanModeFindsTooLittle) {
    // Scan mode cannot count the pictures of an elementary stream without
    // indexing it.
    OpenedFile file("elementary.m2v");
    mpegInInfo& info = file.info();
    const PolicyCase& policy = GetParam();
    info.index_mode_policy = policy.policy;
    // An answer of -1 installs no prompt at all, so the -1 stored in `Prompt::answer` is never
    // returned.
    info.prompt_index_mode = policy.prompt_answer >= 0 ? Prompt::ask : nullptr;
    Prompt::asked = 0;
    Prompt::answer = policy.prompt_answer;
    EXPECT_EQ(mpegInOpen(&info, file.path().c_str()), policy.opens ? 0 : 1);
    EXPECT_EQ(Prompt::asked, policy.prompts);
    if (policy.prompts) {
        EXPECT_EQ(Prompt::app, file.host().callbacks().app);
    }
    if (policy.opens) {
        EXPECT_EQ(info.frame_count, 50u);
        EXPECT_EQ(info.index_mode_required, 0u);
    } else {
        EXPECT_EQ(info.index_mode_required, 1u);
        EXPECT_EQ(file.host().errors.size(), 0u) << "a refusal is not a failure to tell";
        // A refusal by policy cleans up like a failed open, even though no error is told.
        EXPECT_EQ(file.host().outstanding(), file.baseline());
    }
}

// "Negative" installs a prompt that would accept, yet expects no question and no open, so a policy
// of -1 must not be taken for asking. "AskWithoutPrompt" counts as a refusal.
INSTANTIATE_TEST_SUITE_P(Policies, IndexModePolicy,
                         ::testing::Values(PolicyCase{"WhenNeeded", MPEGIN_INDEX_WHEN_NEEDED, -1, true, 0},
                                           PolicyCase{"Never", MPEGIN_INDEX_NEVER, -1, false, 0},
                                           PolicyCase{"Negative", -1, 1, false, 0},
                                           PolicyCase{"AskWithoutPrompt", MPEGIN_INDEX_ASK, -1, false, 0},
                                           PolicyCase{"AskAndRefuse", MPEGIN_INDEX_ASK, 0, false, 1},
                                           PolicyCase{"AskAndAccept", MPEGIN_INDEX_ASK, 1, true, 1}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(OpenedFiles, OneInstanceOpensFileAfterFileAndKeepsNothing) {
    CountingHost host;
    mpegInInfo& info = host.instance();
    info.output_fourcc = FOURCC_I420;
    // A closed instance keeps what a fast re-open of its last file needs: the same for the same file.
    std::map<std::string, long> closed;
    // The first file comes again after three others, which shows whether anything piles up in
    // between.
    for (const char* name : {"mpeg2_mp2.ts", "mpeg2_mp2.mpg", "system_mpeg1.mpg", "mpeg2_mp2.m2ts",
                             "mpeg2_mp2.ts", "elementary.m2v"}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        ASSERT_EQ(mpegInOpen(&info, path.c_str()), 0) << host.take_messages();
        EXPECT_EQ(info.frame_count, 50u);
        EXPECT_EQ(mpegInSeekFrame(&info, info.frame_count - 1), 0u) << host.take_messages();
        mpegInClose(&info);
        // On a first visit the count is stored and the check below holds by itself; it tests
        // something when "mpeg2_mp2.ts" comes round again.
        if (!closed.contains(name)) closed[name] = host.outstanding();
        EXPECT_EQ(host.outstanding(), closed[name]);
        host.take_messages();
    }
    host.free_instance();
    EXPECT_EQ(host.outstanding(), 0);
}

}  // namespace
}  // namespace trovix::test
