/*
 * Checks the two-ended byte fifo and the null stream through the function slots that modules call.
 * Data goes in at the writer end and comes out at the reader end, either by copy, or by request
 * for a block in place followed by commit of the bytes used. The tests fix sizes and refusals
 * first, then blocks across the ring's end, and then compare a long random run with a simple
 * model. The rule behind most of them is that copy and request serve the full count or nothing,
 * while a reader's commit is cut to what is there.
 */
#include <gtest/gtest.h>

#include <deque>
#include <numeric>
#include <random>
#include <vector>

#include "platform/stream/bufstream_handle.h"
#include "platform/stream/fifo_stream.h"

namespace trovix {
namespace {

using Bytes = std::vector<uint8_t>;

uint32_t available(bufstream& end) { return end.available(&end); }
// The direction depends on the end: the writer takes the bytes from the vector, the reader
// overwrites them. The vector's size is the count asked for.
uint32_t copy(bufstream& end, Bytes& bytes) {
    return end.copy(&end, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Counts up from the seed and wraps after 255, so seed 250 with 8 bytes ends in 255, 0, 1.
// Different seeds make records that can't be mistaken for each other.
Bytes record_of(size_t size, uint8_t seed) {
    Bytes record(size);
    std::iota(record.begin(), record.end(), seed);
    return record;
}

TEST(FifoStream, EndsOfTheAudioFrameFifo) {
    const auto stream = fifo_stream_create(1024, 65);
    ASSERT_TRUE(stream);
    for (bufstream* end : {&stream->writer, &stream->reader}) {
        // The largest block that is promised in one piece is one byte less than the reserve: 65
        // gives 64.
        EXPECT_EQ(end->block_size(end), 64u);
        EXPECT_EQ(end->owner, stream.get());
        // A module may call every slot; the ends belong to the fifo_stream, so these do nothing.
        EXPECT_EQ(end->reserved(end), 0u);
        end->release(end, 1);
        end->destroy(end);
    }
    EXPECT_EQ(stream->writer.is_writer, 1u);
    EXPECT_EQ(stream->reader.is_writer, 0u);
    // The reserve isn't taken from the capacity: all 1024 bytes can be written. These checks come
    // after release and destroy, and so also show that those calls left the ends working.
    EXPECT_EQ(available(stream->writer), 1024u);
    EXPECT_EQ(available(stream->reader), 0u);
}

TEST(FifoStream, CreationNeedsRoomForTheReserve) {
    // A capacity of 64 is below the reserve of 65, so no stream is made.
    EXPECT_FALSE(fifo_stream_create(64, 65));
    const auto without_reserve = fifo_stream_create(16, 0);
    ASSERT_TRUE(without_reserve);
    // With no reserve the block size must be 0 and not wrap around to a huge number. Copy needs no
    // contiguous block and still moves all 16 bytes.
    EXPECT_EQ(without_reserve->writer.block_size(&without_reserve->writer), 0u);
    Bytes record = record_of(16, 1);
    EXPECT_EQ(copy(without_reserve->writer, record), 16u);
    Bytes out(16);
    EXPECT_EQ(copy(without_reserve->reader, out), 16u);
    EXPECT_EQ(out, record);
}

// Eight records fill the fifo of the read-ahead thread; once one has been read, the next goes in whole.
// The room that the writer reports is exactly what a copy then takes: no record is ever cut short.
TEST(FifoStream, GroupOfPicturesRecordsGoInWholeOrNotAtAll) {
    constexpr uint32_t kRecord = 327'800;
    // The capacity is exactly eight records, 2,622,400 bytes, so the fifo can be filled to the
    // last byte. The reserve of one more than a record makes a whole record the largest promised
    // block.
    const auto stream = fifo_stream_create(8 * kRecord, kRecord + 1);
    ASSERT_TRUE(stream);
    for (uint8_t i = 0; i < 8; ++i) {
        Bytes record = record_of(kRecord, i);
        ASSERT_EQ(copy(stream->writer, record), kRecord) << i;
    }
    EXPECT_EQ(available(stream->writer), 0u);
    Bytes ninth = record_of(kRecord, 8);
    EXPECT_EQ(copy(stream->writer, ninth), 0u);

    Bytes out(kRecord);
    ASSERT_EQ(copy(stream->reader, out), kRecord);
    EXPECT_EQ(out, record_of(kRecord, 0));
    EXPECT_EQ(available(stream->writer), kRecord);
    // One byte more than the room. The copy must take nothing, and the unchanged room below proves
    // that no part of it went in.
    Bytes too_long = record_of(kRecord + 1, 0);
    EXPECT_EQ(copy(stream->writer, too_long), 0u);
    EXPECT_EQ(available(stream->writer), kRecord);
    ASSERT_EQ(copy(stream->writer, ninth), kRecord);
    EXPECT_EQ(available(stream->writer), 0u);
    EXPECT_EQ(stream->writer.request(&stream->writer, 1), nullptr);

    // Seeds 1 to 7 are left from the first fill and 8 is the record that was first refused, so
    // this checks the order as well as the refill after a read.
    for (uint8_t i = 1; i <= 8; ++i) {
        ASSERT_EQ(copy(stream->reader, out), kRecord);
        EXPECT_EQ(out, record_of(kRecord, i)) << i;
    }
    EXPECT_EQ(available(stream->reader), 0u);
}

TEST(FifoStream, ReaderTakesAllOrNothing) {
    const auto stream = fifo_stream_create(32, 9);
    Bytes record = record_of(10, 0);
    ASSERT_EQ(copy(stream->writer, record), 10u);
    Bytes too_many(11);
    EXPECT_EQ(copy(stream->reader, too_many), 0u);
    EXPECT_EQ(available(stream->reader), 10u);
    EXPECT_EQ(stream->reader.request(&stream->reader, 11), nullptr);
    // Unlike copy and request, commit on the reader accepts too large a count and drops just the
    // 10 bytes that are there.
    EXPECT_EQ(stream->reader.commit(&stream->reader, 25), 10u);
    EXPECT_EQ(available(stream->reader), 0u);
    EXPECT_EQ(available(stream->writer), 32u);
}

// A block that spans the ring's end is one contiguous block for both ends, and the bytes keep their order
// across the seam.
TEST(FifoStream, BlocksAcrossTheSeamAreContiguous) {
    // A reserve of 9 promises blocks of up to 8 bytes in one piece.
    const auto stream = fifo_stream_create(32, 9);
    bufstream& writer = stream->writer;
    bufstream& reader = stream->reader;
    Bytes filler = record_of(28, 100);
    ASSERT_EQ(copy(writer, filler), 28u);
    ASSERT_EQ(reader.commit(&reader, 28), 28u);  // Both indexes stand 4 bytes before the end.

    // From 4 bytes before the end, these 8 bytes cover the last 4 places of the ring and the first
    // 4.
    uint8_t* block = writer.request(&writer, 8);
    ASSERT_NE(block, nullptr);
    const Bytes record = record_of(8, 1);
    std::copy(record.begin(), record.end(), block);
    EXPECT_EQ(writer.commit(&writer, 8), 8u);

    const uint8_t* peeked = reader.request(&reader, 8);
    ASSERT_NE(peeked, nullptr);
    EXPECT_EQ(Bytes(peeked, peeked + 8), record);
    EXPECT_EQ(reader.commit(&reader, 8), 8u);
    EXPECT_EQ(available(reader), 0u);

    // A peek across the seam of bytes that were copied in.
    ASSERT_EQ(copy(writer, filler), 28u);
    // The writer stood at 4 and has filled up to the end. Dropping 24 bytes leaves the reader 4
    // before the end again, with 4 bytes of filler still unread.
    ASSERT_EQ(reader.commit(&reader, 24), 24u);
    Bytes across = record_of(8, 50);
    ASSERT_EQ(copy(writer, across), 8u);
    // Longer than the promised 8, but only 8 of the 12 bytes lie past the seam, which is as far as
    // the reserve reaches.
    peeked = reader.request(&reader, 12);
    ASSERT_NE(peeked, nullptr);
    // The last 4 filler bytes, 124 to 127, come first, followed by 50 to 57 from behind the seam.
    Bytes expected(filler.end() - 4, filler.end());
    expected.insert(expected.end(), across.begin(), across.end());
    EXPECT_EQ(Bytes(peeked, peeked + 12), expected);
    EXPECT_EQ(reader.commit(&reader, 12), 12u);
}

// Random use of both ends against a model of the fifo's contents.
TEST(FifoStream, KeepsBytesInOrderUnderAnyUse) {
    // Not a multiple of the block size, so the seam falls at many different places within the
    // blocks.
    constexpr uint32_t kCapacity = 97;
    constexpr uint32_t kBlock = 16;
    const auto stream = fifo_stream_create(kCapacity, kBlock + 1);
    bufstream& writer = stream->writer;
    bufstream& reader = stream->reader;
    std::deque<uint8_t> model;
    uint8_t next = 0;
    // The fixed seed makes a failing step come back on each run.
    std::mt19937 random(7);
    const auto below = [&](uint32_t bound) { return static_cast<uint32_t>(random() % bound); };
    const auto produce = [&](size_t count) {
        Bytes bytes(count);
        for (uint8_t& byte : bytes) byte = next++;
        return bytes;
    };
    // Takes bytes off the model as the reader takes them off the fifo. The count must not exceed
    // the model's size.
    const auto take_front = [&](size_t count) {
        Bytes front(model.begin(), model.begin() + static_cast<ptrdiff_t>(count));
        model.erase(model.begin(), model.begin() + static_cast<ptrdiff_t>(count));
        return front;
    };

    for (int step = 0; step < 20'000; ++step) {
        const auto readable = static_cast<uint32_t>(model.size());
        ASSERT_EQ(available(reader), readable);
        // Checked before each step: what can be read and what can be written add up to the
        // capacity, with no byte lost to the ring.
        ASSERT_EQ(available(writer), kCapacity - readable);
        // From 1 to 32, so about half of the requests are longer than the promised block.
        const uint32_t count = 1 + below(2 * kBlock);
        switch (below(5)) {
            case 0: {
                Bytes bytes = produce(count);
                const bool fits = count <= kCapacity - readable;
                ASSERT_EQ(copy(writer, bytes), fits ? count : 0u);
                // A refused copy must leave no trace, so the counter goes back and the stored
                // values stay consecutive.
                if (fits)
                    model.insert(model.end(), bytes.begin(), bytes.end());
                else
                    next -= static_cast<uint8_t>(count);
                break;
            }
            case 1: {
                uint8_t* block = writer.request(&writer, count);
                // Up to the block size the answer depends on the room alone. Above it, it may also
                // depend on where the seam lies, so null is accepted, but a block that is given
                // must work.
                if (count <= kBlock) {
                    ASSERT_EQ(block != nullptr, count <= kCapacity - readable);
                }
                if (!block) break;
                // Anything from nothing to the whole block, since a writer may commit less than it
                // asked for. Only committed bytes enter the model.
                const uint32_t committed = below(count + 1);
                const Bytes bytes = produce(committed);
                std::copy(bytes.begin(), bytes.end(), block);
                ASSERT_EQ(writer.commit(&writer, committed), committed);
                model.insert(model.end(), bytes.begin(), bytes.end());
                break;
            }
            case 2: {
                const uint8_t* block = reader.request(&reader, count);
                if (count <= kBlock) {
                    ASSERT_EQ(block != nullptr, count <= readable);
                }
                if (!block) break;
                ASSERT_EQ(Bytes(block, block + count), Bytes(model.begin(), model.begin() + count));
                // Consumes part of the peeked bytes at random; the rest must come again at the
                // next read, because a request alone removes nothing.
                const uint32_t consumed = below(count + 1);
                ASSERT_EQ(reader.commit(&reader, consumed), consumed);
                take_front(consumed);
                break;
            }
            case 3: {
                Bytes out(count);
                const bool there = count <= readable;
                ASSERT_EQ(copy(reader, out), there ? count : 0u);
                if (there) {
                    // Compares and shortens the model in one step, so it may run only when the
                    // copy succeeded.
                    ASSERT_EQ(out, take_front(count));
                }
                break;
            }
            default: {
                // The count may be more than is held, and commit must then return only what was
                // there.
                const uint32_t consumed = std::min(count, readable);
                ASSERT_EQ(reader.commit(&reader, count), consumed);
                take_front(consumed);
            }
        }
    }
}

TEST(FifoStream, WriterPassesAuxinfoToTheReader) {
    const auto stream = fifo_stream_create(16, 1);
    // Until the reader end gets a handler, the answer is 0.
    EXPECT_EQ(stream->writer.auxinfo(&stream->writer, 1, 2, nullptr, 0), 0u);
    // Static because the lambda has to become a plain function pointer and so can't capture a
    // local.
    static bufstream* called_with = nullptr;
    stream->reader.auxinfo = [](bufstream* self, uint32_t value, uint32_t code, void*, uint32_t size) {
        called_with = self;
        return value + code + size;
    };
    // 1 + 20 + 300 = 321 shows that value, code and size all arrive and that the answer comes
    // back. The handler must also get the reader as self, not the writer that was called.
    EXPECT_EQ(stream->writer.auxinfo(&stream->writer, 1, 20, nullptr, 300), 321u);
    EXPECT_EQ(called_with, &stream->reader);
}

TEST(NullStream, AnswersNothingAndEndsWithItsOwnWord) {
    BufstreamPtr stream = null_stream_create();
    ASSERT_TRUE(stream);
    bufstream& null = *stream;
    EXPECT_EQ(null.available(&null), 0u);
    EXPECT_EQ(null.request(&null, 1), nullptr);
    EXPECT_EQ(null.commit(&null, 1), 0u);
    uint8_t byte = 0;
    EXPECT_EQ(null.copy(&null, &byte, 1), 0u);
    EXPECT_EQ(null.block_size(&null), 0u);
    // Here an unserved request has a code of its own, where the fifo without a handler answers 0.
    EXPECT_EQ(null.auxinfo(&null, 0, 1, nullptr, 0), BUFSTREAM_NOT_SERVED);
    EXPECT_EQ(null.reserved(&null), BUFSTREAM_NOT_SERVED);
    EXPECT_NE(null.owner, nullptr);
    EXPECT_EQ(null.user, nullptr);
    EXPECT_EQ(null.is_writer, 0u);
    // Release gives the word back; destroy after it must not free it again (the sanitizers watch).
    null.release(&null, 1);
    EXPECT_EQ(null.owner, nullptr);
    // BufstreamPtr gives up the pointer first, so that only close_bufstream ends the stream.
    close_bufstream(stream.release(), 1);
}

}  // namespace
}  // namespace trovix
