// Seeks of the demuxers that are positioned by time (MXF, AVI/Matroska, ASF), and MXF's index table and
// positions by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/modules_demux/av_modules.h"

namespace trovix::test {
namespace {

/// Ticks of one 100 ns unit, rounded either way.
constexpr int64_t kUnitTicks = 3;

// The result starts as a failure, so a seek that was never made cannot pass for one that
// succeeded. Both times are in ticks of 27 MHz, whichever unit the module itself uses.
struct TimeSeek {
    int32_t result = DEMUX_SEEK_FAILED;
    int64_t target = 0;  ///< The time of what was found.
    int64_t resume = 0;  ///< Where delivery resumes.
};

/// One seek by time through the entry of the module, in ticks.
TimeSeek seek_time(AvDemuxer& demuxer, AvParser& parser, const AvStream& stream, int64_t time) {
    TimeSeek answer;
    // MXF takes ticks as they are. The other two count in units of 100 ns, which are 2.7 ticks
    // each: 1,080,000 ticks become 400,000 units and convert back exactly, while 1,000 ticks
    // become 370 units and come back as 999. That rounding is why the tests compare times within
    // `kUnitTicks`.
    switch (demuxer.module()) {
        case AvModule::mxf: {
            mxf_positions positions{.target_time = time, .mode = MXF_POSITION_BY_TIME};
            answer.result =
                MxfEntries::get().container.mxfDemuxSetPositions(demuxer.get(), parser.id(), &positions);
            // The call writes its answer over the time that was asked for, so both times are read
            // from `positions` only after it. The result is passed through, because this
            // assignment replaces the whole struct.
            answer = {answer.result, positions.target_time, positions.resume_time};
            break;
        }
        case AvModule::dmf: {
            // `target_time` goes in as the time asked for and is read back as the time found.
            // `found_time` starts at -1, so a call that leaves it alone shows up as a resume time
            // of -3 ticks rather than a plausible 0.
            dmf_seek_record record{.parser = parser.id(),
                                   .stream_index = stream.index,
                                   .target_time = std::llround(static_cast<double>(time) / 2.7),
                                   .found_time = -1};
            answer.result = DmfEntries::get().entries.dmfDemuxSeek(demuxer.get(), &record);
            answer.target = std::llround(static_cast<double>(record.target_time) * 2.7);
            answer.resume = std::llround(static_cast<double>(record.found_time) * 2.7);
            break;
        }
        case AvModule::asf: {
            // A single variable carries the request in and the answer out, so what was found and
            // where delivery resumes are the same time for ASF.
            int64_t units = std::llround(static_cast<double>(time) / 2.7);
            answer.result = AsfEntries::get().entries.asfDemuxSeek(demuxer.get(), parser.id(), &units);
            answer.target = answer.resume = std::llround(static_cast<double>(units) * 2.7);
            break;
        }
        // Records a failure without leaving the function; the default answer, a failed seek, is
        // then returned.
        case AvModule::mp4: ADD_FAILURE() << "mp4_demux seeks by frame"; break;
    }
    return answer;
}

// Shared by the time seeks here and by the frame location tests at the end, which use the module
// and the file but do not look at `to_key_frame`.
struct SeekCase {
    AvModule module;
    const char* file;
    bool to_key_frame;  ///< ASF's seek goes to the frame itself; the caller steps back.
};

void PrintTo(const SeekCase& file, std::ostream* out) { *out << name_of(file.module) << " " << file.file; }

class TimeSeekTest : public testing::TestWithParam<SeekCase> {
protected:
    const std::string path_ = fixture(GetParam().file);
    // Initialised from `path_`, so it has to stay declared after it: members are constructed in
    // the order of their declaration.
    AvDemuxer demuxer_{GetParam().module, path_};

    /// Every packet of a stream, as one parser reads it from the start.
    std::vector<AvPacket> all_of(const AvStream& stream) { return demuxer_.parser(stream)->read_to_end(); }
};

TEST_P(TimeSeekTest, VideoResumesAtAKeyFrameFromWhichTheFrameAskedForComes) {
    const AvStream& video = demuxer_.first(true);
    const std::vector<AvPacket> packets = all_of(video);
    std::vector<int64_t> times;
    for (const AvPacket& packet : packets) {
        // Packets that are only decoded are never shown, so they are no frames that a seek could
        // ask for.
        if (!packet.packet.decode_only) times.push_back(packet.packet.time);
    }
    // Packets come in decoding order, in which a picture may follow one that is shown after it.
    // Sorting gives the order of display, so that `times[frame]` is the time of that frame as a
    // viewer counts.
    std::ranges::sort(times);
    const auto parser = demuxer_.parser(video);
    for (size_t frame = 0; frame < times.size(); frame += 3) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        // Within the frame, a little after it begins.
        const TimeSeek answer = seek_time(demuxer_, *parser, video, times[frame] + 2000);
        ASSERT_EQ(answer.result, DEMUX_SEEK_OK);
        // The request was 2000 ticks into the frame, so this holds only if the module goes back to
        // the frame's beginning rather than echoing the time it was given.
        EXPECT_NEAR(answer.target, times[frame], kUnitTicks);
        EXPECT_LE(answer.resume, answer.target + kUnitTicks);
        const std::optional<AvPacket> first = parser->next();
        ASSERT_TRUE(first);
        // The time reported has to be that of the packet which really comes next, or a caller
        // would place the first packet wrongly.
        EXPECT_NEAR(+first->packet.time, answer.resume, kUnitTicks);
        if (GetParam().to_key_frame) {
            EXPECT_TRUE(first->packet.flags & PACKET_KEY_FRAME);
        }
        // The frame comes before the next key frame.
        bool found = std::abs(first->packet.time - times[frame]) <= kUnitTicks;
        // Stops at the next key frame without comparing it, so the frame has to belong to the
        // group at which delivery resumed. With a group stored as pictures 0, 3, 1, 2 and a seek
        // to picture 2, the first packet is 0 and the loop passes 3 and 1 before it finds 2.
        for (std::optional<AvPacket> packet = parser->next();
             !found && packet && !packet->packet.end_of_stream && !(packet->packet.flags & PACKET_KEY_FRAME);
             packet = parser->next()) {
            found = std::abs(packet->packet.time - times[frame]) <= kUnitTicks;
        }
        EXPECT_TRUE(found);
    }
}

TEST_P(TimeSeekTest, AudioResumesAtThePacketThatHoldsTheTime) {
    const AvStream& audio = demuxer_.first(false);
    const auto parser = demuxer_.parser(audio);
    const auto extent = parser->extent();
    ASSERT_TRUE(extent);
    // At 48 kHz this is 562.5 ticks. The distance from the resume time to the time asked for is
    // divided by it below, which gives samples; the limit of a tenth of the sample rate is then
    // 4800 samples.
    const double ticks_per_sample = 27e6 / audio.audio.sample_rate;
    for (const double fraction : {0.0, 0.25, 0.5, 0.9}) {
        SCOPED_TRACE("at " + std::to_string(fraction));
        // The fractions stay below 1, so each time lies inside the stream; the case beyond its end
        // is tested separately after the loop.
        const int64_t time =
            extent->start_time +
            std::llround(fraction * static_cast<double>(extent->end_time - extent->start_time));
        const TimeSeek answer = seek_time(demuxer_, *parser, audio, time);
        ASSERT_EQ(answer.result, DEMUX_SEEK_OK);
        EXPECT_LE(answer.resume, time + kUnitTicks);
        const std::optional<AvPacket> packet = parser->next();
        ASSERT_TRUE(packet);
        ASSERT_FALSE(packet->packet.end_of_stream);
        // Every packet is shorter than a tenth of a second.
        EXPECT_LT(static_cast<double>(time - answer.resume) / ticks_per_sample,
                  audio.audio.sample_rate / 10.0);
        // The tolerance is 1 ms here, wider than the rounding of units that the video test allows.
        EXPECT_NEAR(+packet->packet.time, answer.resume, 27'000);
    }
    // One second past the end of the stream: this must be reported as such, not answered with the
    // last packet.
    EXPECT_EQ(seek_time(demuxer_, *parser, audio, extent->end_time + 27'000'000).result, DEMUX_SEEK_PAST_END);
}

// MP4 has no place in this list, because `seek_time` reports a failure for it.
INSTANTIATE_TEST_SUITE_P(Files, TimeSeekTest,
                         testing::Values(SeekCase{AvModule::mxf, "mpeg2_pcm.mxf", true},
                                         SeekCase{AvModule::mxf, "dnxhd_pcm.mxf", true},
                                         SeekCase{AvModule::dmf, "mpeg4_pcm.avi", true},
                                         SeekCase{AvModule::dmf, "dv_pcm.avi", true},
                                         SeekCase{AvModule::dmf, "avc_aac.mkv", true},
                                         SeekCase{AvModule::dmf, "hevc_ac3.mkv", true},
                                         SeekCase{AvModule::asf, "wmv2_wma2.wmv", false}));

/// The first three bytes of each entry of the first index table segment of a file (SMPTE 377M, 10.2), found
/// by its key: temporal offset, key frame offset and flags.
std::vector<std::array<uint8_t, 3>> index_entries_in(const Bytes& file) {
    constexpr uint8_t kSegmentKey[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                       0x0D, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00};
    // Iterators rather than ranges: clang's concepts refuse libstdc++'s subrange of a vector's iterators.
    const auto key = std::search(file.begin(), file.end(), std::begin(kSegmentKey), std::end(kSegmentKey));
    // An `ASSERT` needs a function that returns nothing, so the failure is recorded here and an
    // empty list is returned. The caller's comparison of sizes then stops the test before anything
    // is indexed.
    EXPECT_FALSE(key == file.end()) << "no index table segment";
    if (key == file.end()) return {};
    size_t at = static_cast<size_t>(key - file.begin()) + sizeof kSegmentKey;
    // The length is in BER form. A first byte below 0x80 is the length itself; otherwise its low
    // seven bits tell how many bytes of length follow, most significant first. 0x83 0x00 0x02 0x5C
    // has three such bytes and means 604.
    const size_t length_bytes = file[at] & 0x80 ? file[at] & 0x7F : 0;
    size_t length = length_bytes ? 0 : file[at];
    for (size_t i = 0; i < length_bytes; ++i) length = length << 8 | file[at + 1 + i];
    at += 1 + length_bytes;
    const auto u16 = [&](size_t offset) { return size_t{file[offset]} << 8 | file[offset + 1]; };
    const auto u32 = [&](size_t offset) { return u16(offset) << 16 | u16(offset + 2); };
    std::vector<std::array<uint8_t, 3>> entries;
    // The value is a local set: items of a two-byte tag, a two-byte length and the data, one after
    // another. The step of 4 plus the length also runs after `continue`, so items with other tags
    // are passed over.
    for (const size_t end = at + length; at + 4 <= end; at += 4 + u16(at + 2)) {
        if (u16(at) != 0x3F0A) continue;
        // The entry array begins with the number of entries and the size of one, four bytes each,
        // so the entries start 12 bytes after the tag.
        const size_t count = u32(at + 4);
        const size_t size = u32(at + 8);
        for (size_t i = 0; i < count; ++i) {
            // Steps by the size that the file states, because only the first three bytes of an
            // entry are wanted. With entries of 11 bytes, entry 2 begins at `at` + 34.
            const size_t entry = at + 12 + i * size;
            entries.push_back({file[entry], file[entry + 1], file[entry + 2]});
        }
    }
    return entries;
}

TEST(MxfDemux, TheIndexTableLeadsToEveryFrameByItsPosition) {
    const std::string path = fixture("mpeg2_pcm.mxf");
    AvDemuxer demuxer(AvModule::mxf, path);
    const AvStream& video = demuxer.first(true);
    mxf_stream_format format{};
    ASSERT_EQ(MxfEntries::get().container.mxfDemuxGetStreamFormat(demuxer.get(), &format, video.index), 0);
    // The table is read through a pointer to `mxf_index_entry`, so a module with another entry
    // size would make each access after the first land in the wrong place.
    ASSERT_EQ(+format.index_entry_size, sizeof(mxf_index_entry));
    const std::vector<AvPacket> packets = demuxer.parser(video)->read_to_end();
    ASSERT_EQ(+format.index_entry_count, packets.size());

    // Read straight from the bytes of the file, so the demuxer's table is compared with a source
    // that does not depend on the demuxer.
    const std::vector<std::array<uint8_t, 3>> written = index_entries_in(read_file(path));
    ASSERT_EQ(written.size(), packets.size());
    const auto parser = demuxer.parser(video);
    for (uint32_t stored = 0; stored < format.index_entry_count; ++stored) {
        SCOPED_TRACE("entry " + std::to_string(stored));
        const mxf_index_entry& entry = format.index_entries[stored];
        int64_t offset = 0;
        // The offset is stored as separate bytes, most significant first; 0, 0, 1, 2 at its end
        // add up to 258.
        for (const uint8_t byte : entry.stream_offset) offset = offset << 8 | byte;
        EXPECT_EQ(offset, +packets[stored].packet.byte_position);
        // The file's own entry, where a group that is open is no place to start at.
        EXPECT_EQ(+entry.temporal_offset, static_cast<int8_t>(written[stored][0]));
        EXPECT_EQ(+entry.key_frame_offset, static_cast<int8_t>(written[stored][1]));
        EXPECT_EQ(+entry.flags, written[stored][2]);
        // Checked in this direction only: a key frame in a group that is open need not be marked
        // as a place to start.
        if (entry.flags & MXF_INDEX_RANDOM_ACCESS) {
            EXPECT_TRUE(packets[stored].packet.flags & PACKET_KEY_FRAME);
        }
        // The picture shown at this place is stored temporal_offset places on.
        const size_t shown = stored + static_cast<size_t>(entry.temporal_offset);
        ASSERT_LT(shown, packets.size());
        std::vector<int64_t> times;
        for (const AvPacket& packet : packets) times.push_back(packet.packet.time);
        std::ranges::sort(times);
        // `times` is in the order of display, so entry 1 with a temporal offset of 2 says that
        // packet 3 carries the second earliest time.
        EXPECT_EQ(+packets[shown].packet.time, times[stored]);
        // The key frame offset leads to the key frame of the group.
        const size_t key = stored + static_cast<size_t>(entry.key_frame_offset);
        EXPECT_TRUE(packets[key].packet.flags & PACKET_KEY_FRAME);

        // This seek takes the byte offset from the table instead of a time. It has to land on
        // exactly that packet, also where it is no key frame, which the comparison of payloads
        // proves.
        ASSERT_EQ(MxfEntries::get().importer.mxfDemuxSeek(demuxer.get(), parser->id(), offset),
                  DEMUX_SEEK_OK);
        const std::optional<AvPacket> found = parser->next();
        ASSERT_TRUE(found);
        EXPECT_EQ(found->payload, packets[stored].payload);
    }
}

/// A KLV packet of a file: where its key and its value begin, and the value's length (SMPTE 336M).
struct KlvAt {
    size_t key = 0;
    size_t value = 0;
    size_t length = 0;
};

// `key` must be the offset of a full 16-byte key, with the BER length right behind it. For a key
// at 1000 and a first length byte of 0x83, the value begins at 1020; with a length of one byte it
// would begin at 1017.
KlvAt klv_at(const Bytes& file, size_t key) {
    const size_t at = key + 16;
    const size_t length_bytes = file[at] & 0x80 ? file[at] & 0x7F : 0;
    size_t length = length_bytes ? 0 : file[at];
    for (size_t i = 0; i < length_bytes; ++i) length = length << 8 | file[at + 1 + i];
    return {key, at + 1 + length_bytes, length};
}

/// The first KLV packet whose key begins with `prefix`.
std::optional<KlvAt> find_klv(const Bytes& file, std::span<const uint8_t> prefix) {
    // A plain search of the bytes that knows nothing of packet borders. The prefix has to start
    // where the key starts, because the length is looked for 16 bytes after the match; it may be
    // shorter than a key when the last bytes vary.
    const auto key = std::search(file.begin(), file.end(), prefix.begin(), prefix.end());
    if (key == file.end()) return std::nullopt;
    return klv_at(file, static_cast<size_t>(key - file.begin()));
}

// Most significant byte first: 0x3F0C in two bytes gives 0x3F, 0x0C. Higher bytes that do not fit
// into `count` are dropped, and `count` must not exceed 8, the width of the value.
void append_be(Bytes& bytes, uint64_t value, size_t count) {
    for (size_t i = count; i-- > 0;) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

/// Of the edit units of an index table segment, those from `first` on, `count` of them: its local set with
/// the start, the duration and the entries changed. `damaged`: each entry tells an I picture at its place.
Bytes part_of_segment(std::span<const uint8_t> set, size_t first, size_t count, bool damaged) {
    constexpr uint16_t kStart = 0x3F0C;
    constexpr uint16_t kDuration = 0x3F0D;
    constexpr uint16_t kEntries = 0x3F0A;
    const auto u16 = [&](size_t at) { return size_t{set[at]} << 8 | set[at + 1]; };
    const auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    Bytes part;
    Bytes entries;
    // One pass over the items of the set. The start and the duration are left out, the entries are
    // cut out and kept aside, and the rest is copied unchanged; the three are written anew after
    // the loop.
    for (size_t at = 0; at + 4 <= set.size(); at += 4 + u16(at + 2)) {
        const size_t tag = u16(at);
        if (tag == kEntries) {
            const size_t size = u32(at + 8);
            // The range must lie within the original table. For `first` 20, `count` 30 and entries
            // of 11 bytes, it runs from 232 to 562 bytes after the tag.
            entries.assign(set.begin() + static_cast<ptrdiff_t>(at + 12 + first * size),
                           set.begin() + static_cast<ptrdiff_t>(at + 12 + (first + count) * size));
            // Has to come before the header is put in front, while entry 0 still begins at byte 0.
            // The temporal offset and the flags are overwritten; the key frame offset between them
            // is kept.
            for (size_t entry = 0; damaged && entry < entries.size(); entry += size) {
                entries[entry] = 0;
                entries[entry + 2] = MXF_INDEX_RANDOM_ACCESS;
            }
            Bytes head;
            append_be(head, count, 4);
            append_be(head, size, 4);
            entries.insert(entries.begin(), head.begin(), head.end());
        } else if (tag != kStart && tag != kDuration) {
            part.insert(part.end(), set.begin() + static_cast<ptrdiff_t>(at),
                        set.begin() + static_cast<ptrdiff_t>(at + 4 + u16(at + 2)));
        }
    }
    // Both are items with a length of 8 bytes, which is why the tag and the length take two bytes
    // each before the value. The start moves with the part, so the reader can tell which edit
    // units it covers.
    for (const auto& [tag, value] : {std::pair{kStart, first}, std::pair{kDuration, count}}) {
        append_be(part, tag, 2);
        append_be(part, 8, 2);
        append_be(part, value, 8);
    }
    append_be(part, kEntries, 2);
    // An item's length has only two bytes, so the entries with their 8-byte header must stay below
    // 65,536 bytes; 50 entries of 11 bytes take 558.
    append_be(part, entries.size(), 2);
    part.insert(part.end(), entries.begin(), entries.end());
    return part;
}

// A run of edit units, from `first` up to but not including `first` + `count`, that is written as
// one segment.
struct SegmentPart {
    size_t first = 0;
    size_t count = 0;
    bool damaged = false;
};

// The parts are written in the order in which they are listed, and `name` becomes the end of the
// test's name.
struct SegmentsCase {
    const char* name;
    std::vector<SegmentPart> parts;
};

void PrintTo(const SegmentsCase& test, std::ostream* out) { *out << test.name; }

class MxfIndexSegments : public ::testing::TestWithParam<SegmentsCase> {};

// A file whose index table comes in several segments, which may come in any order or repeat edit units, the
// last one read of an edit unit holding, gives the table and the packets of the file with one segment.
TEST_P(MxfIndexSegments, GiveTheTableOfTheWholeSegment) {
    constexpr uint8_t kSegmentKey[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                       0x0D, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00};
    // Two bytes short of a full key, so the search accepts any value in the last two.
    constexpr uint8_t kFooterKey[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01,
                                      0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x04};
    const std::string original = fixture("mpeg2_pcm.mxf");
    const Bytes file = read_file(original);
    // The file made by ffmpeg holds its table in one segment, in its footer partition.
    const std::optional<KlvAt> segment = find_klv(file, kSegmentKey);
    const std::optional<KlvAt> footer = find_klv(file, kFooterKey);
    ASSERT_TRUE(segment && footer);
    // The footer's byte count is patched at its old offset further down. That offset is the same
    // in the changed file only if the footer pack lies before the segment that is replaced.
    ASSERT_LT(footer->key, segment->key);
    const auto rest = std::span(file).subspan(segment->value + segment->length);
    // A second segment left in the rest would bring back the original table and hide what the new
    // parts give.
    ASSERT_FALSE(find_klv(Bytes(rest.begin(), rest.end()), kSegmentKey));
    const auto set = std::span(file).subspan(segment->value, segment->length);

    // Everything before the segment is kept at its place, so the packets' byte positions can be
    // compared with those of the original file.
    Bytes changed(file.begin(), file.begin() + static_cast<ptrdiff_t>(segment->key));
    for (const SegmentPart& part : GetParam().parts) {
        const Bytes value = part_of_segment(set, part.first, part.count, part.damaged);
        changed.insert(changed.end(), std::begin(kSegmentKey), std::end(kSegmentKey));
        // The BER form with three length bytes, which `append_be` writes next, whatever the size
        // of the value.
        changed.push_back(0x83);
        append_be(changed, value.size(), 3);
        changed.insert(changed.end(), value.begin(), value.end());
    }
    // The bytes of all the new segments less those of the old one, key and length included. If 900
    // bytes give way to 1,000, this is 100; it is signed so that a shorter table would also come
    // out right.
    const auto added = static_cast<int64_t>(changed.size() - segment->key) -
                       static_cast<int64_t>(segment->value + segment->length - segment->key);
    changed.insert(changed.end(), rest.begin(), rest.end());
    // The footer partition pack's IndexByteCount, 40 bytes into its value.
    uint64_t index_bytes = 0;
    for (size_t i = 0; i < 8; ++i) index_bytes = index_bytes << 8 | file[footer->value + 40 + i];
    Bytes count;
    // The pack states how many bytes of index follow in its partition, so the number has to change
    // along with the segments, or the pack would contradict the file.
    append_be(count, static_cast<uint64_t>(static_cast<int64_t>(index_bytes) + added), 8);
    std::ranges::copy(count, changed.begin() + static_cast<ptrdiff_t>(footer->value + 40));
    const ScratchFolder folder;
    const std::string path = folder.file("segments.mxf");
    write_file(path, changed);

    AvDemuxer whole(AvModule::mxf, original);
    AvDemuxer parted(AvModule::mxf, path);
    ASSERT_TRUE(parted.is_open());
    ASSERT_EQ(parted.streams().size(), whole.streams().size());
    for (size_t stream = 0; stream < whole.streams().size(); ++stream) {
        SCOPED_TRACE("stream " + std::to_string(stream));
        mxf_stream_format expected{};
        mxf_stream_format format{};
        const auto index = static_cast<uint32_t>(stream);
        ASSERT_EQ(MxfEntries::get().container.mxfDemuxGetStreamFormat(whole.get(), &expected, index), 0);
        ASSERT_EQ(MxfEntries::get().container.mxfDemuxGetStreamFormat(parted.get(), &format, index), 0);
        // The records are packed: their fields are compared as values.
        const uint32_t entries = format.index_entry_count;
        ASSERT_EQ(entries, +expected.index_entry_count);
        // With an empty table on both sides, the loop below would compare nothing and pass.
        ASSERT_GT(entries, 0u);
        for (uint32_t entry = 0; entry < entries; ++entry) {
            const mxf_index_entry& got = format.index_entries[entry];
            const mxf_index_entry& want = expected.index_entries[entry];
            EXPECT_EQ(+got.temporal_offset, +want.temporal_offset) << "entry " << entry;
            EXPECT_EQ(+got.key_frame_offset, +want.key_frame_offset) << "entry " << entry;
            EXPECT_EQ(+got.flags, +want.flags) << "entry " << entry;
            EXPECT_TRUE(std::ranges::equal(got.stream_offset, want.stream_offset)) << "entry " << entry;
        }
        // The table alone might match while reading went wrong, so each packet's position, time
        // and payload is compared as well.
        const std::vector<AvPacket> want = whole.parser(whole.streams()[stream])->read_to_end();
        const std::vector<AvPacket> got = parted.parser(parted.streams()[stream])->read_to_end();
        ASSERT_EQ(got.size(), want.size());
        for (size_t packet = 0; packet < got.size(); ++packet) {
            EXPECT_EQ(+got[packet].packet.byte_position, +want[packet].packet.byte_position);
            EXPECT_EQ(+got[packet].packet.time, +want[packet].packet.time);
            EXPECT_EQ(got[packet].payload, want[packet].payload) << "packet " << packet;
        }
    }
}

// Each part gives the first edit unit, the count and whether it is damaged; together the parts of
// a case cover all 50 units. In "overlapping", units 20 to 29 come twice with equal entries. In
// the last two cases a damaged copy comes first, so they fail if an earlier entry is kept instead
// of the later one.
INSTANTIATE_TEST_SUITE_P(
    Files, MxfIndexSegments,
    testing::Values(SegmentsCase{"in_order", {{0, 20}, {20, 30}}},
                    SegmentsCase{"out_of_order", {{30, 20}, {0, 30}}},
                    SegmentsCase{"overlapping", {{0, 30}, {20, 30}}},
                    SegmentsCase{"repeated_whole_after_damaged_copy", {{0, 50, true}, {0, 25}, {25, 25}}},
                    SegmentsCase{"later_part_repeated_after_damaged_copy",
                                 {{0, 25}, {25, 25, true}, {25, 25}}}),
    [](const testing::TestParamInfo<SegmentsCase>& test) { return std::string(test.param.name); });

TEST(MxfDemux, TellsTheEditUnitsAndTheStreamInformation) {
    AvDemuxer demuxer(AvModule::mxf, fixture("mpeg2_pcm.mxf"));
    mxf_file_info file{};
    ASSERT_EQ(MxfEntries::get().importer.mxfDemuxGetFileInfo(demuxer.get(), &file), 0);
    EXPECT_EQ(+file.edit_unit_count, 50u);
    EXPECT_EQ(+file.duration, 50u);
    // Both ways of asking have to agree: the information is fetched by index and compared with
    // what the list of streams holds.
    for (const AvStream& stream : demuxer.streams()) {
        mxf_stream_info info{};
        ASSERT_EQ(MxfEntries::get().importer.mxfDemuxGetStreamInfo(demuxer.get(), &info, stream.index), 0);
        EXPECT_EQ(+info.stream_id, stream.id);
        EXPECT_EQ(+info.stream_type, stream.stream_type);
    }
    EXPECT_EQ(demuxer.first(true).id, uint32_t{MXF_FIRST_VIDEO_ID});
    EXPECT_EQ(demuxer.first(false).id, uint32_t{MXF_FIRST_AUDIO_ID});
    mxf_stream_format format{};
    ASSERT_EQ(MxfEntries::get().container.mxfDemuxGetStreamFormat(demuxer.get(), &format, 0), 0);
    EXPECT_EQ(+format.edit_rate_code, 3);  // 25
    EXPECT_EQ(+format.origin, 0);
}

TEST(DmfDemux, TellsAviFromMatroska) {
    for (const auto& [file, kind] :
         {std::pair{"mpeg4_pcm.avi", DMF_FILE_KIND_AVI}, std::pair{"avc_aac.mkv", DMF_FILE_KIND_MATROSKA}}) {
        AvDemuxer demuxer(AvModule::dmf, fixture(file));
        dmf_file_info info{};
        ASSERT_EQ(DmfEntries::get().entries.dmfDemuxGetFileInfo(demuxer.get(), &info), 0);
        EXPECT_EQ(+info.file_kind, kind) << file;
        EXPECT_EQ(+info.title_count, 1);
        dmf_title_info title{};
        ASSERT_EQ(DmfEntries::get().entries.dmfDemuxGetTitleInfo(demuxer.get(), &title, 0), 0);
        EXPECT_EQ(+title.video_count, 1);
        EXPECT_EQ(+title.audio_count, 1);
        // There is one title, so index 0 is the only valid one and index 1 must be refused.
        EXPECT_NE(DmfEntries::get().entries.dmfDemuxGetTitleInfo(demuxer.get(), &title, 1), 0);
        // The display size takes the place of the aspect ratio.
        EXPECT_EQ(demuxer.first(true).video.aspect_x, 352u);
        // Together with the width above, this would fail if the ratio were reduced, since 352 to
        // 288 is 11 to 9.
        EXPECT_EQ(demuxer.first(true).video.aspect_y, 288u);
    }
}

TEST(AsfDemux, CountsTheFramesAndKeepsTheWaveFormat) {
    AvDemuxer demuxer(AvModule::asf, fixture("wmv2_wma2.wmv"));
    EXPECT_EQ(demuxer.first(true).count, 50);
    asf_file_info file{};
    ASSERT_EQ(AsfEntries::get().entries.asfDemuxGetFileInfo(demuxer.get(), &file), 0);
    // Points at a record reached through the file information rather than a copy, so it is used
    // only while `demuxer` is alive.
    const asf_stream_record* audio = nullptr;
    for (uint32_t i = 0; i < file.titles[0]->stream_count; ++i) {
        if (file.titles[0]->streams[i]->format.stream_type == STREAM_WMA) audio = file.titles[0]->streams[i];
    }
    ASSERT_TRUE(audio);
    EXPECT_EQ(+audio->audio.format_tag, 0x161);
    EXPECT_EQ(+audio->audio.channels, 2);
    EXPECT_EQ(+audio->audio.sample_rate, 48000u);
    EXPECT_GT(+audio->audio.block_align, 0);
    // The wave format is the type-specific data of the stream's properties object in the file.
    constexpr uint8_t kStreamProperties[] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                             0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    constexpr size_t kTypeSpecificLength = 64;  // From the start of the object.
    constexpr size_t kTypeSpecificData = 78;
    const Bytes bytes = read_file(fixture("wmv2_wma2.wmv"));
    bool found = false;
    // Searches from a given place to the end of the file, so that the loop can go on behind each
    // match. The file may hold one such object for each stream.
    const auto find = [&](Bytes::const_iterator from) {
        return std::search(from, bytes.end(), std::begin(kStreamProperties), std::end(kStreamProperties));
    };
    for (auto at = find(bytes.begin()); at != bytes.end(); at = find(at + sizeof kStreamProperties)) {
        const auto object = static_cast<size_t>(at - bytes.begin());
        // ASF stores its numbers with the least significant byte first: 0x1C, 0x00 is a length of
        // 28.
        const size_t length =
            bytes[object + kTypeSpecificLength] | size_t{bytes[object + kTypeSpecificLength + 1]} << 8;
        // Only the low seven bits hold the stream number, so the top bit is masked off before the
        // comparison.
        const uint8_t stream_number = bytes[object + 72] & 0x7F;
        if (stream_number != audio->stream_number) continue;
        found = true;
        // Has to come before the comparison, which takes the first `length` bytes of the demuxer's
        // record and must not reach beyond it.
        ASSERT_LE(length, sizeof audio->audio);
        const ByteSpan written(bytes.data() + object + kTypeSpecificData, length);
        EXPECT_TRUE(std::ranges::equal(written, bytes_of(audio->audio).first(length)));
    }
    // The comparison sits inside the loop, so without this the test would pass when no object
    // belongs to the audio stream.
    EXPECT_TRUE(found);
}

class AvDemuxerVersion : public testing::TestWithParam<std::pair<AvModule, const char*>> {};

// One module a process: the leak checker cannot walk the thread storage of all four at once.
TEST_P(AvDemuxerVersion, IsOneThatTheLibraryAccepts) {
    // The three characters include the dot, so "11." matches 11.2 but not 110.2.
    EXPECT_EQ(version_of(GetParam().first).substr(0, 3), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Modules, AvDemuxerVersion,
                         testing::Values(std::pair{AvModule::mp4, "11."}, std::pair{AvModule::mxf, "11."},
                                         std::pair{AvModule::dmf, "10."}, std::pair{AvModule::asf, "11."}));

}  // namespace
}  // namespace trovix::test

namespace trovix::test {
namespace {

// Compares what `locate` foretells with what the parser really delivers after the seek.
class LocateFrameTest : public testing::TestWithParam<SeekCase> {};

// What the library reads after a seek to find the frame it asked for, not the key frame it resumes at.
TEST_P(LocateFrameTest, TellsHowFarBehindTheKeyFrameTheFrameComes) {
    AvDemuxer demuxer(GetParam().module, fixture(GetParam().file));
    const AvStream& video = demuxer.first(true);
    const auto parser = demuxer.parser(video);
    const auto extent = parser->extent();
    ASSERT_TRUE(extent);
    for (int64_t frame = 0; frame < extent->count; frame += 4) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const auto location = parser->locate({.frame = frame});
        ASSERT_TRUE(location);
        EXPECT_EQ(location->frame, frame);
        // By time too.
        const auto by_time = parser->locate({.frame = -1, .time = location->time});
        ASSERT_TRUE(by_time);
        EXPECT_EQ(by_time->frame, frame);

        // MP4 is positioned by frame number, so it needs its own call; the other modules are given
        // the time that `locate` found.
        if (GetParam().module == AvModule::mp4) {
            mp4_seek_record seek{.parser = parser->id(), .stream_index = video.index, .sample = frame};
            ASSERT_EQ(Mp4Entries::get().entries.mp4DemuxSeek(demuxer.get(), &seek), DEMUX_SEEK_OK);
        } else {
            ASSERT_EQ(seek_time(demuxer, *parser, video, location->time).result, DEMUX_SEEK_OK);
        }
        const std::vector<AvPacket> delivered = parser->read_to_end();
        // Makes sure that the packet at index `packets_before`, read below, exists.
        ASSERT_GT(delivered.size(), size_t(location->packets_before));
        EXPECT_NEAR(+delivered.front().packet.time, location->key_time, kUnitTicks);
        EXPECT_NEAR(+delivered[size_t(location->packets_before)].packet.time, location->time, kUnitTicks);
        // Packets are counted in the order of delivery, pictures in the order of display. In a
        // group delivered as 0, 3, 1, 2, picture 3 has one packet before it but three pictures.
        // The tolerance keeps the frame itself from being counted when its time is rounded down.
        const auto earlier = std::ranges::count_if(delivered, [&](const AvPacket& packet) {
            return !packet.packet.decode_only && packet.packet.time < location->time - kUnitTicks;
        });
        EXPECT_EQ(earlier, location->pictures_before);
    }
}

// MP4 files can be part of this list because the test makes their seek itself instead of going
// through `seek_time`.
INSTANTIATE_TEST_SUITE_P(Files, LocateFrameTest,
                         testing::Values(SeekCase{AvModule::mp4, "avc_aac.mp4", true},
                                         SeekCase{AvModule::mp4, "avc_cut.mov", true},
                                         SeekCase{AvModule::mxf, "mpeg2_pcm.mxf", true},
                                         SeekCase{AvModule::dmf, "mpeg4_pcm.avi", true},
                                         SeekCase{AvModule::dmf, "hevc_ac3.mkv", true}));

}  // namespace
}  // namespace trovix::test
