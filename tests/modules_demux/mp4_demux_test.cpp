// mp4_demux: seeks by frame, by time and by audio sample, the sample map, edit lists and what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/modules_demux/av_modules.h"

namespace trovix::test {
namespace {

const mp4_dmux_struct& mp4() { return Mp4Entries::get().entries; }

/// The presentation times of the shown frames of a file's first video, in ticks and in display order.
std::vector<int64_t> frame_times(const std::string& path) {
    std::vector<int64_t> times;
    for (const ProbedPacket& packet : ffprobe_packets(path, "v:0")) {
        // Seconds become ticks of 27 MHz, so 0.04 s gives 1,080,000. Rounding is needed because a
        // decimal time held as a double may lie just below the whole tick, and truncation would
        // then lose one.
        if (!packet.discard) times.push_back(std::llround(packet.pts * 27e6));
    }
    // Packets come in reading order, where reordered frames have times that go up and down. Only
    // the sort makes the index a display index.
    std::ranges::sort(times);
    return times;
}

// Each test runs once for each file and gets a new fixture object, so every run starts with its
// own freshly opened demuxer and parser.
class Mp4SeekTest : public testing::TestWithParam<const char*> {
protected:
    // Members are initialised in the order of their declaration and each uses those above it: the
    // path opens the demuxer, its first video stream is looked up, and the parser is made for that
    // stream. Another order would read members that don't exist yet.
    const std::string path_ = fixture(GetParam());
    AvDemuxer demuxer_{AvModule::mp4, path_};
    const AvStream& video_ = demuxer_.first(true);
    std::unique_ptr<AvParser> parser_ = demuxer_.parser(video_);

    // The caller sets only the target, by designated initialisers, and the call writes its answer
    // into the same record. The check is an EXPECT because an ASSERT can't stand in a function
    // that returns a value.
    mp4_seek_record seek(mp4_seek_record record) {
        record.parser = parser_->id();
        record.stream_index = video_.index;
        EXPECT_EQ(mp4().mp4DemuxSeek(demuxer_.get(), &record), DEMUX_SEEK_OK);
        return record;
    }

    /// Reads from the key frame that a seek answered to the target that it answered.
    void expect_delivery(const mp4_seek_record& answer) {
        const std::optional<AvPacket> key = parser_->next();
        ASSERT_TRUE(key);
        EXPECT_TRUE(key->packet.flags & PACKET_KEY_FRAME);
        // The macros take their operands by reference. The unary plus hands them a copy of the
        // value instead of the field itself.
        EXPECT_EQ(+key->packet.time, +answer.key_time);
        EXPECT_EQ(+key->packet.packet_position, +answer.key_display_index);
        std::optional<AvPacket> target = key;
        // The reading indices count packets in file order, so their difference is the number of
        // further packets to read: from key 12 to target 15 it takes three. When the target is the
        // key frame itself the loop doesn't run and the key packet is checked.
        for (int32_t i = answer.key_reading_index; i < answer.target_reading_index; ++i)
            target = parser_->next();
        ASSERT_TRUE(target);
        EXPECT_EQ(+target->packet.time, +answer.target_time);
        EXPECT_FALSE(target->packet.decode_only);
    }
};

TEST_P(Mp4SeekTest, EveryFrameIsReachedFromTheKeyFrameBeforeIt) {
    const std::vector<int64_t> times = frame_times(path_);
    // The count of the stream must agree with ffprobe first, since it bounds the index into the
    // times below.
    ASSERT_EQ(std::ssize(times), video_.count);
    for (int64_t frame = 0; frame < video_.count; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const mp4_seek_record answer = seek({.sample = frame});
        EXPECT_EQ(+answer.target_display_index, frame);
        EXPECT_EQ(+answer.target_time, times[static_cast<size_t>(frame)]);
        EXPECT_LE(+answer.key_time, +answer.target_time);
        EXPECT_LE(+answer.key_reading_index, +answer.target_reading_index);
        expect_delivery(answer);

        // Asking without moving answers the same.
        mp4_seek_record info{.parser = parser_->id(), .stream_index = video_.index, .sample = frame};
        // The query gets a fresh record, so its answer can't be left over from the seek before it.
        ASSERT_EQ(mp4().mp4DemuxGetSampleInfo(demuxer_.get(), &info), 0);
        EXPECT_EQ(+info.key_reading_index, +answer.key_reading_index);
        EXPECT_EQ(+info.target_time, +answer.target_time);
    }
}

TEST_P(Mp4SeekTest, ATimeFindsTheFrameOnShowThen) {
    const std::vector<int64_t> times = frame_times(path_);
    // The last frame is left out because each pass also reads the time of the frame after it.
    for (size_t frame = 0; frame + 1 < times.size(); frame += 7) {
        // A little after the frame begins, and a little before the next one does.
        for (const int64_t time : {times[frame] + 1000, times[frame + 1] - 1000000}) {
            const mp4_seek_record answer = seek({.seconds = static_cast<double>(time) / 27e6});
            EXPECT_EQ(+answer.target_display_index, static_cast<int32_t>(frame)) << "time " << time;
            expect_delivery(answer);
        }
    }
    mp4_seek_record past{.parser = parser_->id(), .stream_index = video_.index, .seconds = 100};
    EXPECT_EQ(mp4().mp4DemuxSeek(demuxer_.get(), &past), DEMUX_SEEK_PAST_END);
    // Frames count from zero, so the count itself is the first index past the end.
    mp4_seek_record beyond{.parser = parser_->id(), .stream_index = video_.index, .sample = video_.count};
    EXPECT_EQ(mp4().mp4DemuxSeek(demuxer_.get(), &beyond), DEMUX_SEEK_PAST_END);
    // A seek past the end still moves the parser: the next read must deliver the end of the
    // stream, not a packet from the earlier position.
    const std::optional<AvPacket> after = parser_->next();
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->packet.end_of_stream);
}

TEST_P(Mp4SeekTest, KeyFrameSeeksChooseTheKeyFrameAtEitherSide) {
    const std::vector<ProbedPacket> probed = ffprobe_packets(path_, "v:0");
    std::vector<std::pair<int64_t, bool>> shown;  // time, key
    for (const ProbedPacket& packet : probed) {
        if (!packet.discard) shown.emplace_back(std::llround(packet.pts * 27e6), packet.key);
    }
    // Pairs sort by time first and each key flag travels with its time, so the index is again the
    // display index.
    std::ranges::sort(shown);
    for (int64_t frame = 1; frame < video_.count; frame += 5) {
        // The search begins at the frame itself, so a key frame is its own answer in both
        // directions. With key frames at 0 and 12, frame 6 gives 0 and 12. The walk back stops at
        // 0 whether or not that frame is a key frame.
        int64_t previous = frame;
        while (previous > 0 && !shown[static_cast<size_t>(previous)].second) --previous;
        int64_t next = frame;
        while (next < video_.count && !shown[static_cast<size_t>(next)].second) ++next;
        EXPECT_EQ(seek({.sample = frame, .previous_key_frame = 1}).target_display_index, previous);
        // Reaching the count means that no key frame follows, and then there is no answer to
        // compare.
        if (next < video_.count) {
            EXPECT_EQ(seek({.sample = frame, .next_key_frame = 1}).target_display_index, next);
        }
    }
}

TEST_P(Mp4SeekTest, TheSampleMapListsTheShownFramesWithTheirDurations) {
    uint64_t count = 0;
    // The first call passes no array and only fetches the count; the second fills an array of that
    // size.
    ASSERT_EQ(mp4().mp4DemuxGetSampleMap(demuxer_.get(), parser_->id(), video_.index, &count, nullptr), 0);
    ASSERT_EQ(static_cast<int64_t>(count), video_.count);
    std::vector<mp4_sample_map_entry> map(count);
    ASSERT_EQ(mp4().mp4DemuxGetSampleMap(demuxer_.get(), parser_->id(), video_.index, &count, map.data()), 0);
    const std::vector<int64_t> times = frame_times(path_);
    for (size_t frame = 0; frame < map.size(); ++frame) {
        EXPECT_EQ(+map[frame].time, times[frame]);
        // At 25 frames a second each frame lasts 1,080,000 ticks.
        EXPECT_EQ(+map[frame].duration, 27'000'000 / 25) << "frame " << frame;
    }
}

// The tests above expect of every file listed here that its video runs at 25 frames a second and
// ends before 100 seconds.
INSTANTIATE_TEST_SUITE_P(Files, Mp4SeekTest,
                         testing::Values("avc_aac.mp4", "avc_aac_faststart.mp4", "avc_aac_no_edits.mp4",
                                         "prores_pcm.mov", "avc_cut.mov"));

TEST(Mp4Demux, AnAudioSeekFindsThePacketThatHoldsTheSample) {
    const std::string path = fixture("avc_aac.mp4");
    AvDemuxer demuxer(AvModule::mp4, path);
    const AvStream& audio = demuxer.first(false);
    const auto parser = demuxer.parser(audio);
    const auto extent = parser->extent();
    ASSERT_TRUE(extent);
    // At 48,000 Hz, for example, one sample lasts 562.5 ticks, so sample times have to be rounded
    // to whole ticks.
    const double ticks_per_sample = 27e6 / audio.audio.sample_rate;
    // Samples 1023 and 1024 lie on the two sides of the border between the first two frames of
    // 1024 samples.
    for (const int64_t sample :
         {int64_t{0}, int64_t{1}, int64_t{1023}, int64_t{1024}, int64_t{50000}, int64_t{95999}}) {
        SCOPED_TRACE("sample " + std::to_string(sample));
        const int64_t time =
            extent->start_time + std::llround(static_cast<double>(sample) * ticks_per_sample);
        // The floor keeps the time above zero for the first sample. It amounts to 0.027 ticks,
        // well inside the tolerance of one tick below.
        mp4_seek_record record{.parser = parser->id(),
                               .stream_index = audio.index,
                               .seconds = std::max(static_cast<double>(time) / 27e6, 1e-9)};
        ASSERT_EQ(mp4().mp4DemuxSeek(demuxer.get(), &record), DEMUX_SEEK_OK);
        EXPECT_NEAR(static_cast<double>(record.target_time), static_cast<double>(time), 1);
        // The packet where delivery resumes holds the sample: fewer than a frame's samples come before it,
        // but for the first presented packet, which the packet of the encoder's delay precedes.
        const double before = static_cast<double>(record.target_time - record.key_time) / ticks_per_sample;
        // The times are whole ticks, so rounding may put the difference a fraction of a sample
        // below zero.
        EXPECT_GE(before, -0.5);
        EXPECT_LT(before, sample < 1024 ? 2048 : 1024);
        const std::optional<AvPacket> packet = parser->next();
        ASSERT_TRUE(packet);
        EXPECT_NEAR(static_cast<double>(packet->packet.time), static_cast<double>(record.key_time), 1);
    }
}

// The entry points are called directly here because the parameter is set between creating the
// demuxer and opening the file.
TEST(Mp4Demux, EditListsCanBeIgnored) {
    const std::string path = fixture("avc_cut.mov");
    const mp4dmux_settings settings{.buffer_count = MP4_MINIMUM_BUFFER_COUNT};
    void* demuxer = mp4().mp4DemuxNew(nullptr, nullptr, &settings);
    ASSERT_TRUE(demuxer);
    const auto set_parameter =
        reinterpret_cast<mp4_set_parameter_fn>(mp4().mp4DemuxGetAPIExt(API_EXT_SET_PARAMETER));
    ASSERT_TRUE(set_parameter);
    const uint32_t off = 0;
    EXPECT_EQ(set_parameter(demuxer, MP4_PARAMETER_EDIT_LISTS, &off), 0);
    // A parameter number that the module doesn't know is answered with 1, and the demuxer must
    // still open the file afterwards.
    EXPECT_EQ(set_parameter(demuxer, MP4_PARAMETER_EDIT_LISTS + 1, &off), 1);
    ASSERT_EQ(mp4().mp4DemuxOpen(demuxer, 0, path.c_str()), 0);
    mp4_stream_format format{};
    ASSERT_EQ(mp4().mp4DemuxGetStreamFormat(demuxer, &format, 0), 0);
    // Every sample is shown, the three that the edit list cuts off too.
    EXPECT_EQ(+format.sample_count, 50u);
    mp4().mp4DemuxClose(demuxer);
    mp4().mp4DemuxFree(demuxer);
}

// Reads the big-endian size at the start of a box: 00 00 01 10 gives 272. It covers the eight
// bytes of size and type too, so adding it to the box's position gives the next box.
uint32_t box_size(const Bytes& bytes, size_t at) {
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

void put_box_size(Bytes& bytes, size_t at, size_t size) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(size >> (24 - 8 * i));
}

/// The box of that type among those in [begin, end), from its size field on; fails the test without one.
size_t find_box(const Bytes& bytes, size_t begin, size_t end, const char* type, int nth = 0) {
    for (size_t at = begin; at + 8 <= end; at += box_size(bytes, at)) {
        // The counter goes down only on a box of the right type, as the type is compared first:
        // with nth 1 the first match is passed over and the second returned.
        if (std::equal(type, type + 4, bytes.begin() + static_cast<ptrdiff_t>(at) + 4) && nth-- == 0)
            return at;
        // A size below 8 can't cover the box's own header, and a size of zero would keep the loop
        // in place for ever.
        if (box_size(bytes, at) < 8) break;
    }
    ADD_FAILURE() << "no box " << type;
    return end;
}

/// A MOV whose index lies at its end, with the data reference of its second track replaced by one that
/// names another file (ISO/IEC 14496-12, 8.7.2: a url entry without the flag of self-containment).
Bytes with_external_second_track(Bytes mov, const std::string& location) {
    const size_t movie = find_box(mov, 0, mov.size(), "moov");
    size_t at = find_box(mov, movie + 8, movie + box_size(mov, movie), "trak", 1);
    // Every box around the data reference is remembered, because each one's size includes it and
    // has to change with it.
    std::vector<size_t> parents = {movie, at};
    for (const char* type : {"mdia", "minf", "dinf"}) {
        at = find_box(mov, at + 8, at + box_size(mov, at), type);
        parents.push_back(at);
    }
    const size_t references = find_box(mov, at + 8, at + box_size(mov, at), "dref");
    // The size stays zero until the text and its closing null are in. For "other.mov" the entry
    // comes to 12 + 9 + 1 = 22 bytes and the whole box below to 16 + 22 = 38.
    Bytes entry = {0, 0, 0, 0, 'u', 'r', 'l', ' ', 0, 0, 0, 0};
    entry.insert(entry.end(), location.begin(), location.end());
    entry.push_back(0);
    put_box_size(entry, 0, entry.size());
    Bytes replacement = {0, 0, 0, 0, 'd', 'r', 'e', 'f', 0, 0, 0, 0, 0, 0, 0, 1};
    replacement.insert(replacement.end(), entry.begin(), entry.end());
    put_box_size(replacement, 0, replacement.size());
    const size_t old_size = box_size(mov, references);
    // Adding before subtracting keeps the unsigned sum from passing below zero when the new box is
    // smaller. If 38 bytes replace 28, each parent grows by 10.
    for (const size_t parent : parents)
        put_box_size(mov, parent, box_size(mov, parent) + replacement.size() - old_size);
    // Only bytes behind the data reference move. The samples lie in front of the index, so the
    // chunk offsets stay right.
    mov.erase(mov.begin() + static_cast<ptrdiff_t>(references),
              mov.begin() + static_cast<ptrdiff_t>(references + old_size));
    mov.insert(mov.begin() + static_cast<ptrdiff_t>(references), replacement.begin(), replacement.end());
    return mov;
}

TEST(Mp4Demux, LeavesOutATrackWhoseSamplesAreInAnotherFile) {
    const ScratchFolder folder;
    // The file referred to does exist, once by relative name and once by URL, so the track is left
    // out although its samples could be found.
    const std::string other = folder.file("other.mov");
    write_file(other, read_file(fixture("prores_pcm.mov")));
    const std::string path = folder.file("referring.mov");
    write_file(path, with_external_second_track(read_file(fixture("prores_pcm.mov")), "other.mov"));
    const std::string url = folder.file("url.mov");
    write_file(url, with_external_second_track(read_file(fixture("prores_pcm.mov")), "file://" + other));
    for (const std::string& file : {path, url}) {
        AvDemuxer demuxer(AvModule::mp4, file);
        ASSERT_TRUE(demuxer.is_open());
        ASSERT_EQ(demuxer.streams().size(), 1u);
        EXPECT_EQ(demuxer.streams()[0].stream_type, STREAM_PRORES);
        EXPECT_EQ(demuxer.parser(demuxer.streams()[0])->read_to_end().size(), 25u);
    }
}

TEST(Mp4Demux, RefusesAFileWithoutAMovieBox) {
    const ScratchFolder folder;
    const std::string path = folder.file("other.mp4");
    // The name ends in .mp4 but the content is MXF, so the refusal has to come from the content.
    write_file(path, read_file(fixture("mpeg2_pcm.mxf")));
    EXPECT_EQ(AvDemuxer(AvModule::mp4, path).open_result(), MP4_OPEN_REFUSED);

    // The index at the end and the file cut before it.
    Bytes cut = read_file(fixture("avc_aac.mp4"));
    cut.resize(cut.size() / 2);
    write_file(path, cut);
    EXPECT_EQ(AvDemuxer(AvModule::mp4, path).open_result(), MP4_OPEN_REFUSED);
    EXPECT_NE(AvDemuxer(AvModule::mp4, folder.file("missing.mp4")).open_result(), 0);
    EXPECT_NE(AvDemuxer(AvModule::mp4, "http://127.0.0.1:9/avc_aac.mp4").open_result(), 0);
}

}  // namespace
}  // namespace trovix::test
