// The parser manager and its DTS consumer over real DTS frames pushed in pieces, as the feed pushes packet
// payloads.
#include "audio/parsing/parser_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/support/media.h"

namespace trovix::test {
namespace {

constexpr uint32_t kCapacity = 0x80000;
constexpr uint32_t kReserve = 16484;

/// The DTS frames of a fixture, one after the other, and the size of each.
struct DtsFrames {
    Bytes bytes;
    uint32_t frame_size = 0;
};
const DtsFrames& dts_frames() {
    static const DtsFrames frames = [] {
        DtsFrames made;
        made.bytes = ffmpeg_output(fixture("dts_surround.ts"), "-map 0:a:0 -c copy -f data");
        made.frame_size = 2012;  // 1509 kbit/s at 48 kHz, 512 samples a frame.
        return made;
    }();
    return frames;
}

class Collector final : public CEventSubscriber::Sink {
public:
    void queue_access_unit(const au_struct& unit) override { units.push_back(unit); }
    void drop_leading_bytes(uint32_t count) override {
        dropped += count;
        if (manager) manager->ring_skip(count);
    }

    std::vector<au_struct> units;
    uint32_t dropped = 0;
    ParserManager* manager = nullptr;
};

/// Feeds `data` in runs of the given sizes, in turn; each run may carry a PTS and a packet position.
class Feed {
public:
    Feed() : subscriber_(collector_), manager_(kCapacity, kReserve, &subscriber_, kParsedDts) {
        collector_.manager = &manager_;
    }

    /// Pushes one run and processes what it completes; `pts` -1 for none.
    bool push(ByteSpan run, int64_t pts = -1, int64_t packet_position = -1) {
        parser_packet_info info;
        info.byte_count = static_cast<uint32_t>(run.size());
        info.stream_position = position_;
        info.file_offset = file_offset_ + position_;
        info.packet_position =
            packet_position >= 0 ? static_cast<uint64_t>(packet_position) : info.file_offset;
        info.has_pts = pts >= 0;
        info.pts = pts;
        if (manager_.parser_manager_push(info, run) != run.size()) return false;
        position_ += run.size();
        if (!manager_.parser_manager_is_detected()) {
            manager_.parser_manager_detect();
        } else {
            while (!manager_.parser_manager_process()) {
            }
        }
        return true;
    }
    /// Takes the queued units' bytes out, as the importer copies frames.
    Bytes take_units() {
        Bytes out;
        for (; taken_ < collector_.units.size(); ++taken_) {
            const uint32_t size = collector_.units[taken_].size;
            const size_t at = out.size();
            out.resize(at + size);
            EXPECT_FALSE(manager_.ring_copy_out(out.data() + at, size));
        }
        return out;
    }

    /// As a seek does: the stream positions start again at 0.
    void restart() {
        manager_.parser_manager_reset_all();
        take_units();
        position_ = 0;
    }

    /// As the feed does when a run does not fit: the ring is emptied, and the units queued are dropped; the
    /// stream positions go on.
    void overflow() {
        manager_.parser_manager_reset();
        collector_.units.erase(collector_.units.begin() + static_cast<ptrdiff_t>(taken_),
                               collector_.units.end());
    }

    ParserManager& manager() { return manager_; }
    Collector& collector() { return collector_; }
    uint64_t position() const { return position_; }

private:
    Collector collector_;
    CEventSubscriber subscriber_;
    ParserManager manager_;
    uint64_t position_ = 0;
    uint64_t file_offset_ = 1000;
    size_t taken_ = 0;
};

// Pieces of every size, the largest that a feed pushes too; leading bytes that are no frame are dropped.
TEST(ParserManager, FramesPushedInAnyPiecesComeOutWholeAndInOrder) {
    const DtsFrames& frames = dts_frames();
    ASSERT_EQ(frames.bytes.size() % frames.frame_size, 0u);
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{1000}, size_t{2012}, size_t{kReserve}}) {
        for (const size_t leading : {size_t{0}, size_t{5}}) {
            SCOPED_TRACE(testing::Message() << piece << " bytes a push, " << leading << " leading");
            Bytes stream(leading, 0x11);
            stream.insert(stream.end(), frames.bytes.begin(), frames.bytes.end());
            Feed feed;
            Bytes out;
            for (size_t at = 0; at < stream.size(); at += piece) {
                ASSERT_TRUE(feed.push(ByteSpan(stream).subspan(at, std::min(piece, stream.size() - at))));
                const Bytes taken = feed.take_units();
                out.insert(out.end(), taken.begin(), taken.end());
            }
            feed.manager().parser_manager_flush();
            const Bytes last = feed.take_units();
            out.insert(out.end(), last.begin(), last.end());
            EXPECT_EQ(feed.collector().dropped, leading);
            EXPECT_TRUE(out == frames.bytes) << out.size() << " bytes out";
            const std::vector<au_struct>& units = feed.collector().units;
            ASSERT_EQ(units.size(), frames.bytes.size() / frames.frame_size);
            for (size_t i = 0; i < units.size(); ++i) {
                ASSERT_EQ(units[i].size, frames.frame_size);
                ASSERT_EQ(units[i].stream_position, static_cast<int64_t>(leading + i * frames.frame_size));
                ASSERT_EQ(units[i].file_offset, 1000 + units[i].stream_position);
            }
            EXPECT_EQ(feed.manager().ring_fill(), 0u);
        }
    }
}

// A unit takes the last time stamp of a run that begins at or before its first byte; units that begin in one
// packet are numbered in it, and one that begins where its packet does is number 0.
TEST(ParserManager, TimesAndPacketNumbersBelongToTheUnitsThatBeginThere) {
    const DtsFrames& frames = dts_frames();
    const ByteSpan bytes(frames.bytes);
    const uint32_t f = frames.frame_size;
    Feed feed;
    // Packet A at file 5000 holds frame 0 and the first half of frame 1; packet B begins inside frame 1 and
    // holds frames 2 and 3 and a byte of frame 4; packet C holds the rest.
    ASSERT_TRUE(feed.push(bytes.first(f + f / 2), 900, 1000));
    ASSERT_TRUE(feed.push(bytes.subspan(f + f / 2, f / 2 + 2 * f + 1), 1800, 5000));
    ASSERT_TRUE(feed.push(bytes.subspan(4 * f + 1, 4 * f), 2700, 9000));
    feed.manager().parser_manager_flush();
    const std::vector<au_struct>& units = feed.collector().units;
    ASSERT_GE(units.size(), 5u);
    // A packet's time stamp is that of the first unit that begins in it.
    const int64_t expected_pts[] = {900, -1, 1800, -1, -1};
    const uint32_t expected_number[] = {0, 1, 1, 2, 3};
    const int64_t expected_packet[] = {1000, 1000, 5000, 5000, 5000};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(units[i].pts, expected_pts[i]);
        EXPECT_EQ(units[i].packet_position, expected_packet[i]);
        EXPECT_EQ(units[i].packet_frame_number, expected_number[i]);
    }
}

TEST(ParserManager, RefusesRunsThatDoNotContinueOrDoNotFit) {
    const DtsFrames& frames = dts_frames();
    Feed feed;
    ASSERT_TRUE(feed.push(ByteSpan(frames.bytes).first(100)));
    parser_packet_info gap;
    gap.byte_count = 10;
    gap.stream_position = feed.position() + 1;
    EXPECT_EQ(feed.manager().parser_manager_push(gap, ByteSpan(frames.bytes).first(10)), 0u);
    Bytes huge(kCapacity, 0);
    parser_packet_info too_big;
    too_big.byte_count = kCapacity;
    too_big.stream_position = feed.position();
    EXPECT_EQ(feed.manager().parser_manager_push(too_big, huge), 0u);
    EXPECT_EQ(feed.manager().ring_fill(), 100u);
    uint8_t byte = 0;
    EXPECT_TRUE(feed.manager().ring_copy_out(&byte, 101));
    EXPECT_TRUE(feed.manager().ring_skip(0));
    EXPECT_TRUE(feed.manager().ring_copy_out(nullptr, 1));
}

// After a seek the bytes start again in the middle of a frame: they are dropped up to the next frame. A frame
// that the end of the data cuts short is not handed out.
TEST(ParserManager, AfterAResetTheBytesBeforeTheFirstFrameAreDropped) {
    const DtsFrames& frames = dts_frames();
    const uint32_t f = frames.frame_size;
    Feed feed;
    ASSERT_TRUE(feed.push(ByteSpan(frames.bytes).first(8 * f)));
    feed.take_units();
    EXPECT_EQ(feed.collector().dropped, 0u);
    feed.restart();
    ASSERT_TRUE(feed.push(ByteSpan(frames.bytes).subspan(10 * f + 300, 8 * f)));
    feed.manager().parser_manager_flush();
    EXPECT_EQ(feed.collector().dropped, f - 300);
    const Bytes out = feed.take_units();
    EXPECT_EQ(out.size(), 7u * f);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), frames.bytes.begin() + 11 * f));
}

// A ring that fills because nothing is taken out is emptied, as the feed does, and the run it refused pushed
// again: the bytes in front of the next frame are dropped from the ring, and the frames after come out whole,
// although their stream positions go on from before.
TEST(ParserManager, AfterAnOverflowTheBytesBeforeTheNextFrameAreDropped) {
    const DtsFrames& frames = dts_frames();
    const uint32_t f = frames.frame_size;
    Bytes stream;
    while (stream.size() < 2 * size_t{kCapacity})
        stream.insert(stream.end(), frames.bytes.begin(), frames.bytes.end());
    constexpr size_t kPiece = 1000;
    Feed feed;
    size_t at = 0;
    for (;; at += kPiece) {
        ASSERT_LT(at, stream.size()) << "the ring never filled";
        if (!feed.push(ByteSpan(stream).subspan(at, kPiece))) break;
    }
    ASSERT_GT(at % f, 0u) << "the refused run must begin inside a frame";
    ASSERT_GT(at, size_t{kCapacity} / 2);
    feed.overflow();
    const uint32_t dropped_before = feed.collector().dropped;
    const size_t queued_before = feed.collector().units.size();
    const size_t resumed = at;
    for (; at < resumed + 20 * f; at += kPiece) ASSERT_TRUE(feed.push(ByteSpan(stream).subspan(at, kPiece)));
    const size_t next_frame = (resumed + f - 1) / f * f;
    EXPECT_EQ(feed.collector().dropped - dropped_before, next_frame - resumed);
    ASSERT_GT(feed.collector().units.size(), queued_before);
    EXPECT_EQ(feed.collector().units[queued_before].stream_position, static_cast<int64_t>(next_frame));
    const Bytes out = feed.take_units();
    ASSERT_GE(out.size(), 10u * f);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), stream.begin() + static_cast<ptrdiff_t>(next_frame)))
        << "the frames after the overflow are shifted";
}

}  // namespace
}  // namespace trovix::test
