// Information files that are damaged, and the DVD-VR manager, through the exported functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/dvd/dvd_disc.h"
#include "tests/importer/host_files.h"
#include "tests/video_access/importer_host.h"

namespace trovix::test {
namespace {

constexpr size_t kSector = 2048;

void put32(Bytes& bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (24 - 8 * i));
}

uint32_t get32(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
}

/// The first program chain of the title program chain table of a title set's information file.
size_t first_chain(const Bytes& file) {
    const size_t table = size_t(get32(file, 0xCC)) * kSector;
    return table + get32(file, table + 8 + 4);
}

/// Every program chain of that table.
std::vector<size_t> chains_of(const Bytes& file) {
    const size_t table = size_t(get32(file, 0xCC)) * kSector;
    std::vector<size_t> chains;
    for (size_t entry = 0; entry < size_t(file[table] << 8 | file[table + 1]); ++entry)
        chains.push_back(table + get32(file, table + 8 + 8 * entry + 4));
    return chains;
}

struct Damage {
    const char* name;
    std::function<void(Bytes&)> apply;
    const char* error = "No title of the DVD information file can be read";
};

const Damage kDamages[] = {
    {"cut_to_one_sector", [](Bytes& file) { file.resize(kSector); }},
    {"cut_below_a_sector", [](Bytes& file) { file.resize(700); }, "FindStreams_IFO: IFO file is too small"},
    {"empty", [](Bytes& file) { file.clear(); }, "FindStreams_IFO: IFO file is too small"},
    {"foreign_identifier", [](Bytes& file) { file[0] = 'X'; }, "FindStreams_IFO: Unknown IFO file"},
    {"recording_manager_with_a_letter",
     [](Bytes& file) { std::ranges::copy(std::string_view("DVD_RTR_VMGx"), file.begin()); },
     "FindStreams_IFO: Unknown IFO file"},
    {"chain_table_far_behind_the_file", [](Bytes& file) { put32(file, 0xCC, 0x7FFFFF); }},
    {"chain_table_at_the_header", [](Bytes& file) { put32(file, 0xCC, 0); }},
    {"chain_offsets_behind_the_file",
     [](Bytes& file) {
         const size_t table = size_t(get32(file, 0xCC)) * kSector;
         for (size_t entry = 0; entry < 2; ++entry) put32(file, table + 8 + 8 * entry + 4, 0xFFFFFFF0);
     }},
    // Both program chains play title 1, and the second has no cell position table: the title fails.
    {"a_chain_without_its_cell_position_table",
     [](Bytes& file) {
         const size_t table = size_t(get32(file, 0xCC)) * kSector;
         file[table + 16] = uint8_t((file[table + 16] & 0x80) | 1);
         const size_t chain = chains_of(file).back();
         file[chain + 0xEA] = file[chain + 0xEB] = 0;
     }},
    {"cell_tables_behind_the_file",
     [](Bytes& file) {
         for (const size_t chain : chains_of(file)) file[chain + 0xE8] = file[chain + 0xE9] = 0xFF;
     }},
    {"every_cell_behind_the_video_objects",
     [](Bytes& file) {
         for (const size_t chain : chains_of(file)) {
             const size_t playback = chain + size_t(file[chain + 0xE8] << 8 | file[chain + 0xE9]);
             for (size_t cell = 0; cell < file[chain + 3]; ++cell) {
                 put32(file, playback + 24 * cell + 8, 0x01000000);
                 put32(file, playback + 24 * cell + 16, 0x01000000);
                 put32(file, playback + 24 * cell + 20, 0x01000010);
             }
         }
     }},
};

class DamagedInformationFiles : public testing::TestWithParam<Damage> {};

TEST_P(DamagedInformationFiles, AreRefusedWithAReasonAndLeakNothing) {
    const DvdDisc disc;
    Bytes file = read_file(disc.file("VTS_01_0.IFO"));
    GetParam().apply(file);
    write_file(disc.file("VTS_01_0.IFO"), file);
    ImporterHost host;
    const int64_t held = host.bytes_held();
    EXPECT_FALSE(host.open(disc.file("VTS_01_0.IFO")));
    EXPECT_TRUE(host.has_error(GetParam().error)) << testing::PrintToString(host.take_errors());
    mpegInClose(&host.info());
    EXPECT_EQ(host.bytes_held(), held);
}

INSTANTIATE_TEST_SUITE_P(Disc, DamagedInformationFiles, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& damage) {
                             return std::string(damage.param.name);
                         });

// A cell that lies behind the video object files is left out; the title plays the others.
TEST(InformationFiles, ACellBehindTheVideoObjectsIsLeftOut) {
    const DvdDisc disc;
    Bytes file = read_file(disc.file("VTS_01_0.IFO"));
    const size_t chain = first_chain(file);
    const size_t playback = chain + size_t(file[chain + 0xE8] << 8 | file[chain + 0xE9]);
    const size_t last = file[chain + 3] - 1u;
    for (const size_t field : {8u, 16u, 20u}) put32(file, playback + 24 * last + field, 0x01000000);
    write_file(disc.file("VTS_01_0.IFO"), file);
    ImporterHost host;
    ASSERT_TRUE(host.open(disc.file("VTS_01_0.IFO"))) << testing::PrintToString(host.take_errors());
    EXPECT_GT(host.info().frame_count, 0u);
    EXPECT_LT(host.info().frame_count, 150u);
    EXPECT_EQ(mpegInSeekFrame(&host.info(), host.info().frame_count - 1), 0u);
}

/// Title 2 of the disc, the title that ends the video objects, changed as a damaged or crafted information
/// file may have it.
struct TitleChange {
    const char* name;
    std::function<void(Bytes& file, size_t chain, size_t playback)> apply;
    bool same_frames = true;  ///< It plays the frames of the title as it stands.
};

const TitleChange kTitleChanges[] = {
    // Its last cell ends terabytes behind the video objects.
    {"last_cell_ending_behind_the_objects",
     [](Bytes& file, size_t chain, size_t playback) {
         put32(file, playback + 24 * (file[chain + 3] - 1u) + 20, 0xFFFFFFF0);
     }},
    // Its chain, moved behind the file's tables, plays the first cell over and over before the second, the
    // repeats without a playback time.
    {"first_cell_named_255_times",
     [](Bytes& file, size_t chain, size_t playback) {
         constexpr size_t kCells = 0xEC, kCount = 255;
         const Bytes first(file.begin() + ptrdiff_t(playback), file.begin() + ptrdiff_t(playback + 24));
         const Bytes second(file.begin() + ptrdiff_t(playback + 24), file.begin() + ptrdiff_t(playback + 48));
         Bytes moved(file.begin() + ptrdiff_t(chain), file.begin() + ptrdiff_t(chain + kCells));
         moved[3] = kCount;
         moved[0xE8] = 0, moved[0xE9] = kCells;
         moved[0xEA] = uint8_t((kCells + 24 * kCount) >> 8), moved[0xEB] = uint8_t(kCells + 24 * kCount);
         for (size_t cell = 0; cell + 1 < kCount; ++cell) {
             moved.insert(moved.end(), first.begin(), first.end());
             if (cell > 0) std::fill_n(moved.end() - 20, 4, 0);
         }
         moved.insert(moved.end(), second.begin(), second.end());
         moved.resize(moved.size() + 4 * kCount, 1);
         const size_t table = size_t(get32(file, 0xCC)) * kSector;
         put32(file, table + 8 + 8 * 1 + 4, uint32_t(file.size() - table));
         file.insert(file.end(), moved.begin(), moved.end());
         file.resize((file.size() + kSector - 1) / kSector * kSector);
     },
     false},
};

class ChangedTitles : public testing::TestWithParam<TitleChange> {};

// The open reads the data there is, about as often as for the title as it stands, and finds frames.
TEST_P(ChangedTitles, AreOpenedWithTheReadsOfTheTitleAsItStands) {
    struct Open {
        uint32_t frame_count = 0;
        long calls = 0;  ///< Of the host's seek and read callbacks.
    };
    const auto open = [](const TitleChange* change) {
        const DvdDisc disc;
        Bytes file = read_file(disc.file("VTS_01_0.IFO"));
        const size_t chain = chains_of(file).back();
        const size_t playback = chain + size_t(file[chain + 0xE8] << 8 | file[chain + 0xE9]);
        if (change) change->apply(file, chain, playback);
        write_file(disc.file("VTS_01_0.IFO"), file);
        HostFiles files;
        ImporterHost host;
        files.install(host.info(), int64_t(file.size()));
        host.info().dvd_title = 2;
        EXPECT_TRUE(host.open(disc.file("VTS_01_0.IFO"))) << testing::PrintToString(host.take_errors());
        return Open{host.info().frame_count, files.seeks + files.reads};
    };
    const Open standing = open(nullptr);
    const Open changed = open(&GetParam());
    if (GetParam().same_frames) {
        EXPECT_EQ(changed.frame_count, standing.frame_count);
    }
    EXPECT_GT(changed.frame_count, 0u);
    EXPECT_LE(changed.calls, 2 * standing.calls) << "the title as it stands takes " << standing.calls;
}

INSTANTIATE_TEST_SUITE_P(Disc, ChangedTitles, testing::ValuesIn(kTitleChanges),
                         [](const testing::TestParamInfo<TitleChange>& change) {
                             return std::string(change.param.name);
                         });

// Video objects whose pictures have lost their sequence headers, which the demuxer cannot cut into
// pictures: the title tells why it has no video, and plays its audio.
TEST(InformationFiles, ATitleWhoseVideoCannotBeReadSaysWhy) {
    const DvdDisc disc;
    for (const char* name : {"VTS_01_1.VOB", "VTS_01_2.VOB"}) {
        Bytes objects = read_file(disc.file(name));
        for (size_t at = 0; at + 4 <= objects.size(); ++at) {
            if (objects[at] == 0 && objects[at + 1] == 0 && objects[at + 2] == 1 && objects[at + 3] == 0xB3)
                objects[at + 3] = 0xB2;
        }
        write_file(disc.file(name), objects);
    }
    ImporterHost host;
    host.open(disc.file("VTS_01_0.IFO"));
    EXPECT_TRUE(host.has_error("Failed to initialize buffer")) << testing::PrintToString(host.take_errors());
    EXPECT_EQ(host.info().video_present, 0u);
}

/// The frames of a cell: its playback time at 25 frames a second, hours to frames in BCD.
uint32_t cell_frames(const Bytes& file, size_t cell) {
    const auto bcd = [](uint8_t value) { return uint32_t(value >> 4) * 10 + (value & 0xF); };
    const uint32_t seconds = (bcd(file[cell + 4]) * 60 + bcd(file[cell + 5])) * 60 + bcd(file[cell + 6]);
    return seconds * 25 + bcd(file[cell + 7] & 0x3F);
}

// The first and the last cell of title 1 carry no audio, as their navigation packs tell: a title with audio
// plays the cells between them.
TEST(InformationFiles, CellsWithoutAudioAtTheEndsOfATitleAreLeftOut) {
    const DvdDisc disc;
    const Bytes file = read_file(disc.file("VTS_01_0.IFO"));
    const size_t chain = first_chain(file);
    const size_t playback = chain + size_t(file[chain + 0xE8] << 8 | file[chain + 0xE9]);
    const size_t cells = file[chain + 3];
    ASSERT_EQ(cells, 4u);
    Bytes titles = read_file(disc.file("VTS_01_1.VOB"));
    const Bytes second = read_file(disc.file("VTS_01_2.VOB"));
    titles.insert(titles.end(), second.begin(), second.end());
    // The audio synchronisation offsets of the data search information (DVD-Video), at 0x192 of the DSI,
    // which begins 1031 bytes into a navigation pack.
    constexpr size_t kAudioSync = 1031 + 0x192;
    for (const size_t cell : {size_t{0}, cells - 1}) {
        const size_t at = playback + 24 * cell;
        for (size_t sector = get32(file, at + 8); sector <= get32(file, at + 20); ++sector) {
            uint8_t* pack = titles.data() + sector * kSector;
            if (pack[14] == 0 && pack[15] == 0 && pack[16] == 1 && pack[17] == 0xBB)
                std::fill_n(pack + kAudioSync, 16, 0);
        }
    }
    const size_t split = DvdDisc::kSplitSector * kSector;
    write_file(disc.file("VTS_01_1.VOB"), std::span(titles).first(split));
    write_file(disc.file("VTS_01_2.VOB"), std::span(titles).subspan(split));

    ImporterHost host;
    host.info().output_flags |= MPEGIN_OUTPUT_AUDIO;
    ASSERT_TRUE(host.open(disc.file("VTS_01_0.IFO"))) << testing::PrintToString(host.take_errors());
    const uint32_t skipped = cell_frames(file, playback);
    // The title starts at the key picture of its first cell, in front of which the open group of pictures
    // shows two pictures that need the cell before.
    const std::vector<Picture> all = reference_pictures(DvdDisc::original("VTS_01_1.VOB"));
    ASSERT_EQ(mpegInSeekFrame(&host.info(), 0), 0u);
    const auto first = std::ranges::find(all, copy_i420(host.info()));
    ASSERT_NE(first, all.end());
    const auto start = size_t(first - all.begin());
    EXPECT_GE(start, skipped);
    EXPECT_LE(start, skipped + 2);
    EXPECT_EQ(host.info().frame_count,
              cell_frames(file, playback + 24) + cell_frames(file, playback + 48) - (start - skipped));
    for (const uint32_t frame : {10u, host.info().frame_count / 2, host.info().frame_count - 5}) {
        ASSERT_EQ(mpegInSeekFrame(&host.info(), frame), 0u);
        EXPECT_TRUE(copy_i420(host.info()) == all[start + frame]) << frame;
    }
}

// The recording behind a DVD-VR manager is read as the program stream that it is.
TEST(InformationFiles, TheRecordingOfADvdVrManagerGivesFfmpegsPictures) {
    const ScratchFolder folder;
    const std::string movie = fixture("mpeg2_mp2.mpg");
    const std::string manager = write_recording(folder, movie);
    ImporterHost host;
    ASSERT_TRUE(host.open(manager)) << testing::PrintToString(host.take_errors());
    const Bytes expected =
        ffmpeg_output(movie, "-map 0:v -fps_mode passthrough -f rawvideo -pix_fmt yuv420p");
    const size_t size = size_t(host.info().width) * host.info().height * 3 / 2;
    ASSERT_EQ(host.info().frame_count * size, expected.size());
    const std::vector<Picture> pictures = host.read_all();
    ASSERT_EQ(pictures.size(), host.info().frame_count);
    size_t wrong = 0;
    for (size_t i = 0; i < pictures.size(); ++i)
        wrong += !std::equal(pictures[i].begin(), pictures[i].end(), expected.begin() + ptrdiff_t(i * size));
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace trovix::test
