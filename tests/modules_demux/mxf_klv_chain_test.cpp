// The walk of an MXF file's KLV packets in pieces on several threads gives the packets that the walk from the
// start finds alone: where a piece's walk begins on bytes inside a value that look like a packet, where a
// packet spans pieces, where the file is cut inside a value and where it is damaged.
#include "modules/mxf_demux/klv_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/support/media.h"

namespace trovix::test {
namespace {

using demux::KlvChain;
using demux::WalkedKlv;

constexpr uint8_t kPictureKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                     0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x01};
constexpr uint8_t kSoundKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                   0x0D, 0x01, 0x03, 0x01, 0x16, 0x01, 0x01, 0x01};

/// A KLV packet with a four-byte BER length (SMPTE 336M).
void append_klv(Bytes& file, const uint8_t (&key)[16], std::span<const uint8_t> value) {
    file.insert(file.end(), std::begin(key), std::end(key));
    const auto length = static_cast<uint32_t>(value.size());
    for (const uint8_t byte : {uint8_t{0x83}, uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)})
        file.push_back(byte);
    file.insert(file.end(), value.begin(), value.end());
}

/// Bytes inside a value that read as two packets, after which nothing reads as one.
void put_dead_end(Bytes& value, size_t at) {
    Bytes packets;
    append_klv(packets, kPictureKey, Bytes(40, 0x11));
    append_klv(packets, kSoundKey, Bytes(40, 0x22));
    std::copy(packets.begin(), packets.end(), value.begin() + static_cast<ptrdiff_t>(at));
}

/// Bytes inside a value that read as a packet whose value ends where the true one does: a walk from them
/// comes to the next true packet.
void put_leading_in(Bytes& value, size_t at) {
    Bytes packet;
    append_klv(packet, kPictureKey, Bytes(value.size() - at - 20, 0x44));
    std::copy_n(packet.begin(), 20, value.begin() + static_cast<ptrdiff_t>(at));
}

/// The head of the packet at a position: the label prefix and a BER length, whose value may run past the end.
std::optional<WalkedKlv> head_at(ByteSource& file, int64_t position) {
    std::array<uint8_t, 25> head{};
    const int64_t got = file.read_at(position, head);
    if (got < 21 || head[0] != 0x06 || head[1] != 0x0E || head[2] != 0x2B || head[3] != 0x34)
        return std::nullopt;
    const size_t length_bytes = head[16] & 0x80 ? head[16] & 0x7F : 0;
    if (length_bytes > 8 || int64_t(17 + length_bytes) > got) return std::nullopt;
    uint64_t length = head[16] & 0x80 ? 0 : head[16];
    for (size_t i = 0; i < length_bytes; ++i) length = length << 8 | head[17 + i];
    WalkedKlv found{.position = position,
                    .value_position = position + int64_t(17 + length_bytes),
                    .length = static_cast<int64_t>(length)};
    std::copy_n(head.begin(), 16, found.key.begin());
    return found;
}

/// Bytes inside a value that read as a packet whose value ends at `next`.
void put_hop(Bytes& value, size_t at, int64_t from, int64_t next) {
    Bytes packet;
    const auto length = static_cast<uint32_t>(next - (from + 20));
    append_klv(packet, kPictureKey, {});
    packet[17] = uint8_t(length >> 16);
    packet[18] = uint8_t(length >> 8);
    packet[19] = uint8_t(length);
    std::copy_n(packet.begin(), 20, value.begin() + static_cast<ptrdiff_t>(at));
}

struct ChainCase {
    const char* name;
    int64_t pieces;
    /// Every value holds bytes that read as packets: a picture's lead to the next true packet, a sound
    /// element's to nothing.
    bool false_packets = false;
    bool huge_element = false;  ///< A value as long as two pieces, a third of the way in.
    bool damage = false;        ///< A packet two thirds of the way in without a key.
    int64_t cut = 0;            ///< Bytes cut from the end, inside the last value.
    /// Every 32 bytes of each value's first 2000 read as a packet whose value ends at the same place in the
    /// next value of its key: walks from them go from value to value past the true packets.
    bool false_chains = false;
};

void PrintTo(const ChainCase& test, std::ostream* out) { *out << test.name; }

class KlvChainPieces : public ::testing::TestWithParam<ChainCase> {};

TEST_P(KlvChainPieces, GiveThePacketsOfTheWalkFromTheStart) {
    const ChainCase& test = GetParam();
    // Pictures of 2 to 12 KiB beside sound elements of 7680 bytes, with other bytes in front of the first.
    std::mt19937 random(7);
    Bytes file(5000, 0x00);
    constexpr int elements = 2000;
    std::vector<size_t> sizes;
    for (int n = 0; n < elements; ++n) {
        const bool sound = n % 2 != 0;
        sizes.push_back(test.false_chains ? 2048 + random() % 2048 : sound ? 7680 : 2048 + random() % 10240);
        if (test.huge_element && n == elements / 3) sizes.back() += 15'000'000 / test.pieces * 2;
    }
    std::vector<int64_t> positions;
    for (int64_t at = std::ssize(file); const size_t size : sizes) {
        positions.push_back(at);
        at += 20 + static_cast<int64_t>(size);
    }
    for (int n = 0; n < elements; ++n) {
        const bool sound = n % 2 != 0;
        Bytes value(sizes[static_cast<size_t>(n)], static_cast<uint8_t>(n));
        for (size_t at = 32; test.false_chains && at < 2000; at += 32) {
            const auto index = static_cast<size_t>(n);
            const int64_t from = positions[index] + 20 + static_cast<int64_t>(at);
            const int64_t next = index + 2 < sizes.size()
                                     ? positions[index + 2] + 20 + static_cast<int64_t>(at)
                                     : positions[index] + 20 + std::ssize(value);
            put_hop(value, at, from, next);
        }
        if (test.false_packets) sound ? put_dead_end(value, 64) : put_leading_in(value, 64);
        append_klv(file, sound ? kSoundKey : kPictureKey, value);
        if (test.damage && n == 2 * elements / 3)
            file[static_cast<size_t>(positions[static_cast<size_t>(n)])] = 0x07;
    }
    file.resize(file.size() - static_cast<size_t>(test.cut));
    const ScratchFolder folder;
    const std::string path = folder.file("essence.mxf");
    write_file(path, file);

    const std::unique_ptr<ByteSource> source = open_byte_source(FileSystemAccess{}, Path(path));
    ASSERT_TRUE(source);
    const KlvChain alone = demux::walk_klv_chain(*source, 5000, head_at);
    const KlvChain pieces = demux::walk_klv_chain(*source, 5000, head_at, Path(path), test.pieces);

    // The walk from the start alone, as the file was written.
    const auto reached = test.damage ? 2 * elements / 3 : elements;
    ASSERT_EQ(alone.heads.size(), static_cast<size_t>(reached));
    for (size_t n = 0; n < alone.heads.size(); ++n) ASSERT_EQ(alone.heads[n].position, positions[n]) << n;
    EXPECT_EQ(alone.end, test.damage ? positions[static_cast<size_t>(reached)] : alone.heads.back().next());
    if (test.cut == 0 && !test.damage) {
        EXPECT_EQ(alone.end, std::ssize(file));
    }

    ASSERT_EQ(pieces.heads.size(), alone.heads.size());
    for (size_t n = 0; n < alone.heads.size(); ++n) {
        ASSERT_EQ(pieces.heads[n].position, alone.heads[n].position) << n;
        ASSERT_EQ(pieces.heads[n].length, alone.heads[n].length) << n;
        ASSERT_EQ(pieces.heads[n].key, alone.heads[n].key) << n;
    }
    EXPECT_EQ(pieces.end, alone.end);
}

INSTANTIATE_TEST_SUITE_P(
    Files, KlvChainPieces,
    ::testing::Values(ChainCase{"plain", 4}, ChainCase{"one_piece", 1}, ChainCase{"many_pieces", 8},
                      // A piece's walk may begin inside a value, on what reads as packets.
                      ChainCase{"false_packets", 4, true}, ChainCase{"false_packets_many_pieces", 8, true},
                      ChainCase{"huge_element", 4, false, true}, ChainCase{"damaged", 4, true, false, true},
                      ChainCase{"cut_inside_the_last_value", 4, true, false, false, 3000},
                      ChainCase{.name = "false_chains", .pieces = 4, .false_chains = true},
                      ChainCase{.name = "false_chains_many_pieces", .pieces = 8, .false_chains = true}),
    [](const ::testing::TestParamInfo<ChainCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace trovix::test
