// Subpictures of DVD titles and program streams through the exported functions and the real modules: the
// raw units for the host, and the pictures that the subpicture decoder draws into, in order and after seeks,
// against FFmpeg's decode of the video and of the subpicture stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <numeric>
#include <random>
#include <ranges>
#include <span>
#include <sstream>
#include <system_error>

#include "tests/dvd/dvd_disc.h"
#include "tests/importer/host_files.h"
#include "tests/video_access/importer_host.h"

namespace trovix::test {
namespace {

std::vector<std::string> lines_of(const std::string& command) {
    const Bytes text = output_of(command);
    std::vector<std::string> lines;
    std::istringstream stream(std::string(text.begin(), text.end()));
    for (std::string line; std::getline(stream, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

/// The display time of each picture in display order, in 90 kHz units.
std::vector<int64_t> picture_times(const std::string& path) {
    std::vector<int64_t> times;
    for (const std::string& line : lines_of(
             "ffprobe -v error -select_streams v -show_entries frame=best_effort_timestamp -of csv=p=0 '" +
             path + "'")) {
        if (std::isdigit(static_cast<unsigned char>(line[0]))) times.push_back(std::stoll(line));
    }
    return times;
}

struct Shown {
    int64_t from;  ///< Microseconds.
    int64_t to;
};

/// When FFmpeg shows each subpicture unit.
std::vector<Shown> shown_times(const std::string& path) {
    std::vector<Shown> shown;
    for (const std::string& line :
         lines_of("ffprobe -v error -select_streams s -show_entries subtitle=pts,start_display_time,"
                  "end_display_time -of csv=p=0 '" +
                  path + "'")) {
        int64_t pts = 0, start = 0, end = 0;
        char comma = 0;
        std::istringstream(line) >> pts >> comma >> start >> comma >> end;
        shown.push_back({pts + start * 1000, pts + end * 1000});
    }
    return shown;
}

/// Whether FFmpeg shows a subpicture over each picture of a file.
std::vector<bool> covered_pictures(const std::string& path) {
    const std::vector<Shown> shown = shown_times(path);
    std::vector<bool> covered;
    for (const int64_t time : picture_times(path)) {
        const int64_t microseconds = time * 100 / 9;
        covered.push_back(std::ranges::any_of(
            shown, [&](const Shown& unit) { return microseconds >= unit.from && microseconds < unit.to; }));
    }
    return covered;
}

/// The frames whose pictures are not as FFmpeg's would be with the subpictures drawn: those that should show
/// one must differ from the plain picture, the others must equal it.
template <class Deliver>
std::vector<int> wrong_frames(ImporterHost& host, const std::vector<Picture>& plain,
                              const std::vector<bool>& covered, const std::vector<int>& order,
                              Deliver deliver) {
    std::vector<int> wrong;
    for (const int frame : order) {
        if (deliver(frame) != 0 || (copy_i420(host.info()) != plain[size_t(frame)]) != covered[size_t(frame)])
            wrong.push_back(frame);
    }
    return wrong;
}

std::vector<int> shuffled_frames(uint32_t count, size_t kept) {
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    order.resize(std::min(order.size(), kept));
    return order;
}

struct DrawnCase {
    const char* name;
    bool dvd;  ///< The DVD's first title, else the program stream of spumux.
    bool without_subpic_module;
};

class DrawnSubpictures : public testing::TestWithParam<DrawnCase> {};

TEST_P(DrawnSubpictures, ShowAtFfmpegsTimesInOrderAndAfterSeeks) {
    const DrawnCase& param = GetParam();
    const DvdDisc disc;
    const std::string media =
        param.dvd ? DvdDisc::original("VTS_01_1.VOB") : fixture("subpictures_spumux.vob");
    const std::string opened = param.dvd ? disc.file("VTS_01_0.IFO") : media;
    ImporterHost host;
    host.info().subpic_render = 1;
    const ScratchFolder modules;
    if (param.without_subpic_module) {
        // mp2v_vdec carries a decoder of subpictures too.
        for (const auto& entry : std::filesystem::directory_iterator(TROVIX_BIN_DIR)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("qv_") && !name.starts_with("qv_subpic_sdec"))
                std::filesystem::create_symlink(entry.path(), modules.file(name));
        }
        mpegInSetComponentPath(&host.info(), 0, 0, (modules.path() + "/").c_str());
    }
    ASSERT_TRUE(host.open(opened)) << testing::PrintToString(host.take_errors());
    ASSERT_EQ(host.info().subpic_present, 1u);
    const std::vector<Picture> plain = reference_pictures(media);
    const std::vector<bool> covered = covered_pictures(media);
    const uint32_t frames = host.info().frame_count;
    ASSERT_GE(plain.size(), frames);
    ASSERT_GT(std::ranges::count(covered.begin(), covered.begin() + frames, true), 10);

    // Frame 0 lies before the first subpicture: the seek there finds none before it, and ends.
    std::vector<int> in_order(frames);
    std::iota(in_order.begin(), in_order.end(), 0);
    EXPECT_EQ(wrong_frames(host, plain, covered, in_order,
                           [&](int frame) {
                               return frame == 0 ? mpegInSeekFrame(&host.info(), 0)
                                                 : mpegInGetNextFrame(&host.info());
                           }),
              std::vector<int>{});
    EXPECT_EQ(wrong_frames(host, plain, covered, shuffled_frames(frames, 40),
                           [&](int frame) { return mpegInSeekFrame(&host.info(), uint32_t(frame)); }),
              std::vector<int>{});

    // While the host draws none, nothing is drawn; once it draws them again, the pictures show what is
    // shown at their times, after any seek made meanwhile.
    const std::vector<int> seeks = shuffled_frames(frames, 12);
    host.info().subpic_render = 0;
    EXPECT_EQ(wrong_frames(host, plain, std::vector<bool>(covered.size(), false), seeks,
                           [&](int frame) { return mpegInSeekFrame(&host.info(), uint32_t(frame)); }),
              std::vector<int>{});
    host.info().subpic_render = 1;
    std::vector<int> after(size_t(std::min<uint32_t>(frames - uint32_t(seeks.back()), 30)));
    std::iota(after.begin(), after.end(), seeks.back());
    after.erase(after.begin());
    EXPECT_EQ(
        wrong_frames(host, plain, covered, after, [&](int) { return mpegInGetNextFrame(&host.info()); }),
        std::vector<int>{});
    EXPECT_EQ(wrong_frames(host, plain, covered, shuffled_frames(frames, 10),
                           [&](int frame) { return mpegInSeekFrame(&host.info(), uint32_t(frame)); }),
              std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(Streams, DrawnSubpictures,
                         testing::Values(DrawnCase{"dvd_title", true, false},
                                         DrawnCase{"dvd_title_by_mp2v_vdec", true, true},
                                         DrawnCase{"program_stream", false, false}),
                         [](const testing::TestParamInfo<DrawnCase>& drawn) {
                             return std::string(drawn.param.name);
                         });

/// What is drawn after a seek is what reading in order draws at that frame, both for an instance that has
/// only sought and for one that has read the whole stream in order first: seeks far on and back, before the
/// first unit, into and between units, and to the same frame again. A small search window makes the
/// searches back go over many windows, and units over many packs begin in one window and end in another.
struct SeekCase {
    const char* name;
    const char* file;
    uint32_t scan_window;  ///< 0 for the default.
};

class SeekDrawsAsInOrder : public testing::TestWithParam<SeekCase> {};

TEST_P(SeekDrawsAsInOrder, AtEveryFrameSought) {
    const std::string media = fixture(GetParam().file);
    ImporterHost in_order_host;
    in_order_host.info().subpic_render = 1;
    in_order_host.info().scan_window = GetParam().scan_window;
    ASSERT_TRUE(in_order_host.open(media)) << testing::PrintToString(in_order_host.take_errors());
    ASSERT_EQ(in_order_host.info().subpic_present, 1u);
    const uint32_t frames = in_order_host.info().frame_count;
    ASSERT_GT(frames, 100u);
    std::vector<Picture> in_order;
    for (uint32_t frame = 0; frame < frames; ++frame) {
        ASSERT_EQ(frame == 0 ? mpegInSeekFrame(&in_order_host.info(), 0)
                             : mpegInGetNextFrame(&in_order_host.info()),
                  0u)
            << frame;
        in_order.push_back(copy_i420(in_order_host.info()));
    }
    const std::vector<Picture> plain = reference_pictures(media);
    ASSERT_GE(plain.size(), frames);
    size_t drawn = 0;
    for (uint32_t frame = 0; frame < frames; ++frame) drawn += in_order[frame] != plain[frame] ? 1 : 0;
    ASSERT_GT(drawn, 10u);

    const int last = int(frames) - 1;
    std::vector<int> seeks = {last,     0, last / 2,     1, last / 3, last - 1,
                              last / 2, 2, 2 * last / 3, 0, last / 4};
    for (const int frame : shuffled_frames(frames, 60)) seeks.push_back(frame);
    const auto wrong_after_seeks = [&](ImporterHost& host) {
        std::vector<int> wrong;
        for (const int frame : seeks) {
            if (mpegInSeekFrame(&host.info(), uint32_t(frame)) != 0 ||
                copy_i420(host.info()) != in_order[size_t(frame)])
                wrong.push_back(frame);
        }
        return wrong;
    };
    ImporterHost seeking_host;
    seeking_host.info().subpic_render = 1;
    seeking_host.info().scan_window = GetParam().scan_window;
    ASSERT_TRUE(seeking_host.open(media)) << testing::PrintToString(seeking_host.take_errors());
    EXPECT_EQ(wrong_after_seeks(seeking_host), std::vector<int>{}) << "only sought";
    EXPECT_EQ(wrong_after_seeks(in_order_host), std::vector<int>{}) << "read in order first";
}

INSTANTIATE_TEST_SUITE_P(
    Streams, SeekDrawsAsInOrder,
    testing::Values(SeekCase{"three_units", "subpictures_spumux.vob", 0},
                    SeekCase{"three_units_small_window", "subpictures_spumux.vob", 16384},
                    SeekCase{"many_units", "subpictures_many.vob", 0},
                    SeekCase{"many_units_small_window", "subpictures_many.vob", 16384},
                    SeekCase{"large_units_small_window", "subpictures_large.vob", 16384}),
    [](const testing::TestParamInfo<SeekCase>& seek) { return std::string(seek.param.name); });

/// A unit shown at a time has arrived whole by then (ISO/IEC 13818-1 2.5.2), so a seek with the subpictures
/// drawn reads on only to the packs of the frame sought, not on to the next unit or the end: in a file whose
/// one unit is at the start, the first seek reads the file up to about that frame, a seek to an earlier frame
/// reads next to nothing more, and one further on reads only from where the last walk stopped. Each picture
/// is that of reading in order.
TEST(SubpictureSeeks, ReadOnUpToTheFrameSoughtAndNoFurther) {
    const std::string media = fixture("subpictures_once.vob");
    const auto length = static_cast<int64_t>(read_file(media).size());
    ImporterHost in_order_host;
    in_order_host.info().subpic_render = 1;
    ASSERT_TRUE(in_order_host.open(media)) << testing::PrintToString(in_order_host.take_errors());
    const uint32_t frames = in_order_host.info().frame_count;
    ASSERT_EQ(frames, 750u);
    std::vector<Picture> in_order;
    for (uint32_t frame = 0; frame < frames; ++frame) {
        ASSERT_EQ(frame == 0 ? mpegInSeekFrame(&in_order_host.info(), 0)
                             : mpegInGetNextFrame(&in_order_host.info()),
                  0u)
            << frame;
        in_order.push_back(copy_i420(in_order_host.info()));
    }
    ASSERT_NE(in_order[30], in_order[60]) << "the unit is shown from 0.5 s to 2 s";

    // The same seeks in an instance that draws none read what the video needs; the difference is what the
    // subpictures cost.
    HostFiles files, video_files;  // They outlive the instances, which close their files through them.
    ImporterHost host, video_host;
    host.info().subpic_render = 1;
    files.install(host.info(), length);
    video_files.install(video_host.info(), length);
    ASSERT_TRUE(host.open(media)) << testing::PrintToString(host.take_errors());
    ASSERT_TRUE(video_host.open(media)) << testing::PrintToString(video_host.take_errors());
    struct Seek {
        uint32_t frame;
        int64_t most_read;  ///< Hundredths of the file.
    };
    // The second frame lies before the first; the third and the last past it; the fourth shows the unit.
    for (const Seek seek : {Seek{375, 60}, Seek{200, 3}, Seek{560, 35}, Seek{30, 3}, Seek{749, 35}}) {
        SCOPED_TRACE(seek.frame);
        const int64_t before = files.bytes_read - video_files.bytes_read;
        ASSERT_EQ(mpegInSeekFrame(&host.info(), seek.frame), 0u);
        ASSERT_EQ(mpegInSeekFrame(&video_host.info(), seek.frame), 0u);
        EXPECT_EQ(copy_i420(host.info()), in_order[seek.frame]);
        const int64_t read = files.bytes_read - video_files.bytes_read - before;
        EXPECT_LT(read, length * seek.most_read / 100)
            << read << " bytes read for the subpictures of " << length;
    }
    // The searches of a host that reads the file itself call its callbacks on its thread only.
    EXPECT_EQ(files.calls_off_thread.load(), 0);
}

/// The pictures of every frame read in order with the subpictures drawn; fewer when one fails.
std::vector<Picture> drawn_in_order(const std::string& media) {
    ImporterHost host;
    host.info().subpic_render = 1;
    std::vector<Picture> pictures;
    if (!host.open(media)) return pictures;
    for (uint32_t frame = 0; frame < host.info().frame_count; ++frame) {
        if ((frame == 0 ? mpegInSeekFrame(&host.info(), 0) : mpegInGetNextFrame(&host.info())) != 0) break;
        pictures.push_back(copy_i420(host.info()));
    }
    return pictures;
}

/// The bytes that the subpictures cost the seeks to `frames` of a file whose one unit is at the start, with a
/// search window of `window` bytes (0 for the default), and whether each picture is the one of `in_order`.
struct SubpictureReading {
    int64_t bytes = 0;
    std::vector<uint32_t> wrong;
};

SubpictureReading subpicture_reading(const std::string& media, uint32_t window,
                                     std::span<const uint32_t> frames, const std::vector<Picture>& in_order) {
    const auto length = static_cast<int64_t>(std::filesystem::file_size(media));
    HostFiles files, video_files;  // They outlive the instances, which close their files through them.
    ImporterHost host, video_host;
    host.info().subpic_render = 1;
    host.info().scan_window = window;
    video_host.info().scan_window = window;
    files.install(host.info(), length);
    video_files.install(video_host.info(), length);
    SubpictureReading reading;
    if (!host.open(media) || !video_host.open(media)) {
        reading.wrong.assign(frames.begin(), frames.end());
        return reading;
    }
    for (const uint32_t frame : frames) {
        if (mpegInSeekFrame(&host.info(), frame) != 0 || mpegInSeekFrame(&video_host.info(), frame) != 0 ||
            copy_i420(host.info()) != in_order[frame])
            reading.wrong.push_back(frame);
    }
    reading.bytes = files.bytes_read - video_files.bytes_read;
    return reading;
}

/// A search back over many windows reads each byte of them once: a window does not read on into the one
/// above it, which was read already. So the seeks read for their subpictures what they read with one window
/// that holds the whole file, give or take a pack a window.
TEST(SubpictureSeeks, ASearchBackOverManyWindowsReadsEachByteOnce) {
    const std::string media = fixture("subpictures_once.vob");
    const std::vector<Picture> in_order = drawn_in_order(media);
    ASSERT_EQ(in_order.size(), 750u);
    // Far on, back, and on past where the first walk stopped.
    const std::vector<uint32_t> seeks = {375, 120, 700};
    const SubpictureReading whole = subpicture_reading(media, 64 << 20, seeks, in_order);
    EXPECT_EQ(whole.wrong, std::vector<uint32_t>{});
    ASSERT_GT(whole.bytes, 0);
    const auto length = static_cast<int64_t>(std::filesystem::file_size(media));
    for (const uint32_t window : {0u, 256u << 10, 64u << 10}) {
        SCOPED_TRACE(window);
        const SubpictureReading windows = subpicture_reading(media, window, seeks, in_order);
        EXPECT_EQ(windows.wrong, std::vector<uint32_t>{});
        const int64_t window_count = length / (window ? window : 3 << 20) + 1;
        EXPECT_LE(windows.bytes, whole.bytes + window_count * 4096)
            << windows.bytes << " bytes read with windows of " << window << ", " << whole.bytes
            << " with one";
    }
}

/// Where the library reads the file itself, a seek's search for the unit shown runs beside the decoding of
/// the video, through a demuxer of its own over the same file; where that file is gone or has changed since
/// the open, it runs as the video is followed. Each picture is that of reading in order either way.
TEST(SubpictureSeeks, DrawAsInOrderWhetherOrNotTheFileOpensAgain) {
    const std::string media = fixture("subpictures_once.vob");
    const std::vector<Picture> in_order = drawn_in_order(media);
    ASSERT_EQ(in_order.size(), 750u);
    enum class Afterwards { kept, touched, removed };
    for (const Afterwards afterwards : {Afterwards::kept, Afterwards::touched, Afterwards::removed}) {
        SCOPED_TRACE(static_cast<int>(afterwards));
        const ScratchFolder folder;
        const std::string copy = folder.file("copy.vob");
        std::filesystem::copy_file(media, copy);
        ImporterHost host;
        host.info().subpic_render = 1;
        ASSERT_TRUE(host.open(copy)) << testing::PrintToString(host.take_errors());
        if (afterwards == Afterwards::touched) {
            std::filesystem::last_write_time(copy,
                                             std::filesystem::last_write_time(copy) + std::chrono::hours(1));
        } else if (afterwards == Afterwards::removed) {
            std::filesystem::remove(copy);
        }
        std::vector<uint32_t> wrong;
        for (const uint32_t frame : {375u, 120u, 700u, 30u, 749u, 376u}) {
            if (mpegInSeekFrame(&host.info(), frame) != 0 || copy_i420(host.info()) != in_order[frame])
                wrong.push_back(frame);
        }
        EXPECT_EQ(wrong, std::vector<uint32_t>{});
    }
}

/// The files of this process that are open on `path`.
size_t open_handles_on(const std::string& path) {
    const std::filesystem::path file = std::filesystem::canonical(path);
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == file) ++count;
    }
    return count;
}

/// The subpicture reader's demuxer of its own, made by the first search beside the video, sleeps with the
/// instance's: asleep, the instance holds no handle on the file, and it wakes to draw as reading in order.
TEST(SubpictureSeeks, TheSearchesOwnFileSleepsWithTheInstance) {
    const std::string media = fixture("subpictures_once.vob");
    const std::vector<Picture> in_order = drawn_in_order(media);
    ASSERT_EQ(in_order.size(), 750u);
    ImporterHost host;
    host.info().subpic_render = 1;
    ASSERT_TRUE(host.open(media)) << testing::PrintToString(host.take_errors());
    ASSERT_EQ(mpegInSeekFrame(&host.info(), 700), 0u);
    EXPECT_EQ(copy_i420(host.info()), in_order[700]);
    mpegInSleepFiles(&host.info());
    EXPECT_EQ(open_handles_on(media), 0u);
    ASSERT_EQ(mpegInWakeFiles(&host.info()), 0) << testing::PrintToString(host.take_errors());
    for (const uint32_t frame : {40u, 749u, 701u}) {
        ASSERT_EQ(mpegInSeekFrame(&host.info(), frame), 0u);
        EXPECT_EQ(copy_i420(host.info()), in_order[frame]) << frame;
    }
}

/// The units of the subpicture stream of the DVD's first title, as FFmpeg's demuxer gives them.
struct Unit {
    int64_t time;
    Bytes bytes;
};

std::vector<Unit> reference_units(const std::string& path, size_t count) {
    std::vector<Unit> units;
    const Bytes data = ffmpeg_output(path, "-map 0:s -c copy -f data");
    size_t offset = 0;
    for (const std::string& line : lines_of(
             "ffprobe -v error -select_streams s -show_entries packet=pts,size -of csv=p=0 '" + path + "'")) {
        if (units.size() == count) break;
        const size_t comma = line.find(',');
        const size_t size = std::stoul(line.substr(comma + 1));
        units.push_back({std::stoll(line.substr(0, comma)) * 300,
                         Bytes(data.begin() + ptrdiff_t(offset), data.begin() + ptrdiff_t(offset + size))});
        offset += size;
    }
    return units;
}

class SubpictureUnits : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.open(disc_.file("VTS_01_0.IFO"))) << testing::PrintToString(host_.take_errors());
        ASSERT_EQ(host_.info().subpic_present, 1u);
    }

    DvdDisc disc_;
    ImporterHost host_;
};

TEST_F(SubpictureUnits, AreTheTitlesUnitsWithTheirTimes) {
    // Title 1 shows five units; the sixth of the video objects is title 2's.
    const std::vector<Unit> expected = reference_units(DvdDisc::original("VTS_01_1.VOB"), 5);
    ASSERT_EQ(expected.size(), 5u);
    for (const Unit& unit : expected) {
        subpic_info asked{};
        ASSERT_EQ(mpegInGetNextSubpicChunk(&host_.info(), &asked), 0u);
        EXPECT_EQ(asked.size, int32_t(unit.bytes.size()));
        EXPECT_EQ(asked.time, unit.time);
        Bytes buffer(unit.bytes.size() + 10);
        subpic_info record{.buffer = buffer.data(), .size = int32_t(buffer.size())};
        ASSERT_EQ(mpegInGetNextSubpicChunk(&host_.info(), &record), 0u);
        ASSERT_EQ(record.size, int32_t(unit.bytes.size()));
        EXPECT_EQ(record.time, unit.time);
        buffer.resize(size_t(record.size));
        EXPECT_EQ(buffer, unit.bytes);
    }
    subpic_info end{};
    EXPECT_EQ(mpegInGetNextSubpicChunk(&host_.info(), &end), 0u);
    EXPECT_EQ(end.size, 0);
}

// After a seek of the video the host reads on from the unit after the one shown at the frame sought, also
// while it has none drawn.
TEST_F(SubpictureUnits, FollowTheSeeksOfTheVideo) {
    const std::vector<Unit> units = reference_units(DvdDisc::original("VTS_01_1.VOB"), 5);
    ASSERT_EQ(units.size(), 5u);
    for (const uint32_t frame : {75u, 0u, 50u, 100u, 30u}) {
        ASSERT_EQ(mpegInSeekFrame(&host_.info(), frame), 0u) << frame;
        const int64_t time = host_.info().picture_time;
        const auto after = std::ranges::find_if(units, [&](const Unit& unit) { return unit.time > time; });
        ASSERT_NE(after, units.end()) << frame;
        Bytes buffer(after->bytes.size() + 10);
        subpic_info record{.buffer = buffer.data(), .size = int32_t(buffer.size())};
        ASSERT_EQ(mpegInGetNextSubpicChunk(&host_.info(), &record), 0u);
        EXPECT_EQ(record.time, after->time) << "after the seek to frame " << frame;
        buffer.resize(size_t(std::max(record.size, 0)));
        EXPECT_EQ(buffer, after->bytes) << "after the seek to frame " << frame;
    }
}

// A buffer too small for the unit gets nothing, and the call says so: a host that took its result of 0 for
// a unit would read its buffer's old bytes as one, and get them again at every call.
TEST_F(SubpictureUnits, ABufferTooSmallIsRefusedAndTheUnitStaysNext) {
    subpic_info asked{};
    ASSERT_EQ(mpegInGetNextSubpicChunk(&host_.info(), &asked), 0u);
    ASSERT_GT(asked.size, 1);
    Bytes buffer(size_t(asked.size), 0xEE);
    subpic_info small{.buffer = buffer.data(), .size = asked.size - 1};
    host_.take_errors();
    EXPECT_EQ(mpegInGetNextSubpicChunk(&host_.info(), &small), 1u);
    EXPECT_EQ(small.size, asked.size - 1);
    EXPECT_TRUE(host_.has_error("Subpic buffer size is too small"));
    EXPECT_TRUE(std::ranges::all_of(buffer, [](uint8_t byte) { return byte == 0xEE; }));
    subpic_info fitting{.buffer = buffer.data(), .size = asked.size};
    ASSERT_EQ(mpegInGetNextSubpicChunk(&host_.info(), &fitting), 0u);
    EXPECT_EQ(fitting.size, asked.size);
    EXPECT_EQ(fitting.time, asked.time);

    EXPECT_EQ(mpegInGetNextSubpicChunk(&host_.info(), nullptr), 1u);
    EXPECT_TRUE(host_.has_error("Invalid subpic_info parameter"));
}

}  // namespace
}  // namespace trovix::test
