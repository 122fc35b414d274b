/*
 * Checks how BitstreamReader reads fields and Exp-Golomb codes, reports positions, drops emulation
 * prevention bytes and behaves at the end of its data. An overrun is sticky: it sets the error,
 * leaves no bits, and every later read fails until SetData gives new bytes. Misaligned places the
 * same bytes at different distances from a word boundary, and payload_of drains a reader so that
 * its output can be compared whole. The last test runs the Exp-Golomb routine on its own, over a
 * source that never ends.
 */
#include "parsers/base/bitstream_reader.h"

#include <gtest/gtest.h>

#include "tests/support/bit_writer.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

using SPL::BitstreamReader;

/// `bytes` at each of the four offsets from a word boundary, as a reader wants them.
class Misaligned {
public:
    // Up to 3 bytes reach the boundary and up to 3 more are the offset, so 8 spare bytes always
    // suffice. With an address of 1 modulo 4 and offset 2, the bytes start at 3 + 2 = 5.
    Misaligned(const Bytes& bytes, size_t offset) : block_(bytes.size() + 8) {
        const auto address = reinterpret_cast<uintptr_t>(block_.data());
        const size_t start = (4 - address % 4) % 4 + offset;
        std::ranges::copy(bytes, block_.begin() + static_cast<ptrdiff_t>(start));
        view_ = ByteSpan(block_).subspan(start, bytes.size());
    }

    ByteSpan view() const { return view_; }

private:
    Bytes block_;
    // Points into block_, so it is good only while this object lives, and a copy of the object
    // would still point into the first one's block.
    ByteSpan view_;
};

/// The whole bytes that the reader gives.
Bytes payload_of(BitstreamReader& reader) {
    Bytes payload;
    while (reader.GetBitsLeft() >= 8) payload.push_back(reader.ReadBits(8));
    // The loop stops with fewer than eight bits left, so an error here means that GetBitsLeft
    // promised more than there was.
    EXPECT_FALSE(reader.HasError());
    return payload;
}

TEST(BitstreamReader, AnOverrunGivesOnesAndLeavesNothing) {
    const Bytes one = {0xA5};
    BitstreamReader reader(one);
    EXPECT_EQ(reader.ReadBits(8), 0xA5u);
    EXPECT_FALSE(reader.HasError());
    EXPECT_EQ(reader.ReadBits(8), 1u);
    EXPECT_TRUE(reader.HasError());
    EXPECT_EQ(reader.GetBitsLeft(), 0);
    EXPECT_EQ(reader.ReadBit(), 1u);
    // A failed read gives a 1 bit, and a lone 1 is the Exp-Golomb code for 0, so the loop over
    // leading zeros ends at once after an overrun.
    EXPECT_EQ(reader.ReadUE(), 0u);
    reader.SkipBits(1);
    EXPECT_EQ(reader.GetBitsLeft(), 0);

    BitstreamReader peeked(one);
    EXPECT_EQ(peeked.PeekBits(16), 1u);
    EXPECT_EQ(peeked.ReadBits(8), 1u) << "a failed peek exhausts the reader too";

    BitstreamReader skipped(one);
    skipped.SkipBits(8);
    EXPECT_FALSE(skipped.HasError()) << "skipping what is left is no overrun";
    EXPECT_EQ(skipped.GetBitsLeft(), 0);

    BitstreamReader empty(ByteSpan{});
    EXPECT_EQ(empty.GetBitsLeft(), 0);
    EXPECT_EQ(empty.ReadBits(1), 1u);
    EXPECT_TRUE(empty.HasError());
    empty.SetData(one);
    EXPECT_FALSE(empty.HasError()) << "new data start afresh";
    EXPECT_EQ(empty.ReadBits(4), 0xAu);
}

TEST(BitstreamReader, MoreThanAWordAtOnceFails) {
    const Bytes bytes(16, 0xFF);
    BitstreamReader reader(bytes);
    EXPECT_EQ(reader.PeekBits(32), UINT32_MAX);
    // The 128 bits at hand would be enough. It is the width above 32 that fails, and in the same
    // way as an overrun.
    EXPECT_EQ(reader.ReadBits(33), 1u);
    EXPECT_TRUE(reader.HasError());
    BitstreamReader peeked(bytes);
    EXPECT_EQ(peeked.PeekBits(40), 1u);
    EXPECT_TRUE(peeked.HasError());
}

TEST(BitstreamReader, EmulationPreventionBytesAreDroppedAtAnyAlignment) {
    struct Case {
        Bytes bytes;
        Bytes with_removal;
    };
    const Bytes long_tail(9, 0x22);
    std::vector<Case> cases = {
        {{0, 0, 3, 1}, {0, 0, 1}},
        {{0, 0, 3, 0, 0, 3, 3}, {0, 0, 0, 0, 3}},  // The last 03 follows a dropped one.
        {{0, 0, 0, 3, 0}, {0, 0, 0, 0}},
        {{0, 3, 0, 3, 0, 0, 2, 3}, {0, 3, 0, 3, 0, 0, 2, 3}},
        {{5, 0, 0, 3}, {5, 0, 0}},
    };
    // Every place of the escape against the words that the reader fetches.
    for (size_t lead = 0; lead < 9; ++lead) {
        Bytes bytes(lead, 0x11);
        Bytes payload = bytes;
        // Two escapes in a row: 0 0 3 0 0 3 1 becomes 0 0 0 0 1. The count of zeros has to start
        // again after the first dropped byte.
        for (const uint8_t byte : {0, 0, 3, 0, 0, 3, 1}) bytes.push_back(byte);
        for (const uint8_t byte : {0, 0, 0, 0, 1}) payload.push_back(byte);
        bytes.insert(bytes.end(), long_tail.begin(), long_tail.end());
        payload.insert(payload.end(), long_tail.begin(), long_tail.end());
        cases.push_back({bytes, payload});
    }
    for (const Case& c : cases) {
        for (size_t offset = 0; offset < 4; ++offset) {
            SCOPED_TRACE(testing::PrintToString(c.bytes) + " at offset " + std::to_string(offset));
            const Misaligned bytes(c.bytes, offset);
            BitstreamReader removing(bytes.view(), true);
            EXPECT_EQ(payload_of(removing), c.with_removal);
            BitstreamReader plain(bytes.view());
            EXPECT_EQ(payload_of(plain), c.bytes);
        }
    }
    const Misaligned short_one({0, 0, 3, 1}, 1);
    // The count is 24, not 32, before anything is read: the byte to be dropped is already left
    // out, which loops over GetBitsLeft depend on.
    EXPECT_EQ(BitstreamReader(short_one.view(), true).GetBitsLeft(), 24);
}

TEST(BitstreamReader, RemovalCopiesThePayload) {
    const Bytes unit = {0, 0, 3, 1, 0, 0, 3, 0, 0, 3};
    Bytes payload(unit.size());
    // The return value is the number of bytes written, 7 of 10 here, and cuts the buffer to the
    // payload.
    payload.resize(SPL::remove_emulation_prevention(unit, payload));
    EXPECT_EQ(payload, Bytes({0, 0, 1, 0, 0, 0, 0}));
    Bytes room(2);
    // A small destination is filled and no more, and the result is then its size, not the length
    // of the whole payload.
    EXPECT_EQ(SPL::remove_emulation_prevention(unit, room), 2u);
}

TEST(BitstreamReader, Positions) {
    const Misaligned five({1, 2, 3, 4, 5}, 1);
    BitstreamReader reader(five.view());
    EXPECT_EQ(reader.GetBytePosition(), 5u);
    EXPECT_EQ(reader.GetBitPosition(), 0u);
    // Does nothing on a byte boundary. Three bits into a byte it moves to bit 8, so the next read
    // gives the second byte.
    reader.ByteAlign();
    EXPECT_EQ(reader.GetBitPosition(), 0u);
    reader.SkipBits(3);
    reader.ByteAlign();
    EXPECT_EQ(reader.GetBitPosition(), 8u);
    EXPECT_EQ(reader.ReadBits(8), 2u);

    for (const bool removal : {false, true}) {
        const Bytes hundred(100, 0x5A);
        BitstreamReader skipping(hundred, removal);
        // The skip goes over many words at once: 800 - 512 = 288 bits are left, which the read of
        // 8 and the skip of 280 use up exactly. One bit more is an overrun.
        skipping.SkipBits(512);
        EXPECT_EQ(skipping.GetBitsLeft(), 288);
        EXPECT_EQ(skipping.GetBitPosition(), 512u);
        EXPECT_EQ(skipping.ReadBits(8), 0x5Au);
        skipping.SkipBits(280);
        EXPECT_FALSE(skipping.HasError());
        skipping.SkipBits(1);
        EXPECT_TRUE(skipping.HasError());
    }
}

TEST(BitstreamReader, ExpGolombCodes) {
    const Bytes codes =
        BitWriter().bits(12, 0b101001100100).bits(4, 0).ue(0xFFFFFFFE).se(-0x7FFFFFFF).bytes();
    BitstreamReader unsigned_reader(codes);
    for (const uint32_t expected : {0u, 1u, 2u, 3u}) EXPECT_EQ(unsigned_reader.ReadUE(), expected);
    // These four zeros fill the second byte. Left in place they would count as leading zeros of
    // the next code.
    unsigned_reader.SkipBits(4);
    EXPECT_EQ(unsigned_reader.ReadUE(), 0xFFFFFFFEu);
    BitstreamReader signed_reader(codes);
    for (const int32_t expected : {0, 1, -1, 2}) EXPECT_EQ(signed_reader.ReadSE(), expected);
    signed_reader.SkipBits(4);
    signed_reader.ReadUE();
    // The signed value is sent as the unsigned code 2 * 0x7FFFFFFF = 0xFFFFFFFE, the largest that
    // 31 leading zeros can hold.
    EXPECT_EQ(signed_reader.ReadSE(), -0x7FFFFFFF);
    EXPECT_FALSE(signed_reader.HasError());

    // Codes that no standard allows end, and only inside the data.
    const Bytes overlong = BitWriter().bits(40, 0).flag(true).bits(40, 0).bits(8, 0xC5).bytes();
    BitstreamReader reader(overlong);
    EXPECT_EQ(reader.ReadUE(), SPL::kOverlongExpGolombCode);
    // Forty leading zeros are too many for a 32-bit value, but the data go on, so the code gives
    // the marker value without an error.
    EXPECT_FALSE(reader.HasError());
    EXPECT_EQ(BitstreamReader(overlong).ReadSE(), INT32_MAX);
    const Bytes zeros(64, 0);
    BitstreamReader endless(zeros);
    endless.SkipBits(8);
    EXPECT_EQ(endless.ReadUE(), SPL::kOverlongExpGolombCode);
    while (!endless.HasError()) endless.ReadUE();
    // Each overlong code uses up some bits, so reading on reaches the end instead of looping for
    // ever.
    EXPECT_EQ(endless.GetBitsLeft(), 0);
}

TEST(ExpGolomb, EndsOverASourceThatGivesZerosForever) {
    int reads = 0;
    EXPECT_EQ(SPL::read_exp_golomb([&](uint32_t) { return ++reads, 0u; }), SPL::kOverlongExpGolombCode);
    // The search for the 1 bit gives up after 32 zeros, so it ends even where no end of data would
    // stop it.
    EXPECT_EQ(reads, 32);
}

}  // namespace
}  // namespace trovix::test
