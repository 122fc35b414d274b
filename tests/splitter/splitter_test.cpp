// The splitter family through its exported functions and the real demuxer: split points by byte and by
// time, and pieces of the file cut at them, which ffmpeg must decode from their first byte.
#include <trovix/mpegsplit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "tests/support/media.h"

namespace trovix::test {
namespace {

/// A host that reads the file itself through the splitter's callbacks.
class SplitHost {
public:
    explicit SplitHost(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
        callback_record callbacks{};
        callbacks.app = this;
        callbacks.err_printf = on_error;
        info_ = mpegInCreate(&callbacks, nullptr);
        mpegInSetComponentPath(info_, 0, 0, TROVIX_BIN_DIR "/");
        info_->split_read = [](void* handle, uint8_t* buffer, uint32_t count) {
            return static_cast<int32_t>(std::fread(buffer, 1, count, static_cast<std::FILE*>(handle)));
        };
        info_->split_seek = [](void* handle, int64_t position) -> int64_t {
            return std::fseek(static_cast<std::FILE*>(handle), static_cast<long>(position), SEEK_SET) == 0
                       ? position
                       : -1;
        };
        info_->file_length = static_cast<int64_t>(std::filesystem::file_size(path));
    }
    SplitHost(const SplitHost&) = delete;
    SplitHost& operator=(const SplitHost&) = delete;
    ~SplitHost() {
        mpegSplitClose(info_);
        mpegInFree(info_);
        if (file_) std::fclose(file_);
    }

    mpegInInfo& info() { return *info_; }
    uint64_t handle() const { return reinterpret_cast<uintptr_t>(file_); }
    std::string errors() const {
        std::string text;
        for (const std::string& error : errors_) text += error + "\n";
        return text;
    }
    bool has_error(const std::string& text) const { return errors().find(text) != std::string::npos; }

private:
    static int on_error(void* app, const char* format, ...) {
        char text[1024];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        static_cast<SplitHost*>(app)->errors_.emplace_back(text);
        return 0;
    }

    std::FILE* file_;
    mpegInInfo* info_ = nullptr;
    std::vector<std::string> errors_;
};

struct Points {
    uint64_t start_time = 0;
    uint64_t start_value = 0;
    uint64_t end_time = 0;
    uint64_t end_value = 0;
};

Points split_at(SplitHost& host, int64_t time) {
    Points points;
    EXPECT_EQ(mpegSplitSeekTime(&host.info(), time, &points.start_time, &points.start_value, &points.end_time,
                                &points.end_value, host.handle(), 0),
              0)
        << host.errors();
    return points;
}

/// The pictures that ffmpeg decodes from a file, as I420 frames of `frame_bytes` each.
std::vector<Bytes> decoded_pictures(const std::string& path, size_t frame_bytes) {
    const Bytes raw = output_of("ffmpeg -nostdin -v quiet -i '" + path +
                                "' -map 0:v:0 -an -vsync passthrough -f rawvideo -pix_fmt yuv420p -");
    std::vector<Bytes> pictures;
    for (size_t offset = 0; offset + frame_bytes <= raw.size(); offset += frame_bytes) {
        pictures.emplace_back(raw.begin() + static_cast<ptrdiff_t>(offset),
                              raw.begin() + static_cast<ptrdiff_t>(offset + frame_bytes));
    }
    return pictures;
}

class SplitterTest : public ::testing::TestWithParam<std::tuple<const char*, uint32_t>> {};

TEST_P(SplitterTest, PiecesCutAtTheSplitPointsBeginOnAGroupOfPicturesAndDecode) {
    const auto& [name, scan_mode] = GetParam();
    const std::string path = fixture(name);
    SplitHost host(path);
    host.info().scan_mode = scan_mode;
    ASSERT_EQ(mpegSplitOpenFile(&host.info(), host.handle()), 0) << host.errors();
    mpegInInfo& info = host.info();
    ASSERT_TRUE(info.video_present);
    ASSERT_GT(info.frame_count, 24u);
    const Bytes file = read_file(path);

    // Split points by time, and the same points again by the byte positions they gave.
    const int64_t frame_ticks = static_cast<int64_t>(27'000'000 / info.frame_rate + 0.5);
    std::vector<uint64_t> cuts;
    std::vector<uint64_t> cut_times;
    for (uint32_t frame = 0; frame < info.frame_count; frame += 10) {
        const Points points = split_at(host, frame * frame_ticks);
        EXPECT_LE(points.start_time, points.end_time);
        EXPECT_LE(points.start_value, points.end_value);
        EXPECT_NEAR(double(points.end_time), double(frame * frame_ticks), double(frame_ticks) / 2);
        uint64_t time_of_byte = 0;
        ASSERT_EQ(mpegSplitSeekByte(&info, static_cast<int64_t>(points.start_value), &time_of_byte,
                                    host.handle(), 0),
                  0)
            << host.errors();
        // The byte of a key picture is split at that key picture, not at the one before it.
        EXPECT_EQ(time_of_byte, points.start_time) << "byte " << points.start_value;
        if (cuts.empty() || cuts.back() != points.start_value) {
            cuts.push_back(points.start_value);
            cut_times.push_back(points.start_time);
        }
    }
    ASSERT_GE(cuts.size(), 2u);
    // Each piece from one split point to the next starts with the key picture of its group: the first picture
    // that ffmpeg shows of it is the whole file's picture at the split's start time.
    const size_t frame_bytes = size_t{info.width} * info.height * 3 / 2;
    const std::vector<Bytes> whole = decoded_pictures(path, frame_bytes);
    ASSERT_EQ(whole.size(), info.frame_count);
    cuts.push_back(file.size());
    ScratchFolder folder;
    const std::string extension = std::filesystem::path(path).extension().string();
    for (size_t n = 0; n + 1 < cuts.size(); ++n) {
        const std::string piece = folder.file("piece" + std::to_string(n) + extension);
        write_file(piece, std::span(file).subspan(cuts[n], cuts[n + 1] - cuts[n]));
        const std::vector<Bytes> pictures = decoded_pictures(piece, frame_bytes);
        ASSERT_FALSE(pictures.empty()) << "piece " << n << " at byte " << cuts[n];
        const auto key_frame = static_cast<size_t>((double(cut_times[n]) + frame_ticks / 2) / frame_ticks);
        ASSERT_LT(key_frame, whole.size());
        const auto first = std::find(whole.begin(), whole.end(), pictures.front());
        ASSERT_TRUE(first != whole.end()) << "piece " << n << " shows no picture of the file first";
        EXPECT_EQ(size_t(first - whole.begin()), key_frame) << "piece " << n;
        EXPECT_GE(pictures.size(), 2u) << "piece " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SplitterTest,
                         ::testing::Combine(::testing::Values("va_closed_gop.vob", "va_open_gop.ts"),
                                            ::testing::Values(1u, 0u)));

TEST(Splitter, ATimeFindsTheFrameShownThenWhenEachFrameIsShownTwice) {
    const std::string path = fixture("sp_doubled_frames.mpg");
    SplitHost host(path);
    ASSERT_EQ(mpegSplitOpenFile(&host.info(), host.handle()), 0) << host.errors();
    mpegInInfo& info = host.info();
    ASSERT_EQ(info.video_frame_rate_code, 6u);
    ASSERT_EQ(info.delivered_frame_rate, 25.0);
    ASSERT_EQ(info.frame_count, 100u);
    // A picture is shown for 1/25 s, two periods of the coded rate.
    constexpr int64_t kShown = 27'000'000 / 25;
    for (const int64_t frame : {1, 10, 37, 99}) {
        const Points points = split_at(host, frame * kShown);
        EXPECT_EQ(points.end_time, uint64_t(frame * kShown)) << "frame " << frame;
    }
}

/// Where frame `n` of film under 3:2 pulldown begins, in ticks from the video's start: the cadence shows the
/// frames for three and two fields (or, at 60000/1001, frame periods) in turn, from a frame of three on.
int64_t pulldown_frame_time(int64_t n) {
    constexpr int64_t kField = 27'000'000LL * 1001 / 60'000;
    return (5 * (n / 2) + 3 * (n % 2)) * kField;
}

/// The time of each picture that ffprobe decodes, in display order, in 27 MHz ticks from the first.
std::vector<int64_t> ffprobe_frame_times(const std::string& path) {
    const Bytes text = output_of(
        "ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp -of csv=p=0 '" +
        path + "'");
    std::vector<int64_t> times;
    std::string line;
    for (const uint8_t byte : text) {
        if (byte != '\n') {
            if (byte != ',' && byte != ' ') line += static_cast<char>(byte);
            continue;
        }
        if (!line.empty()) times.push_back(std::stoll(line) * 300);
        line.clear();
    }
    const int64_t first = times.empty() ? 0 : times.front();
    for (int64_t& time : times) time -= first;
    return times;
}

// Under pulldown the frames are shown for unequal times. A time split finds the frame that begins nearest to
// the time, the later one of two as near: each frame's own time gives that frame, and so does each time on
// its side of the point halfway to the next. The frame found is told by its time stamp, as ffprobe reads it.
TEST(Splitter, ATimeUnderPulldownFindsTheNearestFrame) {
    for (const char* name : {"va_pulldown.mpg", "va_pulldown_60p.mpg"}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        const std::vector<int64_t> stamps = ffprobe_frame_times(path);
        SplitHost host(path);
        ASSERT_EQ(mpegSplitOpenFile(&host.info(), host.handle()), 0) << host.errors();
        ASSERT_NE(host.info().delivered_frame_rate, host.info().frame_rate);
        const auto frames = static_cast<int64_t>(host.info().frame_count);
        ASSERT_EQ(static_cast<size_t>(frames), stamps.size());
        for (int64_t n = 0; n + 1 < frames; ++n) {
            const int64_t begins = pulldown_frame_time(n);
            const int64_t halfway = (begins + pulldown_frame_time(n + 1) + 1) / 2;
            struct Probe {
                int64_t time;
                int64_t frame;
            };
            for (const Probe probe : {Probe{begins, n}, Probe{halfway - 1, n}, Probe{halfway, n + 1}}) {
                const Points points = split_at(host, probe.time);
                EXPECT_EQ(points.end_time, uint64_t(stamps[size_t(probe.frame)]))
                    << "frame " << probe.frame << " at " << probe.time;
            }
        }
    }
}

// The transport stream form of the time split takes the frame that has begun at the time: each frame's own
// time and the last tick before the next frame's give that frame. From the index the frame found tells its
// time by its number, as the seeks count it.
TEST(Splitter, ATransportStreamTimeUnderPulldownFindsTheFrameBegun) {
    ScratchFolder folder;
    const std::string path = folder.copy_in(fixture("va_pulldown.ts"));
    const std::string index = folder.file("index.vdx");
    const size_t pictures = ffprobe_frame_times(path).size();
    {
        SplitHost host(path);
        host.info().scan_mode = 0;
        ASSERT_EQ(mpegSplitOpenFile(&host.info(), host.handle()), 0) << host.errors();
        ASSERT_EQ(mpegInSaveIdx(&host.info(), nullptr, index.c_str()), 0) << host.errors();
    }
    SplitHost host(path);
    host.info().file_name = path.c_str();
    ASSERT_EQ(mpegSplitOpenFileTSFile(&host.info(), nullptr, index.c_str(), 1, host.handle()), 0)
        << host.errors();
    host.info().file_name = nullptr;
    ASSERT_EQ(mpegSplitInitTS(&host.info()), 0) << host.errors();
    ASSERT_NE(host.info().delivered_frame_rate, host.info().frame_rate);
    const auto frames = static_cast<int64_t>(host.info().frame_count);
    ASSERT_EQ(static_cast<size_t>(frames), pictures);
    for (int64_t n = 0; n + 1 < frames; ++n) {
        for (const int64_t time : {pulldown_frame_time(n), pulldown_frame_time(n + 1) - 1}) {
            Points points;
            ASSERT_EQ(mpegSplitSeekTimeTS(&host.info(), time, &points.start_time, &points.start_value,
                                          &points.end_time, &points.end_value, host.handle(), 0),
                      0)
                << host.errors();
            EXPECT_EQ(points.end_time, uint64_t(pulldown_frame_time(n))) << "frame " << n << " at " << time;
        }
    }
}

TEST(Splitter, TheTransportStreamFormsGiveTheSplitPointsOfIndexMode) {
    ScratchFolder folder;
    const std::string path = folder.copy_in(fixture("va_open_gop.ts"));
    const std::string index = folder.file("index.vdx");
    std::vector<Points> expected;
    {
        SplitHost host(path);
        host.info().scan_mode = 0;
        ASSERT_EQ(mpegSplitOpenFile(&host.info(), host.handle()), 0) << host.errors();
        ASSERT_EQ(mpegInSaveIdx(&host.info(), nullptr, index.c_str()), 0) << host.errors();
        for (int64_t frame = 0; frame < 75; frame += 7) expected.push_back(split_at(host, frame * 1'080'000));
    }
    SplitHost host(path);
    host.info().file_name = path.c_str();
    ASSERT_EQ(mpegSplitOpenFileTSFile(&host.info(), nullptr, index.c_str(), 1, host.handle()), 0)
        << host.errors();
    host.info().file_name = nullptr;
    ASSERT_EQ(mpegSplitInitTS(&host.info()), 0) << host.errors();
    for (size_t n = 0; n < expected.size(); ++n) {
        Points points;
        ASSERT_EQ(
            mpegSplitSeekTimeTS(&host.info(), int64_t(n) * 7 * 1'080'000 + 540'000, &points.start_time,
                                &points.start_value, &points.end_time, &points.end_value, host.handle(), 0),
            0)
            << host.errors();
        EXPECT_EQ(points.start_value, expected[n].start_value) << "split " << n;
        EXPECT_EQ(points.start_time, expected[n].start_time) << "split " << n;
        EXPECT_EQ(points.end_time, expected[n].end_time) << "split " << n;
        uint64_t time = 0;
        ASSERT_EQ(mpegSplitSeekByteTS(&host.info(), int64_t(points.start_value), &time, host.handle(), 0), 0);
        EXPECT_LE(time, points.start_time);
    }
}

// A probe of a file whose video stream is there but cannot be set up (it has no sequence header) fails, and
// leaves nothing open.
TEST(Splitter, AProbeFailsWhenAStreamCannotBeSetUp) {
    SplitHost host(fixture("va_no_sequence_header.ts"));
    EXPECT_EQ(mpegSplitGetInfo(&host.info(), host.handle()), 1) << host.errors();
    EXPECT_EQ(host.info().video_present, 0u);
    EXPECT_EQ(host.info().file_open, 0u);
    SplitHost sound(fixture("mpeg2_mp2.ts"));
    EXPECT_EQ(mpegSplitGetInfo(&sound.info(), sound.handle()), 0) << sound.errors();
    EXPECT_TRUE(sound.info().video_present && sound.info().audio_present);
}

TEST(Splitter, OpensAreRefusedWithoutWhatTheyNeed) {
    const std::string path = fixture("va_open_gop.ts");
    {
        SplitHost host(path);
        host.info().file_length = 0;
        EXPECT_EQ(mpegSplitOpenFile(&host.info(), host.handle()), 1);
        EXPECT_TRUE(host.has_error("Invalid file length")) << host.errors();
    }
    {
        SplitHost host(path);
        host.info().split_seek = nullptr;
        EXPECT_EQ(mpegSplitOpenFile(&host.info(), host.handle()), 1);
        EXPECT_TRUE(host.has_error("Invalid seek or read callback")) << host.errors();
    }
    SplitHost host(path);
    host.info().output_flags &= ~uint32_t{MPEGIN_OUTPUT_AUDIO};
    ASSERT_EQ(mpegSplitGetInfo(&host.info(), host.handle()), 0) << host.errors();
    EXPECT_TRUE(host.info().video_present);
    EXPECT_EQ(host.info().file_open, 0u);
    ASSERT_EQ(mpegSplitOpenFile(&host.info(), host.handle()), 0) << host.errors();
    EXPECT_EQ(mpegSplitOpenFile(&host.info(), host.handle()), 1);
    EXPECT_TRUE(host.has_error("An MPEG file is already open"));
    uint64_t time = 0;
    EXPECT_EQ(mpegSplitSeekByte(&host.info(), -1, &time, host.handle(), 0), 1);
    EXPECT_TRUE(host.has_error("Invalid parameter"));
    host.info().no_time_seek = 1;
    Points points;
    EXPECT_EQ(mpegSplitSeekTime(&host.info(), 0, &points.start_time, &points.start_value, &points.end_time,
                                &points.end_value, host.handle(), 0),
              1);
    EXPECT_TRUE(host.has_error("No time seeking is available"));
    // Asked for audio in a file without it, the split is on the video.
    host.info().no_time_seek = 0;
    EXPECT_EQ(mpegSplitSeekByte(&host.info(), 0, &time, host.handle(), 1), 0) << host.errors();
    EXPECT_EQ(time, 0u);
}

// Split on the audio at a byte: the time of the first frame from there, which grows with the byte. A DTS
// frame found there is taken as it is, as no header check of the importer tells a DTS frame's successor.
TEST(Splitter, AudioSplitsByByteFindAFrameInEachFormat) {
    for (const char* name : {"mp2_mono.ts", "dts_surround.ts"}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        SplitHost host(path);
        host.info().audio_passthrough = 1;  // DTS is never decoded.
        ASSERT_EQ(mpegSplitOpenFile(&host.info(), host.handle()), 0) << host.errors();
        ASSERT_TRUE(host.info().audio_present);
        const auto size = static_cast<int64_t>(read_file(path).size());
        uint64_t previous = 0;
        for (const int64_t byte : {size / 4, size / 2, size * 3 / 4}) {
            uint64_t time = 0;
            ASSERT_EQ(mpegSplitSeekByte(&host.info(), byte, &time, host.handle(), 1), 0)
                << "byte " << byte << ": " << host.errors();
            EXPECT_GT(time, previous) << "byte " << byte;
            // Three seconds of audio spread over the file.
            EXPECT_NEAR(double(time), 3.0 * 27'000'000 * double(byte) / double(size), 27'000'000 * 0.3)
                << "byte " << byte;
            previous = time;
        }
    }
}

// Split on the audio at a time: the byte given is that of the frame that holds the time, in the same PES
// packet, not of a frame a decoder would start from before it (Layer III takes a second of them): a split
// by that byte finds that time again.
TEST(Splitter, AudioSplitsByTimeGiveTheByteOfTheFrameAtThatTime) {
    for (const char* name : {"mp3_stereo.ts", "mp2_mono.ts"}) {
        SCOPED_TRACE(name);
        SplitHost host(fixture(name));
        ASSERT_EQ(mpegSplitOpenFile(&host.info(), host.handle()), 0) << host.errors();
        ASSERT_TRUE(host.info().audio_present);
        for (const int64_t time : {int64_t{13'500'000}, int64_t{40'500'000}, int64_t{67'000'000}}) {
            SCOPED_TRACE(time);
            Points points;
            ASSERT_EQ(mpegSplitSeekTime(&host.info(), time, &points.start_time, &points.start_value,
                                        &points.end_time, &points.end_value, host.handle(), 1),
                      0)
                << host.errors();
            EXPECT_NEAR(double(points.start_time), double(time), 27'000'000 * 0.05);
            uint64_t found = 0;
            ASSERT_EQ(mpegSplitSeekByte(&host.info(), static_cast<int64_t>(points.start_value), &found,
                                        host.handle(), 1),
                      0)
                << host.errors();
            // The first frame of the packet that holds the frame: a packet carries a fraction of a second.
            EXPECT_LE(found, points.start_time);
            EXPECT_LT(double(points.start_time - found), 27'000'000 * 0.25);
        }
    }
}

// Elementary AC-3 whose syncframes each come after a 16-byte block: an audio split point names a frame by the
// first byte of its block, which a cut there keeps with the frame. A byte split there or inside the block
// gives back that frame's time, from the frame's place in the stream; one inside the frame gives the next
// frame's.
TEST(Splitter, AudioSplitsOfAc3WithABlockBeforeEachFrameNameTheBlock) {
    const std::string path = fixture("ac3_surround_prefixed.ac3");
    const Bytes bytes = read_file(path);
    constexpr int64_t kFrameAndBlock = 1792 + 16;  // 448 kbit/s at 48 kHz (ATSC A/52 table 5.18)
    constexpr int64_t kFrameTicks = int64_t{1536} * 27'000'000 / 48'000;
    SplitHost host(path);
    ASSERT_EQ(mpegSplitOpenFile(&host.info(), host.handle()), 0) << host.errors();
    ASSERT_TRUE(host.info().audio_present);
    ASSERT_EQ(host.info().ac3_frame_prefix, 1u);
    for (const int64_t frame : {0, 1, 37, 90}) {
        SCOPED_TRACE(frame);
        const int64_t time = frame * kFrameTicks + kFrameTicks / 3;
        Points points;
        ASSERT_EQ(mpegSplitSeekTime(&host.info(), time, &points.start_time, &points.start_value,
                                    &points.end_time, &points.end_value, host.handle(), 1),
                  0)
            << host.errors();
        EXPECT_EQ(points.start_value, static_cast<uint64_t>(frame * kFrameAndBlock));
        ASSERT_LT(points.start_value + 17, bytes.size());
        EXPECT_EQ(bytes[points.start_value + 16], 0x0B);
        EXPECT_EQ(bytes[points.start_value + 17], 0x77);
        for (const int64_t into : {int64_t{0}, int64_t{8}, int64_t{16}, int64_t{17}, int64_t{900}}) {
            uint64_t found = 0;
            ASSERT_EQ(mpegSplitSeekByte(&host.info(), static_cast<int64_t>(points.start_value) + into, &found,
                                        host.handle(), 1),
                      0)
                << "byte " << points.start_value + into << ": " << host.errors();
            EXPECT_EQ(found, static_cast<uint64_t>((into <= 16 ? frame : frame + 1) * kFrameTicks))
                << "byte " << points.start_value + into;
        }
    }
}

// The audio argument of a byte split on the video is its mode: 2 or more gives the time of the first picture
// read from the byte on, where 0 gives that of the key picture at or before it. The pictures are the
// packets that ffprobe lists, at their positions, in reading order.
TEST(Splitter, AByteSplitOnTheVideoTakesTheAudioArgumentAsItsMode) {
    const std::string path = fixture("va_open_gop.ts");
    SplitHost host(path);
    // The search starts at the byte itself, not a window before the end of this short file.
    host.info().scan_window = 16384;
    ASSERT_EQ(mpegSplitOpenFile(&host.info(), host.handle()), 0) << host.errors();
    const Bytes listed = output_of(
        "ffprobe -v error -select_streams v:0 -show_entries packet=pos,pts,flags "
        "-of csv=p=0 '" +
        path + "'");
    struct Packet {
        int64_t pts;
        int64_t pos;
        bool key;
    };
    std::vector<Packet> packets;
    std::string text(listed.begin(), listed.end());
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        const size_t comma = line.find(',');
        packets.push_back({std::stoll(line.substr(0, comma)), std::stoll(line.substr(comma + 1)),
                           line.find(",K") != std::string::npos});
    }
    ASSERT_GT(packets.size(), 30u);
    int64_t first = packets.front().pts;
    for (const Packet& packet : packets) first = std::min(first, packet.pts);
    int mid_group = 0;
    for (size_t n = 1; n + 1 < packets.size(); n += 5) {
        const Packet& packet = packets[n];
        SCOPED_TRACE("packet " + std::to_string(n) + " at byte " + std::to_string(packet.pos));
        uint64_t picture = 0;
        ASSERT_EQ(mpegSplitSeekByte(&host.info(), packet.pos, &picture, host.handle(), 2), 0)
            << host.errors();
        EXPECT_EQ(picture, uint64_t(packet.pts - first) * 300);
        uint64_t key = 0;
        ASSERT_EQ(mpegSplitSeekByte(&host.info(), packet.pos, &key, host.handle(), 0), 0) << host.errors();
        if (!packet.key) {
            EXPECT_NE(key, picture);
            ++mid_group;
        }
    }
    EXPECT_GT(mid_group, 3);
}

/// The video packets of a file as ffprobe lists them: byte position, time in 27 MHz ticks, key frame.
struct ListedPacket {
    int64_t position;
    int64_t time;
    bool key;
};

std::vector<ListedPacket> listed_video_packets(const std::string& path) {
    const Bytes listed = output_of(
        "ffprobe -v error -select_streams v:0 -show_entries packet=pos,pts_time,flags -of csv=p=0 '" + path +
        "'");
    std::vector<ListedPacket> packets;
    std::istringstream lines(std::string(listed.begin(), listed.end()));
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        if (line.empty() || comma == std::string::npos) continue;
        const std::string time = line.substr(0, comma);
        packets.push_back({std::stoll(line.substr(comma + 1)),
                           time == "N/A" ? -1 : std::llround(std::stod(time) * 27'000'000.0),
                           line.find(",K") != std::string::npos});
    }
    return packets;
}

// A byte split answers the key picture whose packet is the last to begin at or before the byte: at the key
// picture's first byte, one byte after it and at the last byte before the next key picture, whether each
// picture has a time stamp of its own or the times come from the time codes of the groups (where ffprobe
// gives a key picture no time, its own first byte's answer stands for it). The byte before a key picture
// belongs to the group before it.
TEST(Splitter, AByteSplitsAtTheLastKeyPictureThatBeginsAtOrBeforeIt) {
    for (const char* name : {"va_open_gop.ts", "va_interlaced.ts", "va_progressive.m2v"}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        SplitHost host(path);
        host.info().no_time_seek = 1;
        ASSERT_EQ(mpegSplitOpenFile(&host.info(), host.handle()), 0) << host.errors();
        const std::vector<ListedPacket> packets = listed_video_packets(path);
        int64_t first = INT64_MAX;
        std::vector<ListedPacket> keys;
        for (const ListedPacket& packet : packets) {
            if (packet.time >= 0) first = std::min(first, packet.time);
            if (packet.key) keys.push_back(packet);
        }
        ASSERT_GE(keys.size(), 3u);
        std::vector<std::string> wrong;
        const auto answer = [&](int64_t byte, uint64_t& time) {
            return mpegSplitSeekByte(&host.info(), byte, &time, host.handle(), 0);
        };
        const auto check = [&](int64_t byte, const ListedPacket& key) {
            uint64_t expected = uint64_t(key.time - first);
            if (key.time < 0 && answer(key.position, expected) != 0) expected = UINT64_MAX;
            uint64_t time = 0;
            const uint32_t result = answer(byte, time);
            // ffprobe's times are rounded to the microsecond.
            if (result != 0 || std::llabs(int64_t(time) - int64_t(expected)) > 27) {
                wrong.push_back("byte " + std::to_string(byte) + ": " + std::to_string(result) + ", " +
                                std::to_string(time) + " for " + std::to_string(expected));
            }
        };
        uint64_t before = 0;
        for (size_t n = 0; n + 1 < keys.size(); ++n) {
            uint64_t time = 0;
            if (answer(keys[n].position, time) != 0 || (n > 0 && time <= before))
                wrong.push_back("key " + std::to_string(n) + " does not follow the one before");
            before = time;
            check(keys[n].position, keys[n]);
            check(keys[n].position + 1, keys[n]);
            check(keys[n + 1].position - 1, keys[n]);
        }
        EXPECT_EQ(wrong, std::vector<std::string>{}) << host.errors();
    }
}

// Scan mode cannot count the pictures of an elementary stream. A host that may ask for a time is refused as
// the index-mode policy says; one that never does needs no count, and the open goes on without an index.
TEST(Splitter, WithoutTimeSeeksAnOpenNeedsNoFrameCount) {
    const std::string path = fixture("elementary.m2v");
    {
        SplitHost host(path);
        host.info().index_mode_policy = MPEGIN_INDEX_NEVER;
        EXPECT_EQ(mpegSplitOpenFile(&host.info(), host.handle()), 1);
        EXPECT_EQ(host.info().index_mode_required, 1u);
    }
    SplitHost host(path);
    host.info().index_mode_policy = MPEGIN_INDEX_NEVER;
    host.info().no_time_seek = 1;
    ASSERT_EQ(mpegSplitOpenFile(&host.info(), host.handle()), 0) << host.errors();
    EXPECT_EQ(host.info().index_mode_required, 0u);
    EXPECT_TRUE(host.info().video_present);
    uint64_t time = 1;
    EXPECT_EQ(mpegSplitSeekByte(&host.info(), 0, &time, host.handle(), 0), 0) << host.errors();
    EXPECT_EQ(time, 0u);
}

}  // namespace
}  // namespace trovix::test
