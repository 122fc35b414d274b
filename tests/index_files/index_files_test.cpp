// Saving the indexes of an index-mode open and opening the file from them, through the exported functions
// and the real modules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "importer/index_files/index_file_format.h"
#include "instance/index/index_store.h"
#include "tests/support/media.h"
#include "tests/video_access/importer_host.h"

namespace trovix::test {
namespace {

/// The bytes that this process has read from files so far.
int64_t bytes_read_so_far() {
    // Linux lists its counters here as lines of a name with a colon and a number. rchar counts
    // what read calls returned, bytes from the page cache included, so a file read before still
    // counts in full. Without the file or the line the answer is 0.
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

// What an index-mode open found, kept after its host is gone, as the yardstick for the opens from
// the saved files.
struct Indexed {
    uint32_t frame_count = 0;
    int64_t video_start = 0;
    int64_t video_end = 0;
    std::vector<Picture> pictures;
    int64_t total_samples = 0;
    int64_t audio_start = 0;
    std::vector<Bytes> samples;
};

/// Runs of samples from the start, the middle and the end, each found by a seek.
std::vector<Bytes> sample_runs(mpegInInfo& info) {
    constexpr int32_t kRun = 1152;
    std::vector<Bytes> runs;
    // The last run comes first and the start second, so that the reads jump back and forth. The
    // second run, at 1152, follows the middle one and needs a seek back too. The total has to be
    // at least 1152, or the first position would be negative.
    for (const int64_t first :
         {info.total_samples - kRun, int64_t{0}, info.total_samples / 2, int64_t{kRun}}) {
        Bytes run(size_t{kRun} * info.bytes_per_sample_frame);
        const int32_t got = mpegInSeekSample64(&info, run.data(), first, kRun);
        // Cut to the samples delivered: a failed read becomes an empty run and a short one a short
        // run, so neither can match on the zeros with which the buffer was made.
        run.resize(got > 0 ? size_t(got) * info.bytes_per_sample_frame : 0);
        runs.push_back(std::move(run));
    }
    return runs;
}

/// The pictures of `frames`, each found by a seek.
std::vector<Picture> seek_each(mpegInInfo& info, const std::vector<uint32_t>& frames) {
    std::vector<Picture> pictures;
    for (uint32_t frame : frames) {
        // Stops at the first seek that fails, so a caller has to compare the number of pictures
        // with the number of frames before it uses them by position.
        if (mpegInSeekFrame(&info, frame) != 0) return pictures;
        pictures.push_back(copy_i420(info));
    }
    return pictures;
}

// For 30 frames: 29, 0, 15, 1, 28, 10, 11. The order mixes far jumps in both directions with a
// step to the next frame at the end. It needs at least two frames, as count - 2 is unsigned and
// would wrap for one.
std::vector<uint32_t> seek_order(uint32_t count) {
    return {count - 1, 0, count / 2, 1, count - 2, count / 3, count / 3 + 1};
}

/// Opens from the index files beside nothing but the names given.
bool open_from(ImporterHost& host, const std::string& media, const std::string& video,
               const std::string& audio, uint32_t into_memory) {
    host.info().file_name = media.c_str();
    // The audio name comes before the video name, as in mpegInSaveIdx(). An empty name is passed
    // as null, which leaves that index out.
    const bool opened = mpegInOpenMPEGIdx(&host.info(), audio.empty() ? nullptr : audio.c_str(),
                                          video.empty() ? nullptr : video.c_str(), into_memory) == 0;
    // The record gives up its pointer into the caller's string. A later sleep and wake therefore
    // has to work from what the open itself kept.
    host.info().file_name = nullptr;
    return opened;
}

// The parameters are the fixture's name and whether the index is read into memory (1) or record by
// record from the file (0). Both ways have to give the same results.
class IndexFilesTest : public ::testing::TestWithParam<std::tuple<const char*, uint32_t>> {
protected:
    /// Indexes the copy of the fixture, saves its indexes and answers what index mode found.
    Indexed index_and_save() {
        // The false asks for an open in index mode, the mode whose indexes mpegInSaveIdx() can
        // write. Hosts made with true have no index to save.
        ImporterHost host(FOURCC_I420, false);
        EXPECT_TRUE(host.open(media_)) << ::testing::PrintToString(host.take_errors());
        Indexed found{host.info().frame_count, host.info().video_start_time, host.info().video_end_time, {}};
        found.pictures = host.read_all();
        EXPECT_EQ(found.pictures.size(), found.frame_count);
        const std::vector<Picture> sought = seek_each(host.info(), seek_order(found.frame_count));
        // Checks just that no seek failed; the pictures kept as the yardstick are those of the
        // straight read above.
        EXPECT_EQ(sought.size(), seek_order(found.frame_count).size());
        EXPECT_EQ(host.info().audio_present, 1u);
        found.total_samples = host.info().total_samples;
        found.audio_start = host.info().audio_start_time;
        found.samples = sample_runs(host.info());
        EXPECT_EQ(mpegInSaveIdx(&host.info(), audio_.c_str(), video_.c_str()), 0)
            << ::testing::PrintToString(host.take_errors());
        return found;
    }

    void SetUp() override {
        // Works on a copy in a folder of its own, so that tests may rename and damage files there
        // and can list the folder for anything left behind.
        media_ = folder_.copy_in(fixture(std::get<0>(GetParam())));
        video_ = folder_.file("index.vdx");
        audio_ = folder_.file("index.adx");
    }

    ScratchFolder folder_;
    std::string media_;
    std::string video_;
    std::string audio_;
};

TEST_P(IndexFilesTest, TheFileOpensFromItsIndexWithTheSameFramesAndSamplesAsIndexMode) {
    const Indexed indexed = index_and_save();
    // The frame numbers of seek_order() are distinct enough to be of use only with a few frames,
    // and wrap below two.
    ASSERT_GT(indexed.frame_count, 3u);
    // The file is a header and one record of fixed size for each frame, with nothing between or
    // behind. The tests that cut or change records below count on this layout.
    ASSERT_EQ(std::filesystem::file_size(video_),
              sizeof(video_index_header) + sizeof(video_index_entry) * indexed.frame_count);

    ImporterHost host(FOURCC_I420, true);
    ASSERT_TRUE(open_from(host, media_, video_, audio_, std::get<1>(GetParam())))
        << ::testing::PrintToString(host.take_errors());
    mpegInInfo& info = host.info();
    EXPECT_EQ(info.frame_count, indexed.frame_count);
    EXPECT_EQ(info.video_start_time, indexed.video_start);
    EXPECT_EQ(info.video_end_time, indexed.video_end);
    ASSERT_EQ(info.audio_present, 1u);
    EXPECT_EQ(info.total_samples, indexed.total_samples);
    EXPECT_EQ(info.audio_start_time, indexed.audio_start);
    EXPECT_TRUE(sample_runs(info) == indexed.samples) << ::testing::PrintToString(host.take_errors());
    // Every seek lands on index mode's picture, in any order.
    const std::vector<uint32_t> order = seek_order(indexed.frame_count);
    const std::vector<Picture> sought = seek_each(info, order);
    ASSERT_EQ(sought.size(), order.size()) << ::testing::PrintToString(host.take_errors());
    for (size_t n = 0; n < order.size(); ++n) {
        EXPECT_TRUE(sought[n] == indexed.pictures[order[n]]) << "frame " << order[n];
    }
    // After the jumps, the straight read has to give the whole file again from its first picture,
    // so that a seek leaves nothing behind that changes what is read later.
    const std::vector<Picture> all = host.read_all();
    ASSERT_EQ(all.size(), indexed.pictures.size());
    for (size_t n = 0; n < all.size(); ++n) EXPECT_TRUE(all[n] == indexed.pictures[n]) << "frame " << n;
    // After a sleep the index file is opened again.
    mpegInSleepFiles(&info);
    ASSERT_EQ(mpegInWakeFiles(&info), 0) << ::testing::PrintToString(host.take_errors());
    // The last frame is far from where the straight read would start, so reaching it after the
    // wake needs the index and not just the media file.
    ASSERT_EQ(mpegInSeekFrame(&info, indexed.frame_count - 1), 0);
    EXPECT_TRUE(copy_i420(info) == indexed.pictures.back());
    // With the records in memory, a wake has no use for the index file, so its absence is tested
    // only for the other way of loading.
    if (std::get<1>(GetParam()) == 0) {
        // The index file that the slots read is gone while asleep: the wake fails rather than read nothing.
        mpegInSleepFiles(&info);
        std::filesystem::rename(video_, video_ + ".away");
        EXPECT_EQ(mpegInWakeFiles(&info), 1);
        EXPECT_TRUE(host.has_error("Unable to open the index files again after sleep"));
        std::filesystem::rename(video_ + ".away", video_);
    }
}

// A secondary takes its parent's index, whether it lies in memory or is read from the index files.
TEST_P(IndexFilesTest, ASecondaryTakesTheIndexOfAParentOpenedFromItsFiles) {
    const Indexed indexed = index_and_save();
    ImporterHost parent(FOURCC_I420, true);
    ASSERT_TRUE(open_from(parent, media_, video_, audio_, std::get<1>(GetParam())));
    ImporterHost secondary(FOURCC_I420);
    // The secondary is given no file names of its own; frame count and seeks come from the parent,
    // which therefore has to stay open while the secondary is used.
    ASSERT_EQ(mpegInOpenSecondary(&secondary.info(), &parent.info()), 0)
        << ::testing::PrintToString(parent.take_errors());
    EXPECT_EQ(secondary.info().frame_count, indexed.frame_count);
    const std::vector<uint32_t> order = seek_order(indexed.frame_count);
    const std::vector<Picture> sought = seek_each(secondary.info(), order);
    ASSERT_EQ(sought.size(), order.size()) << ::testing::PrintToString(secondary.take_errors());
    for (size_t n = 0; n < order.size(); ++n) {
        EXPECT_TRUE(sought[n] == indexed.pictures[order[n]]) << "frame " << order[n];
    }
    // Closed while the parent still lives, since the secondary uses the parent's index.
    mpegInCloseSecondary(&secondary.info());
}

TEST_P(IndexFilesTest, AStoppedSaveLeavesTheEarlierIndexFileAsItWas) {
    index_and_save();
    const Bytes saved = read_file(video_);
    ImporterHost host(FOURCC_I420, false);
    ASSERT_TRUE(host.open(media_));
    // Asks for a stop at the first report of progress. The save then returns 1, and the file saved
    // before must still hold its old bytes, so new records may not be written over it while the
    // save can still be stopped.
    host.info().status_callback = [](const char*, uint32_t* abort_flag) { *abort_flag = 1; };
    EXPECT_EQ(mpegInSaveIdx(&host.info(), nullptr, video_.c_str()), 1);
    EXPECT_TRUE(read_file(video_) == saved);
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
        EXPECT_TRUE(entry.path() == media_ || entry.path() == video_ || entry.path() == audio_)
            << entry.path() << " was left behind";
    }
}

// A save whose written file cannot take the final name (a folder holds it) says so, and leaves no part
// behind.
TEST_P(IndexFilesTest, ASaveThatCannotTakeTheNameSaysSo) {
    ImporterHost host(FOURCC_I420, false);
    ASSERT_TRUE(host.open(media_));
    const std::string taken = folder_.file("taken.vdx");
    // The folder has something in it, so it can neither be replaced by the written file nor be
    // removed like an empty one to make way.
    std::filesystem::create_directories(std::filesystem::path(taken) / "inside");
    EXPECT_EQ(mpegInSaveIdx(&host.info(), nullptr, taken.c_str()), 1);
    // Compares the whole list, so a second message about the same failure would fail the test too.
    EXPECT_EQ(host.take_errors(),
              std::vector<std::string>{"Unable to put the written video index file in place of the old"});
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
        EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path() << " was left behind";
    }
}

TEST_P(IndexFilesTest, ATruncatedIndexGivesItsWholeRecordsAndTheirPictures) {
    const Indexed indexed = index_and_save();
    const uint32_t kept = indexed.frame_count / 2;
    // Cuts the file 17 bytes into a record. With 30 frames, 15 whole records stay and the piece of
    // the sixteenth has to be passed over rather than read as a record or refused.
    std::filesystem::resize_file(video_, sizeof(video_index_header) + sizeof(video_index_entry) * kept + 17);
    ImporterHost host(FOURCC_I420, true);
    ASSERT_TRUE(open_from(host, media_, video_, "", std::get<1>(GetParam())));
    ASSERT_EQ(host.info().frame_count, kept);
    const std::vector<Picture> all = host.read_all();
    ASSERT_EQ(all.size(), kept);
    for (size_t n = 0; n < all.size(); ++n) EXPECT_TRUE(all[n] == indexed.pictures[n]) << "frame " << n;
}

// Records left unset after the typed ones (a recorder that wrote its index ahead of the pictures) are left
// out, whether the records are read into memory or from the file, and the file stays as it was.
TEST_P(IndexFilesTest, UnsetRecordsAfterTheTypedOnesAreLeftOutAndTheFileKept) {
    const Indexed indexed = index_and_save();
    Bytes file = read_file(video_);
    for (int unset = 0; unset < 3; ++unset) {
        // A record with its fields at zero, which stands for a picture that has not been written
        // yet.
        const video_index_entry entry{};
        const auto* bytes = reinterpret_cast<const uint8_t*>(&entry);
        file.insert(file.end(), bytes, bytes + sizeof entry);
    }
    write_file(video_, file);
    ImporterHost host(FOURCC_I420, true);
    ASSERT_TRUE(open_from(host, media_, video_, "", std::get<1>(GetParam())))
        << ::testing::PrintToString(host.take_errors());
    EXPECT_EQ(host.info().frame_count, indexed.frame_count);
    EXPECT_TRUE(host.read_all() == indexed.pictures);
    EXPECT_TRUE(seek_each(host.info(), seek_order(indexed.frame_count)) ==
                seek_each(host.info(), seek_order(indexed.frame_count)));
    // The open must leave out the three records without cutting them off the file.
    EXPECT_TRUE(read_file(video_) == file) << "the index file is only read";
}

// Records read into memory go into blocks of the host's memory: where the host has none for a block, the open
// fails and says which index found none. Read from the file, the records need no blocks.
TEST_P(IndexFilesTest, ALoadIntoMemoryWithoutRoomForItsRecordsSaysWhichIndex) {
    const Indexed indexed = index_and_save();
    const bool into_memory = std::get<1>(GetParam()) != 0;
    // The host knows an allocation by its size alone, so the size of a full block of video or
    // audio records picks out the one to refuse. It is worked out from the store's own constant
    // and follows when that changes.
    const struct {
        uint64_t block_bytes;
        const char* failure;
    } kCases[] = {
        {decltype(VideoIndexStore::blocks)::kBlockEntries * sizeof(video_index_entry),
         "Unable to allocate memory for the video index buffer"},
        {decltype(AudioIndexStore::blocks)::kBlockEntries * sizeof(audio_index_entry),
         "Unable to allocate memory for the audio index buffer"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.failure);
        ImporterHost host(FOURCC_I420, true);
        host.refuse_blocks_of(c.block_bytes);
        const bool opened = open_from(host, media_, video_, audio_, into_memory ? 1 : 0);
        const std::vector<std::string> errors = host.take_errors();
        if (into_memory) {
            EXPECT_FALSE(opened);
            // A load that fails part of the way must leave the instance closed, even where the
            // video index had been loaded before the audio index found no room.
            EXPECT_EQ(host.info().file_open, 0u);
            EXPECT_NE(std::find(errors.begin(), errors.end(), c.failure), errors.end())
                << ::testing::PrintToString(errors);
        } else {
            // The same refusal is in force here, so an open that took a block after all would
            // fail.
            ASSERT_TRUE(opened) << ::testing::PrintToString(errors);
            EXPECT_EQ(host.info().frame_count, indexed.frame_count);
            EXPECT_EQ(host.info().total_samples, indexed.total_samples);
            EXPECT_TRUE(sample_runs(host.info()) == indexed.samples);
        }
    }
}

// The records of a load into memory are listed in the host's memory before the first block is read: where
// the host has none for that list, the open fails and says which index found none.
TEST_P(IndexFilesTest, ALoadIntoMemoryWithoutRoomForTheListOfItsBlocksSaysWhichIndex) {
    const uint32_t into_memory = std::get<1>(GetParam());
    index_and_save();
    const struct {
        uint64_t block_bytes;
        uint64_t record_bytes;
        const char* failure;
    } kCases[] = {
        {decltype(VideoIndexStore::blocks)::kBlockEntries * sizeof(video_index_entry),
         sizeof(HostArray<video_index_entry>), "Unable to allocate memory for the video indicies"},
        {decltype(AudioIndexStore::blocks)::kBlockEntries * sizeof(audio_index_entry),
         sizeof(HostArray<audio_index_entry>), "Unable to allocate memory for the audio indicies"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.failure);
        // The allocation just before the first block of the index is its list, of one record a block.
        size_t list = 0;
        {
            ImporterHost counted(FOURCC_I420, true);
            counted.log_allocations();
            ASSERT_TRUE(open_from(counted, media_, video_, audio_, into_memory))
                << ::testing::PrintToString(counted.take_errors());
            const std::vector<uint64_t> sizes = counted.allocations();
            const auto block = std::find(sizes.begin(), sizes.end(), c.block_bytes);
            if (!into_memory) {
                EXPECT_EQ(block, sizes.end()) << "read from the file, the records need no blocks";
                // Goes on to the next case, so the refused open below is reached only for loads
                // into memory and can pass 1 outright.
                continue;
            }
            ASSERT_NE(block, sizes.end());
            ASSERT_NE(block, sizes.begin());
            // If the first block is allocation 12, counted from 0, the list is allocation 11. This
            // holds for the second open as long as both make the same allocations in the same
            // order.
            list = static_cast<size_t>(block - sizes.begin()) - 1;
            // Guards the guess: if another allocation came between the list and the block, its
            // size would most likely not divide by the size of a list record.
            ASSERT_EQ(sizes[list] % c.record_bytes, 0u) << sizes[list];
        }
        ImporterHost host(FOURCC_I420, true);
        host.log_allocations();
        host.refuse_allocation(list);
        EXPECT_FALSE(open_from(host, media_, video_, audio_, 1));
        EXPECT_EQ(host.info().file_open, 0u);
        const std::vector<std::string> errors = host.take_errors();
        EXPECT_NE(std::find(errors.begin(), errors.end(), c.failure), errors.end())
            << ::testing::PrintToString(errors);
    }
}

// Three fixtures by two ways of loading give six runs of each test of the class.
INSTANTIATE_TEST_SUITE_P(Files, IndexFilesTest,
                         ::testing::Combine(::testing::Values("va_open_gop.ts", "va_closed_gop.vob",
                                                              "va_mpeg1.mpg"),
                                            ::testing::Values(0u, 1u)));

/// A damaged or foreign video index file, and the failure it must give.
struct Damage {
    const char* name;
    // A plain function pointer, so the lambdas of the table may capture nothing and get the file
    // as their argument.
    void (*apply)(Bytes& file);
    const char* failure;
};

/// Changes record `number` of a video index file in place.
template <class Change>
void change_entry(Bytes& file, size_t number, Change change) {
    // Records follow the header without gaps. The record is copied out and back because a place in
    // a byte buffer need not be aligned for the struct.
    uint8_t* at = file.data() + sizeof(video_index_header) + number * sizeof(video_index_entry);
    video_index_entry entry;
    std::memcpy(&entry, at, sizeof entry);
    change(entry);
    std::memcpy(at, &entry, sizeof entry);
}

// The cases go inwards from the header to the stream that it names and then to single records.
// Each changes one thing in an index that was good, so the reason given can only come from that
// change.
const Damage kDamages[] = {
    {"not a header", [](Bytes& file) { file[0] = 'X'; }, "Invalid video index header information"},
    {"another header size", [](Bytes& file) { file[4] = 200; }, "Invalid video index header information"},
    {"shorter than a header", [](Bytes& file) { file.resize(100); }, "Invalid index files"},
    {"a stream the file lacks",
     [](Bytes& file) {
         video_index_header header;
         std::memcpy(&header, file.data(), sizeof header);
         // The file is a transport stream, where a stream is found by its pid. The stream id is
         // changed along with it so that the header does not half fit.
         header.pid = 0x1234;
         header.stream_id = 0x12;
         std::memcpy(file.data(), &header, sizeof header);
     },
     "names no video stream"},
    {"a reference beyond the records",
     [](Bytes& file) {
         change_entry(file, 3, [](video_index_entry& entry) { entry.reference_entry = 1'000'000; });
     },
     "does not fit the media file"},
    {"a picture beyond the file's end",
     [](Bytes& file) {
         // 2^40 bytes is one tebibyte, far past the end of the fixture, while the record is
         // otherwise in order.
         change_entry(file, 2, [](video_index_entry& entry) { entry.packet_position = int64_t{1} << 40; });
     },
     "does not fit the media file"},
    {"an unknown picture type",
     [](Bytes& file) { change_entry(file, 1, [](video_index_entry& entry) { entry.picture_type = 9; }); },
     "does not fit the media file"},
};

class DamagedIndexTest : public ::testing::TestWithParam<std::tuple<Damage, uint32_t>> {};

TEST_P(DamagedIndexTest, IsRefusedWithItsReason) {
    const auto& [damage, into_memory] = GetParam();
    ScratchFolder folder;
    const std::string media = folder.copy_in(fixture("va_open_gop.ts"));
    const std::string video = folder.file("index.vdx");
    {
        // Saves a fresh, good index for each case. The host closes at the end of this block,
        // before the file is changed and opened by another.
        ImporterHost host(FOURCC_I420, false);
        ASSERT_TRUE(host.open(media));
        ASSERT_EQ(mpegInSaveIdx(&host.info(), nullptr, video.c_str()), 0);
    }
    Bytes file = read_file(video);
    damage.apply(file);
    write_file(video, file);
    ImporterHost host(FOURCC_I420, true);
    EXPECT_FALSE(open_from(host, media, video, "", into_memory));
    EXPECT_TRUE(host.has_error(damage.failure)) << ::testing::PrintToString(host.take_errors());
    EXPECT_EQ(host.info().file_open, 0u);
    // The instance opens the file as usual afterwards.
    EXPECT_TRUE(host.open(media));
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedIndexTest,
                         ::testing::Combine(::testing::ValuesIn(kDamages), ::testing::Values(0u, 1u)),
                         [](const auto& test) {
                             std::string name = std::get<0>(test.param).name;
                             // The cast is needed because isalnum() is undefined for a negative
                             // char. "not a header" becomes not_a_header_InMemory or
                             // not_a_header_FromFile, as the two ways of loading need names of
                             // their own.
                             for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name + (std::get<1>(test.param) ? "_InMemory" : "_FromFile");
                         });

TEST(IndexFiles, AnOpenFromTheIndexDoesNotScanTheFileAgain) {
    ScratchFolder folder;
    const std::string media = folder.copy_in(fixture("va_long.mpg"));
    const std::string video = folder.file("long.vdx");
    uint32_t frames = 0;
    int64_t index_mode_read = 0;
    {
        ImporterHost host(FOURCC_I420, false);
        const int64_t before = bytes_read_so_far();
        ASSERT_TRUE(host.open(media));
        // The counter is that of the whole process, so the difference covers the open alone as
        // long as nothing else reads in between.
        index_mode_read = bytes_read_so_far() - before;
        frames = host.info().frame_count;
        ASSERT_EQ(mpegInSaveIdx(&host.info(), nullptr, video.c_str()), 0);
    }
    const auto size = static_cast<int64_t>(std::filesystem::file_size(media));
    // Makes the comparison worth something: it shows that the counter sees a scan of the file when
    // there is one.
    ASSERT_GE(index_mode_read, size) << "index mode reads the whole file";
    // What every open reads: the container's own search and the first headers, as the probe does.
    ImporterHost host(FOURCC_I420, true);
    host.info().file_name = media.c_str();
    int64_t before = bytes_read_so_far();
    ASSERT_EQ(mpegInGetInfo(&host.info()), 0);
    const int64_t probe_read = bytes_read_so_far() - before;
    // The probe's pointer is taken out again; open_from() sets its own for the time of the open.
    host.info().file_name = nullptr;
    before = bytes_read_so_far();
    ASSERT_TRUE(open_from(host, media, video, "", 1)) << ::testing::PrintToString(host.take_errors());
    const int64_t read = bytes_read_so_far() - before;
    EXPECT_EQ(host.info().frame_count, frames);
    const auto index_size = static_cast<int64_t>(std::filesystem::file_size(video));
    // The limit is the probe's reading, a tenth more, and the index file itself. With a probe of
    // 1,000,000 bytes and an index of 50,000, the open may read up to 1,150,000, whatever the size
    // of the media file.
    EXPECT_LT(read, probe_read + probe_read / 10 + index_size)
        << "the open read " << read << " of " << size << " bytes, the probe " << probe_read;
}

TEST(IndexFiles, AnIndexOfAnotherKindOfFileIsRefused) {
    ScratchFolder folder;
    const std::string program = folder.copy_in(fixture("va_closed_gop.vob"));
    const std::string transport = folder.copy_in(fixture("va_open_gop.ts"));
    const std::string video = folder.file("program.vdx");
    {
        ImporterHost host(FOURCC_I420, false);
        ASSERT_TRUE(host.open(program));
        ASSERT_EQ(mpegInSaveIdx(&host.info(), nullptr, video.c_str()), 0);
    }
    ImporterHost host(FOURCC_I420, true);
    // The index is sound in itself; it is refused because the stream that it names is not found in
    // a file of the other kind.
    EXPECT_FALSE(open_from(host, transport, video, "", 1));
    EXPECT_TRUE(host.has_error("names no video stream")) << ::testing::PrintToString(host.take_errors());
}

TEST(IndexFiles, EveryAudioRecordCountsItsSamples) {
    ScratchFolder folder;
    const std::string media = folder.copy_in(fixture("if_small.ts"));
    audio_index_header header{};
    {
        ImporterHost probe(FOURCC_I420, true);
        ASSERT_TRUE(probe.open(media));
        ASSERT_EQ(probe.info().audio_type, uint32_t{AUDIO_MPEG_LAYER2});
        // The header is put together by hand, with the fields that tie it to the media taken from
        // a real open. Fields not set here stay zero.
        std::memcpy(header.tag, kAudioIndexTag, sizeof header.tag);
        header.header_size = sizeof header;
        header.stream_kind = probe.info().stream_kind;
        header.pid = probe.info().audio_streams[0].pid;
        header.audio_type = probe.info().audio_type;
    }
    // Records that a recorder wrote for 37 frames of 1152 samples, at 48 kHz, from the first audio packet on.
    const Bytes listed =
        output_of("ffprobe -v error -select_streams a -show_entries packet=pos,pts -of csv=p=0 '" + media +
                  "' | head -n 1");
    // The line is the time, a comma and the byte position, such as 126000,564. stoll() stops at
    // the comma and so reads the time; the part after the comma is the position.
    const std::string first(listed.begin(), listed.end());
    // 126000 units of 90 kHz become 37,800,000 units of 27 MHz.
    const int64_t first_time = std::stoll(first) * 300;  // 90 kHz to 27 MHz
    const int64_t first_packet = std::stoll(first.substr(first.find(',') + 1));
    constexpr uint32_t kFrames = 37;
    Bytes file(reinterpret_cast<const uint8_t*>(&header),
               reinterpret_cast<const uint8_t*>(&header) + sizeof header);
    for (uint32_t n = 0; n < kFrames; ++n) {
        // All 37 records name the first packet and differ by the frame's number in it, which
        // counts from 1. Their times are 1152 * 27,000,000 / 48,000 = 648,000 units apart.
        const audio_index_entry entry{.packet_position = first_packet,
                                      .frame_in_packet = n + 1,
                                      .timestamp = first_time + int64_t{n} * 1152 * 27'000'000 / 48'000};
        const auto* bytes = reinterpret_cast<const uint8_t*>(&entry);
        file.insert(file.end(), bytes, bytes + sizeof entry);
    }
    const std::string audio = folder.file("index.adx");
    write_file(audio, file);
    for (const uint32_t into_memory : {0u, 1u}) {
        ImporterHost host(FOURCC_I420, true);
        ASSERT_TRUE(open_from(host, media, "", audio, into_memory))
            << ::testing::PrintToString(host.take_errors());
        EXPECT_EQ(host.info().video_present, 0u);
        // 37 * 1152 = 42,624: the last record counts a whole frame, though no later record shows
        // where it ends.
        EXPECT_EQ(host.info().total_samples, int64_t{kFrames} * 1152);
        // The end time is the time at which the last frame starts, 36 * 648,000 = 23,328,000 units
        // after the first, and not the time at which it is over.
        EXPECT_EQ(host.info().audio_end_time, first_time + int64_t{kFrames - 1} * 1152 * 27'000'000 / 48'000);
    }
}

// The header bytes of the packets of DVD LPCM audio (the private stream's header after its sub-stream id)
// travel with the audio index and come back with it.
TEST(IndexFiles, TheAudioIndexCarriesThePrivateStreamHeader) {
    ScratchFolder folder;
    const std::string media = folder.copy_in(fixture("lpcm16_stereo.mpg"));
    const std::string audio = folder.file("index.adx");
    uint32_t code = 0;
    Bytes kept;
    {
        ImporterHost host(FOURCC_I420, false);
        ASSERT_TRUE(host.open(media)) << ::testing::PrintToString(host.take_errors());
        ASSERT_EQ(host.info().audio_type, uint32_t{AUDIO_LPCM});
        code = host.info().pcm_header_code;
        // The whole array is kept, with the bytes beyond the count, as the later comparison covers
        // the full length.
        kept.assign(std::begin(host.info().pcm_header_bytes), std::end(host.info().pcm_header_bytes));
        ASSERT_EQ(mpegInSaveIdx(&host.info(), audio.c_str(), nullptr), 0);
    }
    // The count is used as code - 1 below to reach the last byte in use, which a zero would turn
    // into a huge index.
    ASSERT_GT(code, 0u);
    Bytes file = read_file(audio);
    audio_index_header header;
    std::memcpy(&header, file.data(), sizeof header);
    EXPECT_EQ(header.private_header_size, code);
    EXPECT_TRUE(Bytes(std::begin(header.private_header), std::end(header.private_header)) == kept);

    // A load takes them from the file.
    header.private_header[code - 1] ^= 0x5A;
    std::memcpy(file.data(), &header, sizeof header);
    write_file(audio, file);
    for (const uint32_t into_memory : {0u, 1u}) {
        ImporterHost host(FOURCC_I420, true);
        ASSERT_TRUE(open_from(host, media, "", audio, into_memory))
            << ::testing::PrintToString(host.take_errors());
        EXPECT_EQ(host.info().pcm_header_code, code);
        EXPECT_TRUE(Bytes(std::begin(host.info().pcm_header_bytes), std::end(host.info().pcm_header_bytes)) ==
                    Bytes(std::begin(header.private_header), std::end(header.private_header)));
    }
}

class UnframedAudioIndex : public ::testing::TestWithParam<const char*> {};

// Pass-through hands out coded frames, which uncompressed audio has not: an open from index files goes on
// without such audio and says why, as an open of the file itself does, rather than handing out empty frames
// for ever.
TEST_P(UnframedAudioIndex, IsLeftOutOfAPassThroughOpenWithTheReason) {
    ScratchFolder folder;
    const std::string media = folder.copy_in(fixture(GetParam()));
    const std::string audio = folder.file("index.adx");
    const std::string video = folder.file("index.vdx");
    {
        ImporterHost host(FOURCC_I420, false);
        ASSERT_TRUE(host.open(media)) << ::testing::PrintToString(host.take_errors());
        ASSERT_EQ(host.info().audio_present, 1u);
        ASSERT_EQ(mpegInSaveIdx(&host.info(), audio.c_str(), video.c_str()), 0);
    }
    for (const uint32_t into_memory : {0u, 1u}) {
        ImporterHost host(FOURCC_I420, false);
        host.info().audio_passthrough = 1;
        host.info().use_external_frame = 1;  // No picture is asked for; AVC needs a frame of the host's.
        // The open has to succeed with the video alone: audio that cannot be passed through is
        // left out and does not refuse the file.
        ASSERT_TRUE(open_from(host, media, video, audio, into_memory))
            << ::testing::PrintToString(host.take_errors());
        const std::vector<std::string> errors = host.take_errors();
        EXPECT_EQ(host.info().audio_present, 0u);
        EXPECT_EQ(host.info().video_present, 1u);
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& text) {
            return text.find("audio cannot be passed through, only decoded") != std::string::npos;
        })) << ::testing::PrintToString(errors);
        uint8_t room[65536];
        // A request for a sample has to end with nothing or an error, so a host that reads until
        // the audio ends does come to an end.
        EXPECT_LE(mpegInGetNextSample(&host.info(), room, 4), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, UnframedAudioIndex,
                         ::testing::Values("road_mpeg2_lpcm.vob", "road_avc_hdmv.m2ts",
                                           "road_mpeg2_s302m.ts"),
                         [](const auto& test) {
                             std::string name = test.param;
                             for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(IndexFiles, TheMp4EntryQueryNeedsTheMp4Demuxer) {
    ImporterHost host(FOURCC_I420, true);
    ASSERT_TRUE(host.open(fixture("va_open_gop.ts")));
    mpegInVideoIdxEntry entry{};
    // The query is answered from the MP4 demuxer, so a transport stream fails with a reason
    // although the file is open. A null record fails with the same return value.
    EXPECT_EQ(mpegInGetVideoIdxEntry(&host.info(), 0, &entry), 1);
    EXPECT_TRUE(host.has_error("MP4 demuxer is not active"));
    EXPECT_EQ(mpegInGetVideoIdxEntry(nullptr, 0, &entry), 1);
}

// Each picture of an MP4 file, by its number in display order, as the MP4 demuxer has it: whether it is a
// key frame, and its time, against the packets that ffprobe lists (in reading order, sorted by their times).
TEST(IndexFiles, TheMp4EntriesAreThoseOfTheFilesPackets) {
    const std::string path = fixture("avc_aac.mp4");
    const Bytes listed = output_of(
        "ffprobe -v error -select_streams v:0 -show_entries packet=pts,flags -of "
        "csv=p=0 '" +
        path + "'");
    struct Packet {
        int64_t pts;
        bool key;
    };
    std::vector<Packet> packets;
    std::istringstream lines(std::string(listed.begin(), listed.end()));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        // A line is the time and the flags, such as 512,K__ for a key frame. stoll() stops at the
        // comma.
        packets.push_back({std::stoll(line), line.find(",K") != std::string::npos});
    }
    // ffprobe lists packets in the order in which they are decoded, which differs from the order
    // of display where pictures refer to later ones. Sorted by time, packets[n] is the picture
    // that the query calls n.
    std::sort(packets.begin(), packets.end(), [](const Packet& a, const Packet& b) { return a.pts < b.pts; });
    const std::map<std::string, std::string> stream = ffprobe_stream(path, "v:0");
    const std::string base = stream.at("time_base");
    // The time base reads like 1/12800; the part after the slash is the number of units in a
    // second.
    const int64_t units_per_second = std::stoll(base.substr(base.find('/') + 1));

    ImporterHost host(FOURCC_I420, true);
    mpegInInfo& info = host.info();
    info.use_external_frame = 1;  // AVC pictures go into a frame of the host's.
    ASSERT_TRUE(host.open(path)) << ::testing::PrintToString(host.take_errors());
    ASSERT_EQ(info.frame_count, packets.size());
    // Collects the numbers of the frames that differ, so a failure prints them together instead of
    // stopping at the first.
    std::vector<uint32_t> wrong;
    int keys = 0;
    for (uint32_t frame = 0; frame < info.frame_count; ++frame) {
        mpegInVideoIdxEntry entry{};
        ASSERT_EQ(mpegInGetVideoIdxEntry(&info, int32_t(frame), &entry), 0)
            << frame << ::testing::PrintToString(host.take_errors());
        const Packet& packet = packets[frame];
        keys += packet.key;
        const uint32_t flags = MPEGIN_IDX_ENTRY_SAMPLE | (packet.key ? MPEGIN_IDX_ENTRY_KEY : 0u);
        // Times count from the first picture shown, in units of 27 MHz: a packet 512 units later
        // at 12800 a second gives 512 * 27,000,000 / 12,800 = 1,080,000. The product is formed
        // before the division so that no fraction is lost early.
        const auto time =
            static_cast<uint64_t>((packet.pts - packets.front().pts) * 27'000'000 / units_per_second);
        if (entry.flags != flags || entry.target_time != time) wrong.push_back(frame);
    }
    EXPECT_EQ(wrong, std::vector<uint32_t>{});
    // With the first picture as the only key frame, a query that flagged nothing but frame 0 would
    // pass; this makes sure that the fixture has more.
    EXPECT_GT(keys, 1);
    mpegInVideoIdxEntry entry{};
    EXPECT_EQ(mpegInGetVideoIdxEntry(&info, -1, &entry), 1);
    EXPECT_TRUE(host.has_error("Invalid frameNum parameter"));
    // Frame numbers run from 0 to frame_count - 1, so the count itself is already refused, as -1
    // was.
    EXPECT_EQ(mpegInGetVideoIdxEntry(&info, int32_t(info.frame_count), &entry), 1);
    EXPECT_EQ(mpegInGetVideoIdxEntry(&info, 0, nullptr), 1);
    EXPECT_TRUE(host.has_error("Invalid p_entry parameter"));
}

TEST(IndexFiles, SavingNeedsAnIndexModeOpenAndAName) {
    ScratchFolder folder;
    const std::string media = folder.copy_in(fixture("va_open_gop.ts"));
    const std::string video = folder.file("index.vdx");
    ImporterHost scanned(FOURCC_I420, true);
    ASSERT_TRUE(scanned.open(media));
    // The name is good here, so the refusal can only be for want of an index.
    EXPECT_EQ(mpegInSaveIdx(&scanned.info(), nullptr, video.c_str()), 1);
    EXPECT_TRUE(scanned.has_error("No indexes are present"));
    ImporterHost indexed(FOURCC_I420, false);
    ASSERT_TRUE(indexed.open(media));
    // An empty name and a null one both count as no name, and with neither index named there is
    // nothing to save.
    EXPECT_EQ(mpegInSaveIdx(&indexed.info(), "", nullptr), 1);
    EXPECT_TRUE(indexed.has_error("Invalid parameters"));
    // The folders of the path are not made by the save; a missing one is reported as a file that
    // cannot be opened.
    EXPECT_EQ(mpegInSaveIdx(&indexed.info(), nullptr, folder.file("no/such/folder/index.vdx").c_str()), 1);
    EXPECT_TRUE(indexed.has_error("Unable to open video index file"));
    // The first call named this file and was refused, so it must not have left even an empty one.
    EXPECT_FALSE(std::filesystem::exists(video));
}

}  // namespace
}  // namespace trovix::test
