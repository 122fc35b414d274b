// How H.264 and HEVC byte streams are cut into NAL units, whatever pieces they arrive in.
#include "modules/video_core/annex_b_scanner.h"

#include <gtest/gtest.h>

#include <vector>

namespace trovix::vdec {
namespace {

struct Cut {
    std::vector<uint8_t> bytes;
    uint64_t offset;
    bool operator==(const Cut&) const = default;
};

/// Pushes the stream in pieces of `piece` bytes, collecting units as they come, and ends it.
std::vector<Cut> cut(const std::vector<uint8_t>& stream, size_t piece) {
    AnnexBScanner scanner;
    std::vector<Cut> units;
    const auto take = [&] {
        while (const auto unit = scanner.next())
            units.push_back({{unit->bytes.begin(), unit->bytes.end()}, unit->offset});
    };
    for (size_t at = 0; at < stream.size(); at += piece) {
        scanner.push(std::span(stream).subspan(at, std::min(piece, stream.size() - at)));
        take();
    }
    scanner.end_unit();
    take();
    return units;
}

TEST(AnnexBScanner, CutsAtEveryStartCodeInPiecesOfAnySize) {
    // Bytes before the first start code, a four-byte and two three-byte start codes.
    const std::vector<uint8_t> stream = {7, 7,    0, 0, 0, 1, 0x67, 1, 2, 0, 0,
                                         1, 0x68, 3, 0, 0, 1, 0x65, 4, 5, 0};
    const std::vector<Cut> expected = {
        {{0, 0, 0, 1, 0x67, 1, 2}, 2},
        {{0, 0, 1, 0x68, 3}, 9},
        {{0, 0, 1, 0x65, 4, 5, 0}, 14},
    };
    for (size_t piece = 1; piece <= stream.size(); ++piece) EXPECT_EQ(cut(stream, piece), expected) << piece;
}

TEST(AnnexBScanner, CutsAnOversizedUnitAndDropsTheRestOfIt) {
    std::vector<uint8_t> stream = {0, 0, 1, 0x65};
    stream.resize(AnnexBScanner::kMaxUnitBytes + 1000, 0xAA);
    stream.insert(stream.end(), {0, 0, 1, 0x41, 9});
    const auto units = cut(stream, 1 << 20);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].bytes.size(), AnnexBScanner::kMaxUnitBytes);
    EXPECT_EQ(units[1], (Cut{{0, 0, 1, 0x41, 9}, stream.size() - 5}));
}

TEST(AnnexBScanner, GivesNothingForBytesWithoutAStartCode) {
    EXPECT_TRUE(cut(std::vector<uint8_t>(100000, 0), 4096).empty());
    EXPECT_TRUE(cut({0, 0, 2, 0, 1, 0, 0}, 1).empty());
}

}  // namespace
}  // namespace trovix::vdec
