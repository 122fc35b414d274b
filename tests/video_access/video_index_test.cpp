// The in-memory video index, its gap pass, its post-pass and the MXF index table, without a file.
#include <gtest/gtest.h>

#include "instance/context/stream_tables.h"
#include "tests/video_access/internal_instance.h"
#include "video/index/video_index.h"

namespace trovix::test {
namespace {

// The packet position is 100 times the temporal reference, so pictures with different references
// can be told apart by position after entries have moved.
video_index_entry picture(uint8_t type, uint16_t temporal_reference, int32_t reference = kNoReference) {
    return {.packet_position = temporal_reference * 100,
            .picture_in_packet = 1,
            .picture_type = type,
            .temporal_reference = temporal_reference,
            .reference_entry = reference};
}

// Entry numbers follow the order of the list, so a reference_entry in the list is simply a place
// in it. A failed ASSERT leaves only this helper, before the count is set, and the calling test
// runs on.
void store(BareInstance& instance, const std::vector<video_index_entry>& entries) {
    for (size_t number = 0; number < entries.size(); ++number) {
        ASSERT_EQ(put_video_entry(instance.info(), int32_t(number), entries[number]), kOk);
    }
    instance.info().context->video_index.count = uint32_t(entries.size());
}

// The count comes from the caller, not from the index, so a test can also look at entries past the
// end that the index now states. EXPECT is used because ASSERT cannot leave a function that
// returns a value.
std::vector<video_index_entry> stored(BareInstance& instance, int32_t count) {
    std::vector<video_index_entry> entries(static_cast<size_t>(count));
    for (int32_t number = 0; number < count; ++number) {
        EXPECT_EQ(get_video_entry(instance.info(), number, entries[size_t(number)]), kOk);
    }
    return entries;
}

TEST(VideoIndexMemory, ReadsOnlyStoredBlocksAndAppendsUnsetOnes) {
    BareInstance instance;
    mpegInInfo& info = instance.info();
    ASSERT_EQ(put_video_entry(info, 0, picture(PICTURE_I, 0)), kOk);
    video_index_entry entry;
    // One write at entry 0 makes entries up to 8999 readable, with the defaults of an unset entry.
    // Entry 9000 is the first of the next block and fails until something is stored there.
    EXPECT_EQ(get_video_entry(info, 8999, entry), kOk);
    EXPECT_EQ(entry.picture_type, kUnsetPictureType);
    EXPECT_EQ(entry.temporal_reference, 0xFFFF);
    EXPECT_EQ(entry.reference_entry, -1);
    EXPECT_EQ(get_video_entry(info, 9000, entry), kFailed);
    EXPECT_EQ(get_video_entry(info, -1, entry), kFailed);
    EXPECT_EQ(instance.errors(),
              (std::vector<std::string>{"Invalid video index entry 9000", "Invalid video index entry -1"}));
    // Storing entry 9000 brings in the second block, so its neighbour 9001 now reads as unset
    // instead of failing.
    ASSERT_EQ(put_video_entry(info, 9000, picture(PICTURE_P, 1)), kOk);
    EXPECT_EQ(get_video_entry(info, 9001, entry), kOk);
    EXPECT_EQ(entry.picture_type, kUnsetPictureType);
}

TEST(VideoIndexGaps, LeadingUnsetEntriesStayAndLaterRunsClose) {
    BareInstance instance;
    const video_index_entry unset{};
    // Three unset entries in front, then I P, a gap of two, and P B that refer past the gap.
    store(instance, {unset, unset, unset, picture(PICTURE_I, 0), picture(PICTURE_P, 1, 3), unset, unset,
                     picture(PICTURE_P, 2, 4), picture(PICTURE_B, 3, 7)});
    // Entries 5 and 6 are the gap. The P picture moves from 7 to 5 and the B picture from 8 to 6,
    // so the B picture's reference to 7 must become 5, while the P picture's reference to 4 lies
    // before the gap and holds. The count falls from 9 to 7.
    ASSERT_EQ(remove_video_index_gaps(instance.info()), kOk);
    EXPECT_EQ(instance.video().timeline.leading_unset_entries, 3);
    EXPECT_EQ(instance.info().context->video_index.count, 7u);
    // Nine entries are read although the count is now 7, to see that the two vacated places at the
    // end were reset to unset and hold no stale copies.
    const auto entries = stored(instance, 9);
    EXPECT_EQ(entries[5].temporal_reference, 2);
    EXPECT_EQ(entries[5].reference_entry, 4) << "points before the gap: unchanged";
    EXPECT_EQ(entries[6].temporal_reference, 3);
    EXPECT_EQ(entries[6].reference_entry, 5) << "pointed past the gap: moved down with its entry";
    EXPECT_EQ(entries[7].picture_type, kUnsetPictureType);
    EXPECT_EQ(entries[8].picture_type, kUnsetPictureType);
}

TEST(VideoIndexGaps, AGapAtTheEndReadsNothingBeyondTheStoredEntries) {
    BareInstance instance;
    store(instance, {picture(PICTURE_I, 0), video_index_entry{}});
    instance.info().frame_count = 100;  // More than are stored.
    ASSERT_EQ(remove_video_index_gaps(instance.info()), kOk);
    // The unset entry at the end is dropped from the count, which goes from 2 to 1, though no
    // later picture exists to move into its place.
    EXPECT_EQ(instance.info().context->video_index.count, 1u);
    EXPECT_TRUE(instance.errors().empty()) << testing::PrintToString(instance.errors());
}

TEST(VideoIndexPostPass, SortsByTemporalReferenceThenTimesAndLinks) {
    BareInstance instance;
    mpegInInfo& info = instance.info();
    info.frame_rate = info.delivered_frame_rate = 25;
    instance.video().timeline.frame_duration = 1'080'000;
    // In stored order I0 P3 B1 B2; the I picture is a key picture.
    store(instance, {picture(PICTURE_I, 0, kEntryKeyFrame), picture(PICTURE_P, 3, 0),
                     picture(PICTURE_B, 1, 0), picture(PICTURE_B, 2, 0)});
    // Each entry is given its stored place as decode number before the sort, so that the numbers
    // afterwards show where each picture came from.
    for (int32_t number = 0; number < 4; ++number) {
        video_index_entry entry;
        ASSERT_EQ(get_video_entry(info, number, entry), kOk);
        entry.decode_number = number;
        ASSERT_EQ(put_video_entry(info, number, entry), kOk);
    }
    // The walk over the entries comes before the finishing pass, and the results are read only
    // after both.
    ASSERT_EQ(walk_video_index_entries(info, 0, 3), kOk);
    ASSERT_EQ(finish_video_index(info), kOk);
    const auto entries = stored(instance, 4);
    std::vector<int> references, decode_numbers;
    std::vector<int64_t> times;
    for (const video_index_entry& entry : entries) {
        references.push_back(entry.reference_entry);
        decode_numbers.push_back(entry.decode_number);
        times.push_back(entry.timestamp);
    }
    EXPECT_EQ(decode_numbers, (std::vector<int>{0, 2, 3, 1}));
    EXPECT_EQ(references, (std::vector<int>{-1, 0, 0, 0}));
    EXPECT_EQ(times, (std::vector<int64_t>{0, 1'080'000, 2'160'000, 3'240'000}));
    EXPECT_EQ(info.frame_count, 4u);
}

/// One entry of an MXF index table segment: temporal offset, key-frame offset, flags, stream offset.
void add_mxf_entry(std::vector<uint8_t>& table, int8_t temporal_offset, uint8_t flags, uint64_t offset) {
    // The cast keeps the two's complement byte, so an offset of -2 is written as 0xFE.
    table.push_back(uint8_t(temporal_offset));
    table.push_back(0);
    table.push_back(flags);
    // The stream offset is written as eight bytes, most significant first: 300 ends in 0x01 0x2C.
    // With the three bytes before it an entry takes 11 bytes, which must agree with the entry_size
    // given in build.
    for (int shift = 56; shift >= 0; shift -= 8) table.push_back(uint8_t(offset >> shift));
}

// The status is kept in a member because build uses ASSERT and so must return void; each test then
// judges success or refusal itself.
class MxfIndexTable : public testing::Test {
protected:
    void build(const std::vector<uint8_t>& table, uint32_t entries) {
        stream_table_entry entry{.stream_type = STREAM_MPEG2_VIDEO};
        // The table record points into the caller's vector, which therefore has to stay alive and
        // unchanged while the index is built.
        entry.index =
            trovix::MxfIndexTable{.entry_count = entries, .entry_size = 11, .entries = table.data()};
        ASSERT_TRUE(add_stream_entry(instance.info(), StreamKind::video, entry));
        instance.info().video_stream = 1;
        instance.video().timeline.frame_duration = 1'080'000;
        result = build_index_from_mxf_table(instance.info());
    }

    BareInstance instance;
    Status result = kOk;
};

// The picture shown at place n is the stored entry n plus the temporal offset of entry n: 0+0,
// 1+1, 2+1 and 3-2 give stored entries 0, 2, 3 and 1, hence positions 0, 200, 300 and 100.
TEST_F(MxfIndexTable, TakesPicturesInDisplayOrder) {
    // Stored I0 P3 B1 B2: the displayed B pictures lie one later in the file, P two earlier.
    std::vector<uint8_t> table;
    add_mxf_entry(table, 0, 0x40, 0);
    add_mxf_entry(table, 1, 0x03, 100);
    add_mxf_entry(table, 1, 0x03, 200);
    add_mxf_entry(table, -2, 0x02, 300);
    build(table, 4);
    ASSERT_EQ(result, kOk) << testing::PrintToString(instance.errors());
    const auto entries = stored(instance, 4);
    std::vector<int64_t> positions;
    for (const video_index_entry& entry : entries) positions.push_back(entry.packet_position);
    EXPECT_EQ(positions, (std::vector<int64_t>{0, 200, 300, 100}));
    EXPECT_EQ(instance.info().frame_count, 4u);
}

TEST_F(MxfIndexTable, SkipsTemporalOffsetsThatLeadOutOfTheTableAtEitherEnd) {
    std::vector<uint8_t> table;
    add_mxf_entry(table, -5, 0x40, 0);  // Before the first entry.
    add_mxf_entry(table, 0, 0x00, 100);
    add_mxf_entry(table, 9, 0x03, 200);  // Past the last entry.
    // Place 0 leads to entry -5 and place 2 to entry 11, both outside the three entries, so they
    // get no picture. Only place 1, with offset 0, finds one, and the build still succeeds.
    build(table, 3);
    ASSERT_EQ(result, kOk) << testing::PrintToString(instance.errors());
    // Only the picture found is counted, yet it keeps entry number 1 behind the unset entry, so
    // the frame count is not the highest entry number plus one here.
    EXPECT_EQ(instance.info().frame_count, 1u);
    // The unset entry in front stays where it is.
    EXPECT_EQ(instance.video().timeline.leading_unset_entries, 1);
    video_index_entry entry;
    ASSERT_EQ(get_video_entry(instance.info(), 1, entry), kOk);
    EXPECT_EQ(entry.packet_position, 100);
}

TEST_F(MxfIndexTable, RefusesAPPictureThatRefersToALaterAnchor) {
    std::vector<uint8_t> table;
    add_mxf_entry(table, 1, 0x40, 0);     // I, shown second
    add_mxf_entry(table, -1, 0x02, 100);  // P, shown first
    build(table, 2);
    EXPECT_EQ(result, kFailed);
    EXPECT_EQ(instance.errors().back(), "Invalid forward reference for P frame");
}

}  // namespace
}  // namespace trovix::test
