// The container family's side of the MPEG demuxer: stream formats, whole access units and their times, seeks
// by time and the index, compared with what FFmpeg makes of the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <thread>

#include "tests/modules_demux/mp2_module.h"

namespace trovix::test {
namespace {

// Opens fixture files with ContainerDemuxer, reads their streams through ContainerParser as lists
// of Units, and checks those against two sources. Formats and packets are held against the text
// that ffprobe prints for the same stream, found through a selector built from the stream's ids.
// Seeks, index entries, sleeping parsers, growing files and threads are held against a plain read
// of all units from a parser of their own, so the packet comparison carries the weight of the
// others. Times in the records count 27 MHz ticks, so 13,500,000 is half a second, and are divided
// by this constant before they meet ffprobe's seconds.
constexpr double kTicksPerSecond = 27e6;

// Empty fields between separators are kept, so later fields keep their positions, but one after a
// last separator is not: "a,,b" gives three fields, "a,b," gives two and an empty line none.
std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
    return fields;
}

/// How ffprobe selects a stream of the module's: by its PES or sub-stream id, or its PID.
std::string ffprobe_selector(const mp2_file_info& file, const mp2_stream_format& format) {
    // An elementary file has a single stream, so its index is enough.
    if (file.file_kind == MP2_FILE_ELEMENTARY) return "0";
    if (file.file_kind == MPEG_FILE_TRANSPORT) return "i:" + std::to_string(format.pid);
    // A pid above 0xFF marks a stream told apart by its sub-stream id. Otherwise the id is the PES
    // stream id with 0x100 set: stream id 0xE0 gives 0x1E0, which is passed in decimal as "i:480".
    const uint32_t id = format.pid > 0xFF ? format.sub_stream_id : 0x100 | format.stream_id;
    return "i:" + std::to_string(id);
}

struct FfprobePacket {
    std::optional<double> pts;  ///< Seconds.
    int64_t size;
    // Set from ffprobe's flags field, which begins with K for a key packet.
    bool key;
    std::optional<double> duration;
};

std::vector<FfprobePacket> ffprobe_packets(const std::string& path, const std::string& selector) {
    // The fields are read back by position, in the order in which ffprobe prints them: time,
    // duration, size, flags.
    const Bytes text =
        output_of("ffprobe -v fatal -select_streams " + selector +
                  " -show_entries packet=pts_time,duration_time,size,flags -of csv=p=0 '" + path + "'");
    std::vector<FfprobePacket> packets;
    std::istringstream lines(std::string(text.begin(), text.end()));
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> fields = split(line, ',');
        // Blank or short lines are no packets; skipping them also keeps the accesses up to
        // fields[3] in range.
        if (fields.size() < 4) continue;
        const auto seconds = [](const std::string& field) {
            // ffprobe prints N/A for a packet without a time. It must not reach std::stod, which
            // throws on text that is no number.
            return field == "N/A" ? std::nullopt : std::optional(std::stod(field));
        };
        packets.push_back(
            {seconds(fields[0]), std::stoll(fields[2]), fields[3].starts_with('K'), seconds(fields[1])});
    }
    return packets;
}

std::map<std::string, std::string> ffprobe_fields(const std::string& path, const std::string& selector) {
    // Counting frames makes ffprobe decode the whole stream, which fills nb_read_frames;
    // nb_read_packets comes from counting packets. Neither is taken from what a header claims.
    const Bytes text = output_of("ffprobe -v fatal -count_frames -count_packets -select_streams " + selector +
                                 " -show_entries stream -of default=nw=1 '" + path + "'");
    std::map<std::string, std::string> fields;
    std::istringstream lines(std::string(text.begin(), text.end()));
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        // Only the first equals sign splits, so a value may hold others. emplace keeps the first
        // value of a key, so if ffprobe prints the stream more than once, the first print counts.
        if (equals != std::string::npos) fields.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    return fields;
}

// Turns ffprobe's fraction into a number: "30000/1001" gives about 29.97. "0/0", which ffprobe
// prints for an unknown rate, and text without a slash both give 0 instead of a division by zero.
double rate_of(const std::string& fraction) {
    const std::vector<std::string> parts = split(fraction, '/');
    return parts.size() == 2 && std::stod(parts[1]) != 0 ? std::stod(parts[0]) / std::stod(parts[1]) : 0;
}

/// The stream types of the container family by the codec names of FFmpeg.
const std::map<std::string, uint32_t> kTypes = {
    {"mpeg1video", STREAM_MPEG1_VIDEO},
    {"mpeg2video", STREAM_MPEG2_VIDEO},
    {"h264", STREAM_AVC},
    {"hevc", STREAM_HEVC},
    {"mp2", STREAM_MPEG1_AUDIO},
    {"aac", STREAM_AAC_ADTS},
    {"ac3", STREAM_AC3},
    {"eac3", STREAM_EAC3},
    {"dts", STREAM_DTS},
    {"pcm_dvd", STREAM_DVD_LPCM},
    {"aac_latm", STREAM_AAC_LATM},
};

// Relies on the library numbering its video stream types as one closed range, both ends included.
bool is_video_type(uint32_t type) { return type >= STREAM_VIDEO_FIRST && type <= STREAM_VIDEO_LAST; }

// The parameter is the name of a fixture file.
class ContainerFiles : public testing::TestWithParam<const char*> {};

TEST_P(ContainerFiles, FormatsAreThoseThatFfprobeShows) {
    const std::string path = fixture(GetParam());
    const ContainerDemuxer demuxer(path);
    ASSERT_TRUE(demuxer.is_open());
    const mp2_file_info file = demuxer.file_info();
    EXPECT_EQ(copy_of(file.file_size), read_file(path).size());
    for (const ContainerDemuxer::Entry& entry : demuxer.streams()) {
        const stream_format& format = entry.format.format;
        if (format.stream_type == STREAM_PRIVATE) continue;  // Navigation packets.
        const std::string selector = ffprobe_selector(file, entry.format);
        SCOPED_TRACE(selector);
        // Not const, because operator[] inserts an empty string for a field that ffprobe did not
        // print. A missing codec_name then fails the lookup in kTypes with a message instead of
        // throwing in at().
        std::map<std::string, std::string> probe = ffprobe_fields(path, selector);
        ASSERT_TRUE(kTypes.contains(probe["codec_name"])) << probe["codec_name"];
        EXPECT_EQ(copy_of(format.stream_type), kTypes.at(probe["codec_name"]));
        EXPECT_GT(copy_of(format.extra_data_size), 0);
        ASSERT_NE(copy_of(format.details), nullptr);
        const uint32_t count =
            container_entries().mp2DemuxGetIndexCount(demuxer.get(), entry.program, entry.stream);
        // Where ffprobe knows no start time, the module is expected to give one of 0.
        const double start = probe["start_time"] == "N/A" ? 0 : std::stod(probe["start_time"]);
        EXPECT_NEAR(entry.format.start_time / kTicksPerSecond, start, 1e-4);
        if (is_video_type(format.stream_type)) {
            const auto& video = *static_cast<const video_details*>(format.details);
            EXPECT_EQ(video.width, std::stoul(probe["width"]));
            EXPECT_EQ(video.height, std::stoul(probe["height"]));
            // frame_period counts units of 100 ns: 400,000 gives 1e7 / 400,000 = 25 frames a
            // second. The tolerance absorbs the rounding of rates such as 30000/1001 to a whole
            // period.
            EXPECT_NEAR(1e7 / static_cast<double>(video.frame_period), rate_of(probe["r_frame_rate"]), 0.01);
            // A video stream has one index entry per decoded frame, while audio below is counted
            // in packets.
            EXPECT_EQ(count, std::stoul(probe["nb_read_frames"]));
            // One unit of 100 ns is 2.7 ticks. 25 frames of 400,000 make 10,000,000 units, times
            // 27 / 10 gives 27,000,000 ticks, one second. The product is formed in 64 bits, since
            // 32 would overflow after some 430 seconds, and the division comes last so that the
            // fraction is cut only once.
            EXPECT_EQ(copy_of(entry.format.duration),
                      count * static_cast<uint64_t>(video.frame_period) * 27 / 10);
        } else {
            const auto& audio = *static_cast<const audio_details*>(format.details);
            EXPECT_EQ(audio.sample_rate, std::stoul(probe["sample_rate"]));
            EXPECT_EQ(audio.channels, std::stoul(probe["channels"]));
            EXPECT_EQ(count, std::stoul(probe["nb_read_packets"]));
        }
    }
}

/// Every stream's units are ffmpeg's packets, with the times at which they are shown.
void expect_ffmpegs_packets(const std::string& path) {
    const ContainerDemuxer demuxer(path);
    ASSERT_TRUE(demuxer.is_open());
    const mp2_file_info file = demuxer.file_info();
    for (const ContainerDemuxer::Entry& entry : demuxer.streams()) {
        // Navigation packets have no counterpart among the packets that ffprobe is asked for.
        if (entry.format.format.stream_type == STREAM_PRIVATE) continue;
        const std::string selector = ffprobe_selector(file, entry.format);
        SCOPED_TRACE(selector);
        const std::vector<FfprobePacket> expected = ffprobe_packets(path, selector);
        ContainerParser parser(demuxer, entry.program, entry.stream);
        const std::vector<Unit> units = parser.read_to_end();
        // Must stop here on a mismatch, since the loop below indexes both lists with one counter.
        ASSERT_EQ(units.size(), expected.size());
        const bool is_video = is_video_type(entry.format.format.stream_type);
        // FFmpeg begins the decoding times of an elementary stream at 0, we the times at which it is shown.
        std::optional<double> offset;
        // For the other kinds the times must agree as they stand. For an elementary stream the
        // offset stays empty until the first packet with a time sets it.
        if (file.file_kind != MP2_FILE_ELEMENTARY) offset = 0;
        // FFmpeg's HEVC parser gives the first zero of a four-byte start code to the unit before.
        const int64_t slack = entry.format.format.stream_type == STREAM_HEVC ? 1 : 0;
        // Sizes are compared as running sums, because a byte given to the neighbouring unit
        // changes two sizes but shifts the sum only between them. With units of 100 and 201 bytes
        // against packets of 101 and 200, the sums differ by 1 and then by 0. An error that adds
        // up over units exceeds the slack.
        int64_t latest = 0, read_bytes = 0, expected_bytes = 0;
        for (size_t i = 0; i < units.size(); ++i) {
            const demux_packet& packet = units[i].packet;
            read_bytes += packet.size;
            expected_bytes += expected[i].size;
            ASSERT_LE(std::abs(read_bytes - expected_bytes), slack) << "unit " << i;
            EXPECT_EQ((packet.flags & PACKET_KEY_FRAME) != 0, expected[i].key) << "unit " << i;
            // Each unit must come whole in one packet, so it carries both the start and the end
            // flag.
            EXPECT_EQ(packet.flags & (PACKET_START | PACKET_END), PACKET_START | PACKET_END);
            EXPECT_EQ(copy_of(units[i].timing.start), copy_of(packet.time));
            EXPECT_GT(copy_of(units[i].timing.end), copy_of(units[i].timing.start));
            if (expected[i].pts) {
                // Fixed once and then used for the whole stream: a first packet at tick 0 that
                // ffprobe shows at 0.08 s sets 0.08, and a later unit that drifts from this offset
                // fails.
                if (!offset) offset = *expected[i].pts - packet.time / kTicksPerSecond;
                EXPECT_NEAR(packet.time / kTicksPerSecond + *offset, *expected[i].pts, 5e-5) << "unit " << i;
            }
            // Video units come in decoding order, where a B picture follows a picture shown after
            // it, so only audio times are required never to fall.
            if (!is_video) {
                EXPECT_GE(copy_of(packet.time), latest) << "unit " << i;
            }
            latest = packet.time;
        }
    }
}

TEST_P(ContainerFiles, UnitsAreFfmpegsPacketsWithTheirTimes) { expect_ffmpegs_packets(fixture(GetParam())); }

// The B pictures shown before a jump ahead, which follow a picture beyond it, are not taken for a jump back.
TEST(ContainerTimes, KeepAJumpAheadAcrossBPictures) {
    expect_ffmpegs_packets(fixture("transport_time_jump.ts"));
}

// Elementary AC-3 whose syncframes each come after a 16-byte block: the units are the frames without the
// blocks, with the times of the same frames in the plain stream.
TEST(ContainerUnits, OfAc3WithABlockBeforeEachFrameLeaveTheBlocksOut) {
    const ContainerDemuxer plain(fixture("ac3_surround.ac3"));
    const ContainerDemuxer prefixed(fixture("ac3_surround_prefixed.ac3"));
    ASSERT_TRUE(plain.is_open());
    ASSERT_TRUE(prefixed.is_open());
    ASSERT_EQ(plain.streams().size(), 1u);
    ASSERT_EQ(prefixed.streams().size(), 1u);
    const std::vector<Unit> expected = ContainerParser(plain, 0, 0).read_to_end();
    const std::vector<Unit> units = ContainerParser(prefixed, 0, 0).read_to_end();
    ASSERT_EQ(units.size(), expected.size());
    // Keeps the comparison from passing on a handful of units or on two empty lists.
    ASSERT_GT(units.size(), 90u);
    for (size_t i = 0; i < units.size(); ++i) {
        EXPECT_TRUE(units[i].bytes == expected[i].bytes) << "unit " << i;
        EXPECT_EQ(copy_of(units[i].packet.time), copy_of(expected[i].packet.time)) << "unit " << i;
    }
}

// Each name runs through both parameterized tests above, the one for formats and the one for
// units.
INSTANTIATE_TEST_SUITE_P(Fixtures, ContainerFiles,
                         testing::Values("program_streams.vob", "system_mpeg1.mpg", "transport_188.ts",
                                         "transport_192.m2ts", "transport_hevc_eac3.ts",
                                         "transport_programs.ts", "transport_latm.ts", "elementary.m2v",
                                         "elementary.264", "elementary.mp2", "elementary.ac3",
                                         "elementary.aac"));

}  // namespace
}  // namespace trovix::test

namespace trovix::test {
namespace {

// Lists of different length are unequal. File positions are not compared, so the same unit read on
// two ways through the demuxer counts as equal.
bool same_units(std::span<const Unit> a, std::span<const Unit> b) {
    return std::ranges::equal(a, b, [](const Unit& x, const Unit& y) {
        return x.packet.time == y.packet.time && x.packet.flags == y.packet.flags && x.bytes == y.bytes &&
               x.timing.end == y.timing.end && x.packet.decode_only == y.packet.decode_only;
    });
}

// A fixture and the STREAM_ type that picks the stream in it; both the time seeks and the key
// frame seeks take their parameters in this form.
struct TimeSeekCase {
    const char* file;
    uint32_t type;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its file and type;
// without it a failure would show the struct's raw bytes.
void PrintTo(const TimeSeekCase& c, std::ostream* out) { *out << c.file << " type " << c.type; }

class TimeSeek : public testing::TestWithParam<TimeSeekCase> {};

/// The unit from which a seek to `target` must resume, worked out from all units in the order of the file.
size_t expected_resume(const std::vector<Unit>& units, int64_t target, bool is_video, uint32_t settling) {
    // Audio resumes `settling` units before the last one that begins no later than the target.
    // With times 0, 100, 200, a target of 250 and a settling of 1, unit 2 is found and unit 1
    // returned. The subtraction is guarded, since size_t would wrap below 0.
    if (!is_video) {
        size_t shown = 0;
        for (size_t i = 0; i < units.size(); ++i)
            if (units[i].packet.time <= target) shown = i;
        return shown >= settling ? shown - settling : 0;
    }
    // The frame shown at the target, then the last key frame in front of it that is shown no later.
    std::optional<size_t> shown;
    // Video times rise and fall in file order, so every unit is looked at and the latest time up
    // to the target wins. For times 0, 3, 1, 2 and a target of 2 that is the unit at index 3, not
    // the last one before the time first passes 2. Units that are only decoded are never shown and
    // don't count.
    for (size_t i = 0; i < units.size(); ++i) {
        const int64_t time = units[i].packet.time;
        if (!units[i].packet.decode_only && time <= target && (!shown || time > units[*shown].packet.time))
            shown = i;
    }
    // A target in front of every shown frame falls back to the first unit of the file.
    if (!shown) shown = 0;
    // Counts down from the shown unit itself to 0 without wrapping. A key frame shown after the
    // target's frame is passed over: in the file order 6 (key), 4, 5 the pictures at 4 and 5 lead
    // into the key frame and may need pictures from before it, so the search goes on to an earlier
    // key frame.
    for (size_t i = *shown + 1; i-- > 0;)
        if ((units[i].packet.flags & PACKET_KEY_FRAME) && units[i].packet.time <= units[*shown].packet.time)
            return i;
    return 0;
}

TEST_P(TimeSeek, ResumesWhereTheUnitAtTheTargetCanBeDecoded) {
    const ContainerDemuxer demuxer(fixture(GetParam().file));
    ASSERT_TRUE(demuxer.is_open());
    const ContainerDemuxer::Entry entry = demuxer.stream_of_type(GetParam().type);
    const bool is_video = is_video_type(GetParam().type);
    const std::vector<Unit> units = ContainerParser(demuxer, entry.program, entry.stream).read_to_end();
    // The file must be long enough for targets in its middle to differ from those at its ends.
    ASSERT_GT(units.size(), 20u);
    const int64_t start = entry.format.start_time;
    const int64_t end = start + static_cast<int64_t>(entry.format.duration);
    // For these two codings the seek must resume one unit early, so that the decoder has run
    // before the unit at the target; the other audio types resume at that unit itself.
    const uint32_t settling =
        GetParam().type == STREAM_MPEG1_AUDIO || GetParam().type == STREAM_AAC_ADTS ? 1 : 0;

    // One parser serves all targets, so each seek after the first starts from wherever the last
    // read stopped, not from a fresh state.
    ContainerParser parser(demuxer, entry.program, entry.stream);
    // The targets lie before the start, on it and just behind it, at two places in the middle,
    // shortly before the end and one second past it.
    for (const int64_t target : {start - 1000, start, start + 1, (start + end) / 3, (start + end) / 2 + 12345,
                                 end - 100, end + 27'000'000}) {
        SCOPED_TRACE("target " + std::to_string(target));
        // The seek answers in this same record: it fills resume_time and may change target.
        mp2_seek_request request = parser.request(target);
        ASSERT_EQ(parser.seek(request), 0);
        const size_t resume = expected_resume(units, target, is_video, settling);
        EXPECT_EQ(copy_of(request.resume_time), copy_of(units[resume].packet.time));
        // A target before the start is raised to the start, while one past the end is left as it
        // was.
        EXPECT_EQ(copy_of(request.target), std::max(target, start));
        // Past the end the distance from the last unit to the target has no bound, so the check
        // below would not hold.
        if (!is_video && target <= end) {
            // The samples decoded from the resume time up to the target.
            const int64_t samples = (request.target - request.resume_time) * 48000 / 27'000'000;
            // Counted at 48 kHz, where 1536 samples, one AC-3 frame, last 864,000 ticks. The
            // target may lie up to one unit behind the resumed one, and one more where a unit of
            // settling comes first, which allows 3072.
            EXPECT_LE(samples, static_cast<int64_t>(settling + 1) * 1536);
        }
        // Six units show that reading goes on in file order after the seek. Near the end fewer are
        // left, so the expected span is cut to the same length.
        const std::vector<Unit> read = parser.read_to_end(6);
        EXPECT_TRUE(
            same_units(read, std::span(units).subspan(resume, std::min<size_t>(6, units.size() - resume))));
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TimeSeek,
                         testing::Values(TimeSeekCase{"program_streams.vob", STREAM_MPEG2_VIDEO},
                                         TimeSeekCase{"program_streams.vob", STREAM_AC3},
                                         TimeSeekCase{"program_streams.vob", STREAM_DVD_LPCM},
                                         TimeSeekCase{"transport_192.m2ts", STREAM_AVC},
                                         TimeSeekCase{"transport_192.m2ts", STREAM_AAC_ADTS},
                                         TimeSeekCase{"transport_hevc_eac3.ts", STREAM_HEVC},
                                         TimeSeekCase{"transport_wrap.ts", STREAM_MPEG2_VIDEO},
                                         TimeSeekCase{"transport_wrap.ts", STREAM_MPEG1_AUDIO},
                                         TimeSeekCase{"transport_time_jump.ts", STREAM_MPEG2_VIDEO},
                                         TimeSeekCase{"elementary.264", STREAM_AVC},
                                         TimeSeekCase{"elementary.mp2", STREAM_MPEG1_AUDIO}));

class KeyFrameSeek : public testing::TestWithParam<TimeSeekCase> {};

TEST_P(KeyFrameSeek, AnswersTheKeyFramesTime) {
    const ContainerDemuxer demuxer(fixture(GetParam().file));
    const ContainerDemuxer::Entry entry = demuxer.stream_of_type(GetParam().type);
    const std::vector<Unit> units = ContainerParser(demuxer, entry.program, entry.stream).read_to_end();
    // Positions in file order of the key units, by which the cases below name what they expect.
    std::vector<size_t> keys;
    for (size_t i = 0; i < units.size(); ++i)
        if (units[i].packet.flags & PACKET_KEY_FRAME) keys.push_back(i);
    // The cases use the first three key frames by number; with fewer, keys[2] would be out of
    // range.
    ASSERT_GE(keys.size(), 3u);
    const int64_t between = (units[keys[1]].packet.time + units[keys[2]].packet.time) / 2;

    ContainerParser parser(demuxer, entry.program, entry.stream);
    // A target between two key frames goes to the one on the side asked for, and one that hits a
    // key frame exactly gives that frame in either direction. Past the last key frame there is no
    // next one, so the seek must fail. A previous key frame for time 0 is the first of the file,
    // whatever its time.
    const struct {
        int64_t target;
        bool next;
        std::optional<size_t> key;
    } cases[] = {{between, true, keys[2]},
                 {between, false, keys[1]},
                 {units[keys[1]].packet.time, true, keys[1]},
                 {units[keys[1]].packet.time, false, keys[1]},
                 {units[keys.back()].packet.time + 1, true, std::nullopt},
                 {0, false, keys[0]}};
    for (const auto& c : cases) {
        SCOPED_TRACE("target " + std::to_string(c.target) + (c.next ? " next" : " previous"));
        // Just one of the two direction fields is set for each request.
        mp2_seek_request request = parser.request(c.target);
        (c.next ? request.next_key_frame : request.previous_key_frame) = 1;
        // A refused seek is not followed by a read; the next case goes on with the same parser.
        if (!c.key) {
            EXPECT_NE(parser.seek(request), 0);
            continue;
        }
        ASSERT_EQ(parser.seek(request), 0);
        // Unlike a plain time seek, which keeps a target inside the file, this one moves the
        // target to the key frame's own time, so both fields agree.
        EXPECT_EQ(copy_of(request.target), copy_of(units[*c.key].packet.time));
        EXPECT_EQ(copy_of(request.resume_time), copy_of(units[*c.key].packet.time));
        const std::optional<Unit> first = parser.next();
        ASSERT_TRUE(first);
        EXPECT_TRUE(same_units(std::span(&*first, 1), std::span(&units[*c.key], 1)));
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, KeyFrameSeek,
                         testing::Values(TimeSeekCase{"program_streams.vob", STREAM_MPEG2_VIDEO},
                                         TimeSeekCase{"transport_192.m2ts", STREAM_AVC},
                                         TimeSeekCase{"transport_hevc_eac3.ts", STREAM_HEVC},
                                         TimeSeekCase{"elementary.264", STREAM_AVC}));
}  // namespace
}  // namespace trovix::test

namespace trovix::test {
namespace {

TEST(ContainerIndex, EntriesDescribeTheUnitsThatAreRead) {
    const ContainerDemuxer demuxer(fixture("transport_188.ts"));
    for (const ContainerDemuxer::Entry& entry : demuxer.streams()) {
        const std::vector<Unit> units = ContainerParser(demuxer, entry.program, entry.stream).read_to_end();
        // Index numbers follow the order in which the parser hands out the units, so entry i must
        // describe unit i.
        for (uint32_t i = 0; i < units.size(); ++i) {
            mpeg_index_entry index{};
            ASSERT_EQ(container_entries().mp2DemuxGetIndexEntry(demuxer.get(), entry.program, entry.stream, i,
                                                                &index),
                      0);
            EXPECT_EQ(copy_of(index.time), copy_of(units[i].packet.time));
            EXPECT_EQ(copy_of(index.size), static_cast<uint32_t>(units[i].packet.size));
            EXPECT_EQ(copy_of(index.packet_position), copy_of(units[i].packet.packet_position));
            EXPECT_EQ(copy_of(index.duration), units[i].timing.end - units[i].timing.start);
            // An entry keeps only the key frame bit, while the packet also carries its start and
            // end flags, so those are masked off.
            EXPECT_EQ(copy_of(index.flags), units[i].packet.flags & PACKET_KEY_FRAME);
        }
        // The number one past the last entry must be refused, which also shows that the index
        // holds no more entries than there are units.
        mpeg_index_entry beyond{};
        EXPECT_NE(container_entries().mp2DemuxGetIndexEntry(demuxer.get(), entry.program, entry.stream,
                                                            static_cast<uint32_t>(units.size()), &beyond),
                  0);
    }
}

/// What a bufstream's copy operation is given.
struct CopiedBytes {
    bufstream stream;
    Bytes bytes;
};

// Starts from a copy of a null stream's record and replaces its copy operation. The base is static
// so that whatever the copied record refers to outlives each sink. The caller must set `owner`
// before use.
CopiedBytes copying_stream() {
    static const BufstreamPtr base = null_stream_create();
    CopiedBytes sink{*base, {}};
    // Without captures the lambda converts to the plain function pointer of the record, so it
    // reaches its buffer through `owner`. It returns the full count to report that all bytes were
    // taken.
    sink.stream.copy = [](bufstream* self, uint8_t* data, uint32_t count) {
        auto& bytes = *static_cast<Bytes*>(self->owner);
        bytes.insert(bytes.end(), data, data + count);
        return count;
    };
    return sink;
}

TEST(ContainerIndex, SavedIndexHoldsEveryStreamsEntries) {
    const ContainerDemuxer demuxer(fixture("program_streams.vob"));
    CopiedBytes saved = copying_stream();
    // Set here and not in copying_stream, because the pointer must name the buffer in its final
    // place, not one inside an object that may be moved on return.
    saved.stream.owner = &saved.bytes;
    ASSERT_EQ(container_entries().mp2DemuxSaveIndex(demuxer.get(), &saved.stream), 0);
    const Bytes& file = saved.bytes;
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'M', 'I', 'D', 'X'}));
    // After the four letters comes one block per stream, in the order of streams(): a 4-byte pid,
    // a 4-byte count and then that many entries. A stream with 3 entries takes 8 + 3 *
    // sizeof(mpeg_index_entry) bytes.
    size_t at = 4;
    for (const ContainerDemuxer::Entry& entry : demuxer.streams()) {
        ASSERT_LE(at + 8, file.size());
        uint32_t pid = 0, count = 0;
        // Copied out with memcpy, since a block may begin at an offset that is not aligned for a
        // uint32_t.
        std::memcpy(&pid, &file[at], 4);
        std::memcpy(&count, &file[at + 4], 4);
        EXPECT_EQ(pid, copy_of(entry.format.pid));
        at += 8;
        for (uint32_t i = 0; i < count; ++i, at += sizeof(mpeg_index_entry)) {
            mpeg_index_entry saved_entry{}, entry_now{};
            // Checked before each copy, so a count larger than the file holds ends the test
            // instead of reading past the buffer.
            ASSERT_LE(at + sizeof saved_entry, file.size());
            std::memcpy(&saved_entry, &file[at], sizeof saved_entry);
            ASSERT_EQ(container_entries().mp2DemuxGetIndexEntry(demuxer.get(), entry.program, entry.stream, i,
                                                                &entry_now),
                      0);
            EXPECT_EQ(std::memcmp(&saved_entry, &entry_now, sizeof saved_entry), 0) << "entry " << i;
        }
    }
    // Nothing may follow the last stream's entries.
    EXPECT_EQ(at, file.size());
}

TEST(ContainerIndex, QuickOpenIndexesOnlyAsFarAsReadingNeeds) {
    const ContainerDemuxer indexed(fixture("transport_192.m2ts"));
    const ContainerDemuxer quick(fixture("transport_192.m2ts"), {.quick_open = 1});
    ASSERT_TRUE(quick.is_open());
    // Taken before any seek, so the formats are those that the quick open alone produced: no
    // entries and a duration of 0.
    const auto entries = quick.streams();
    for (const ContainerDemuxer::Entry& entry : entries) {
        EXPECT_EQ(container_entries().mp2DemuxGetIndexCount(quick.get(), entry.program, entry.stream), 0u);
        EXPECT_EQ(copy_of(entry.format.duration), 0u);
        EXPECT_GT(copy_of(entry.format.format.extra_data_size), 0)
            << "the first key unit is read all the same";
    }
    for (const ContainerDemuxer::Entry& entry : entries) {
        ContainerParser fast(quick, entry.program, entry.stream);
        ContainerParser slow(indexed, entry.program, entry.stream);
        // One second behind the start lies beyond what the quick open indexed, so this seek has to
        // extend the index itself and still give the answer of the fully indexed file.
        mp2_seek_request fast_request = fast.request(entry.format.start_time + 27'000'000);
        mp2_seek_request slow_request = slow.request(entry.format.start_time + 27'000'000);
        ASSERT_EQ(fast.seek(fast_request), 0);
        ASSERT_EQ(slow.seek(slow_request), 0);
        EXPECT_EQ(copy_of(fast_request.resume_time), copy_of(slow_request.resume_time));
        EXPECT_TRUE(same_units(fast.read_to_end(), slow.read_to_end()));
    }
    // Completes the index after the seeks have built parts of it; the equal counts below show that
    // no unit was entered twice or left out.
    EXPECT_EQ(container_entries().mp2DemuxCreateIndex(quick.get()), 0);
    for (const ContainerDemuxer::Entry& entry : entries) {
        EXPECT_EQ(container_entries().mp2DemuxGetIndexCount(quick.get(), entry.program, entry.stream),
                  container_entries().mp2DemuxGetIndexCount(indexed.get(), entry.program, entry.stream));
    }
}

TEST(ContainerParsers, HostCallbacksSleepAndWake) {
    // Declared before the demuxer, the file and its callbacks are destroyed after it. The name
    // given to the demuxer need not exist, since all reading goes through the callbacks.
    VirtualFile file(read_file(fixture("program_streams.vob")));
    const tvx_file_io_t io = file.container_io();
    const ContainerDemuxer demuxer("any name", {.use_host_io = 1, .io = &io});
    ASSERT_TRUE(demuxer.is_open());
    const ContainerDemuxer::Entry entry = demuxer.stream_of_type(STREAM_MPEG2_VIDEO);
    const std::vector<Unit> expected = ContainerParser(demuxer, entry.program, entry.stream).read_to_end();
    // Counted before the second parser exists, so returning to this number shows that sleeping
    // closed whatever that parser had opened.
    const int open_before = file.open_files();

    ContainerParser parser(demuxer, entry.program, entry.stream);
    std::vector<Unit> read = parser.read_to_end(10);
    EXPECT_EQ(container_entries().mp2DemuxSleepParser(demuxer.get(), parser.id()), 0);
    EXPECT_EQ(file.open_files(), open_before);
    EXPECT_EQ(container_entries().mp2DemuxWakeParser(demuxer.get(), parser.id()), 0);
    // Reading goes on behind the tenth unit. A place lost while asleep would show as a repeated or
    // missing unit in the joined list.
    for (Unit& unit : parser.read_to_end()) read.push_back(std::move(unit));
    EXPECT_TRUE(same_units(read, expected));
}

TEST(ContainerParsers, AGrowingFileIsReadOnWhenItsNewSizeIsTold) {
    const Bytes whole = read_file(fixture("transport_188.ts"));
    const ScratchFolder folder;
    const std::string path = folder.file("growing.ts");
    // Half of the bytes, a cut that pays no heed to packets or frames.
    write_file(path, std::span(whole).first(whole.size() / 2));
    const ContainerDemuxer growing(path);
    ASSERT_TRUE(growing.is_open());
    const ContainerDemuxer::Entry entry = growing.stream_of_type(STREAM_MPEG1_AUDIO);
    ContainerParser parser(growing, entry.program, entry.stream);
    std::vector<Unit> read = parser.read_to_end();
    EXPECT_GT(read.size(), 10u);

    // The first half is written again unchanged, so the positions that the open demuxer holds
    // still point to the same data.
    write_file(path, whole);
    // The call passes 0 as its last argument, and the size reported afterwards must still be that
    // of the whole file.
    ASSERT_EQ(container_entries().mp2DemuxUpdateFilesize(growing.get(), parser.id(), 0), 0);
    EXPECT_EQ(growing.file_info().file_size, whole.size());
    const int64_t last_before = read.back().packet.time;
    const std::vector<Unit> rest = parser.read_to_end();
    const ContainerDemuxer complete(fixture("transport_188.ts"));
    const std::vector<Unit> expected = ContainerParser(complete, entry.program, entry.stream).read_to_end();
    // The frame that the first write cut came as it stood; those behind it come whole.
    const auto behind =
        std::ranges::find_if(expected, [&](const Unit& unit) { return unit.packet.time > last_before; });
    ASSERT_NE(behind, expected.end());
    // The units of the complete file that are shown after the last one read before. `rest` may
    // hold more in front of them, so the two lists are lined up from their ends.
    const auto count = static_cast<size_t>(expected.end() - behind);
    ASSERT_GE(rest.size(), count);
    // Makes sure that a real share of the stream lay behind the cut; otherwise a few units would
    // be enough to pass.
    EXPECT_GT(count, expected.size() / 3);
    EXPECT_TRUE(same_units(std::span(rest).last(count), std::span(behind, expected.end())));
}

TEST(ContainerRefusals, NamesAndNumbersThatNameNothing) {
    const mp2_dmux_struct& entries = container_entries();
    const ContainerDemuxer demuxer(fixture("transport_programs.ts"));
    mpeg_demuxer* d = demuxer.get();
    mp2_stream_format format{};
    mpeg_index_entry entry{};
    BufstreamPtr packets = null_stream_create();
    const uint32_t parser = entries.mp2DemuxNewParser(d, nullptr);
    const mp2_stream_settings no_stream{.program_index = 0, .stream_index = 9, .packets = packets.get()};
    const mp2_stream_settings video{.program_index = 0, .stream_index = 0, .packets = packets.get()};
    ASSERT_EQ(entries.mp2DemuxAddStream(d, parser, &video), 0);
    // The parser was bound to stream 0 of program 0, so a request that names another program must
    // fail even if that stream exists.
    mp2_seek_request other_stream{.parser = parser, .program_index = 1, .stream_index = 0};
    mp2_seek_request unknown_parser{.parser = parser + 9};
    // The calls run in list order while the array is being filled, and the loop below only looks
    // at their results. One wrong answer therefore doesn't keep the other calls from being
    // checked.
    const std::pair<const char*, int32_t> refused[] = {
        {"format of program 2", entries.mp2DemuxGetStreamFormat(d, &format, 2, 0)},
        {"format of stream -1", entries.mp2DemuxGetStreamFormat(d, &format, 0, -1)},
        {"format into nothing", entries.mp2DemuxGetStreamFormat(d, nullptr, 0, 0)},
        {"stream 9", entries.mp2DemuxAddStream(d, entries.mp2DemuxNewParser(d, nullptr), &no_stream)},
        {"seek of another stream", entries.mp2DemuxSeekTime(d, &other_stream)},
        {"seek of no parser", entries.mp2DemuxSeekTime(d, &unknown_parser)},
        {"seek without request", entries.mp2DemuxSeekTime(d, nullptr)},
        {"entry of stream 5", entries.mp2DemuxGetIndexEntry(d, 0, 5, 0, &entry)},
        {"entry into nothing", entries.mp2DemuxGetIndexEntry(d, 0, 0, 0, nullptr)},
        {"save into nothing", entries.mp2DemuxSaveIndex(d, nullptr)},
        {"file info of no instance", entries.mp2DemuxGetFileInfo(nullptr, nullptr)},
    };
    for (const auto& [what, result] : refused) EXPECT_NE(result, 0) << what;
    // This entry point returns a count and no error code, so an unknown program reads as an empty
    // index.
    EXPECT_EQ(entries.mp2DemuxGetIndexCount(d, 7, 0), 0u);
    EXPECT_EQ(entries.mp2DemuxFreeParser(d, parser), 0);
}

}  // namespace
}  // namespace trovix::test

namespace trovix::test {
namespace {

TEST(ContainerFormats, StayWhereTheyWereGivenWhileTheFileIsOpen) {
    const ContainerDemuxer demuxer(fixture("program_streams.vob"));
    mp2_stream_format first{}, again{};
    ASSERT_EQ(container_entries().mp2DemuxGetStreamFormat(demuxer.get(), &first, 0, 0), 0);
    // A copy of the bytes, taken before the second call. The last check reads the first pointer
    // again and compares with it, so memory that was reused under an unchanged address would show
    // too.
    const Bytes extra(first.format.extra_data, first.format.extra_data + first.format.extra_data_size);
    ASSERT_EQ(container_entries().mp2DemuxGetStreamFormat(demuxer.get(), &again, 0, 0), 0);
    EXPECT_EQ(copy_of(again.format.extra_data), copy_of(first.format.extra_data));
    EXPECT_EQ(copy_of(again.format.details), copy_of(first.format.details));
    EXPECT_EQ(Bytes(first.format.extra_data, first.format.extra_data + first.format.extra_data_size), extra);
}

}  // namespace
}  // namespace trovix::test

namespace trovix::test {
namespace {

TEST(ContainerParsers, ThreadsOfTheirOwnShareTheIndexThatTheyBuild) {
    const ContainerDemuxer indexed(fixture("transport_programs.ts"));
    const ContainerDemuxer quick(fixture("transport_programs.ts"), {.quick_open = 1});
    const std::vector<ContainerDemuxer::Entry> entries = quick.streams();
    // `read` gets its full size before the threads start, so each writes only its own element and
    // the vector never moves.
    std::vector<std::vector<Unit>> expected, read(entries.size());
    // Read one after the other from the fully indexed instance, so the expected units depend on no
    // thread.
    for (const ContainerDemuxer::Entry& entry : entries)
        expected.push_back(ContainerParser(indexed, entry.program, entry.stream).read_to_end());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < entries.size(); ++i) {
        // `i` is captured by value because the loop changes it while threads run. The rest is
        // captured by reference and stays alive until the joins below.
        threads.emplace_back([&, i] {
            ContainerParser parser(quick, entries[i].program, entries[i].stream);
            // The seek one second ahead makes the threads extend the shared index at overlapping
            // times. The four units read there are dropped; the seek back to 0 must then give the
            // stream from its first unit.
            mp2_seek_request request = parser.request(entries[i].format.start_time + 27'000'000);
            parser.seek(request);
            parser.read_to_end(4);
            request = parser.request(0);
            parser.seek(request);
            read[i] = parser.read_to_end();
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Compared only after all threads have ended, so no result is read while it is being written.
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_TRUE(same_units(read[i], expected[i])) << "stream " << i;
}

}  // namespace
}  // namespace trovix::test
