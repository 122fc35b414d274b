// The titles of DVD information files whose search entries name their program chains again and again, as
// a small file can: every naming plays the chain's cells, up to the most cells that titles take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

#include "parsers/dvd/information_file.h"

namespace trovix::test {
namespace {

using Bytes = std::vector<uint8_t>;
using SPL_DVD::DvdTitle;

void put(Bytes& bytes, size_t at, uint32_t value, size_t count) {
    for (size_t i = 0; i < count; ++i) bytes[at + i] = uint8_t(value >> (8 * (count - 1 - i)));
}

/// A title set's information file whose title program chain table, at sector 1, has one search entry for
/// each of `titles` (the title numbers), all naming one chain of cells in the given block modes (0 none,
/// 1 first, 2 middle, 3 last cell of an angle block). Cell n starts at sector 10 n.
Bytes information_file(const std::vector<uint8_t>& titles, const std::vector<uint8_t>& modes) {
    constexpr size_t kTable = 2048, kCells = 0xEC;
    const size_t chain = 8 + 8 * titles.size();
    Bytes file(kTable + chain + kCells + 28 * modes.size());
    std::ranges::copy(std::string_view("DVDVIDEO-VTS"), file.begin());
    put(file, 0xCC, 1, 4);
    put(file, kTable, uint32_t(titles.size()), 2);
    for (size_t entry = 0; entry < titles.size(); ++entry) {
        file[kTable + 8 + 8 * entry] = uint8_t(0x80 | titles[entry]);
        put(file, kTable + 8 + 8 * entry + 4, uint32_t(chain), 4);
    }
    const size_t at = kTable + chain;
    put(file, at + 3, uint32_t(modes.size()), 1);
    put(file, at + 0xE8, kCells, 2);
    put(file, at + 0xEA, uint32_t(kCells + 24 * modes.size()), 2);
    for (size_t cell = 0; cell < modes.size(); ++cell) {
        const size_t playback = at + kCells + 24 * cell;
        file[playback] = uint8_t(modes[cell] << 6);
        put(file, playback + 4, 0x00000140, 4);  // 00:00:01 and no frames, at 25 frames a second.
        put(file, playback + 8, uint32_t(10 * cell), 4);
        put(file, playback + 16, uint32_t(10 * cell + 5), 4);
        put(file, playback + 20, uint32_t(10 * cell + 9), 4);
    }
    return file;
}

struct Naming {
    const char* name;
    std::vector<uint8_t> titles;  ///< Of the search entries, in order.
    std::vector<uint8_t> modes;   ///< Of the chain's cells.
    uint32_t angle;
    size_t title_count;
    size_t cells;               ///< Of title 1.
    size_t palettes;            ///< Of title 1: one for each naming.
    uint32_t angle_count;       ///< Of title 1.
    uint32_t first_sectors[2];  ///< Of the first two cells of title 1.
};

void PrintTo(const Naming& naming, std::ostream* out) { *out << naming.name; }

std::vector<uint8_t> repeated(size_t count, uint8_t value) { return std::vector<uint8_t>(count, value); }

std::vector<uint8_t> cycling(size_t count, uint8_t titles) {
    std::vector<uint8_t> numbers(count);
    for (size_t i = 0; i < count; ++i) numbers[i] = uint8_t(1 + i % titles);
    return numbers;
}

const Naming kNamings[] = {
    {"one_chain_by_every_entry", repeated(1024, 1), repeated(3, 0), 1, 1, 3 * 1024, 1024, 1, {0, 10}},
    // The 65th naming of a chain of 255 cells finds room for 64 of them.
    {"past_the_most_cells_of_a_title", repeated(100, 1), repeated(255, 0), 1, 1, 1 << 14, 100, 1, {0, 10}},
    // Eight titles of 128 namings each: four of them take all the cells that titles may take.
    {"past_the_most_cells_of_all_titles", cycling(1024, 8), repeated(255, 0), 1, 4, 1 << 14, 128, 1, {0, 10}},
    // Each naming plays the second cell of the block and the cell after it.
    {"an_angle_block", repeated(4, 1), {1, 2, 3, 0}, 2, 1, 2 * 4, 4, 3, {10, 30}},
    {"an_angle_that_the_block_lacks", repeated(4, 1), {1, 2, 3, 0}, 5, 1, 4, 4, 3, {30, 30}},
};

class RepeatedChains : public testing::TestWithParam<Naming> {};

TEST_P(RepeatedChains, PlayTheirCellsAtEveryNaming) {
    const Naming& naming = GetParam();
    const Bytes file = information_file(naming.titles, naming.modes);
    const std::vector<DvdTitle> titles =
        SPL_DVD::read_titles(file, SPL_DVD::InformationKind::title_set, {.angle = naming.angle});
    ASSERT_EQ(titles.size(), naming.title_count);
    const DvdTitle& title = titles.front();
    EXPECT_EQ(title.number, 1u);
    ASSERT_EQ(title.cells.size(), naming.cells);
    EXPECT_EQ(title.palettes.size(), naming.palettes);
    EXPECT_EQ(title.angle_count, naming.angle_count);
    EXPECT_EQ(title.cells[0].first_sector, naming.first_sectors[0]);
    EXPECT_EQ(title.cells[1].first_sector, naming.first_sectors[1]);
    // Each cell names the naming that played it, in order.
    const bool has_angle = naming.angle <= naming.angle_count;
    const size_t played = size_t(std::ranges::count(naming.modes, 0)) + (has_angle && naming.angle_count > 1);
    for (size_t cell = 0; cell < title.cells.size(); ++cell) {
        ASSERT_EQ(title.cells[cell].chain, cell / played) << cell;
        EXPECT_EQ(title.cells[cell].playback_frames, 25);
    }
    for (const DvdTitle& other : titles) EXPECT_EQ(other.cells.size(), naming.cells);
}

INSTANTIATE_TEST_SUITE_P(InformationFiles, RepeatedChains, testing::ValuesIn(kNamings),
                         [](const testing::TestParamInfo<Naming>& naming) {
                             return std::string(naming.param.name);
                         });

}  // namespace
}  // namespace trovix::test
