// How the MP4, MXF, AVI/Matroska and ASF demuxers reach a file: through the host's callbacks, never beyond
// the file, and what they make of one that is cut short or damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <sstream>

#include "tests/modules_demux/av_modules.h"

namespace trovix::test {
namespace {

// The pair that parameterises both suites below. `file` points at a string literal, so copies of a
// case stay valid for as long as the test program runs.
struct FileCase {
    AvModule module;
    const char* file;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `FileCase`; without it a failing case is shown as raw bytes.
void PrintTo(const FileCase& file, std::ostream* out) { *out << name_of(file.module) << " " << file.file; }

const FileCase kFiles[] = {
    {AvModule::mp4, "avc_aac.mp4"},    {AvModule::mp4, "avc_aac_faststart.mp4"},
    {AvModule::mp4, "prores_pcm.mov"}, {AvModule::mxf, "mpeg2_pcm.mxf"},
    {AvModule::mxf, "d10.mxf"},        {AvModule::dmf, "mpeg4_pcm.avi"},
    {AvModule::dmf, "dv_pcm.avi"},     {AvModule::dmf, "avc_aac.mkv"},
    {AvModule::dmf, "hevc_ac3.mkv"},   {AvModule::asf, "wmv2_wma2.wmv"},
};

/// A file in memory behind the container family's callbacks, which notes every name it is asked to open.
class MemoryFile {
public:
    // Takes the bytes over, so the callbacks depend on no buffer of the caller.
    explicit MemoryFile(Bytes bytes) : bytes_(std::move(bytes)) {}

    // Lambdas without captures convert to plain function pointers, so the object travels in
    // `handle` and comes back as `self`. The table therefore holds the address of this object,
    // which must outlive every demuxer that uses it. The wide-character open stores no handle and
    // returns 1 where `open` returns 0.
    tvx_file_io_t io() {
        return {
            .open = [](void* self, const char* name,
                       void** file) { return static_cast<MemoryFile*>(self)->open(name, file); },
            .open_w = [](void*, const trovix_char16*, void**) { return 1; },
            .seek = [](void* self, void* file,
                       int64_t position) { return static_cast<MemoryFile*>(self)->seek(file, position); },
            .read = [](void* self, void* file, uint8_t* buffer,
                       uint32_t count) { return static_cast<MemoryFile*>(self)->read(file, buffer, count); },
            .close = [](void* self, void** file) { static_cast<MemoryFile*>(self)->close(file); },
            .size = [](void* self,
                       void*) { return static_cast<int64_t>(static_cast<MemoryFile*>(self)->bytes_.size()); },
            .handle = this,
        };
    }

    const std::vector<std::string>& names() const { return names_; }
    // Each handle given out owns one element of `positions_`, so 0 means that every open was
    // matched by a close.
    size_t open_files() const { return positions_.size(); }
    /// Whether one read took every byte from `position` to `end`.
    bool was_read(int64_t position, int64_t end) const {
        // The ranges are half open, and one of them has to cover the whole span. After reads of 0
        // to 100 and 100 to 200, the span 100 to 200 counts as read, but 50 to 150 does not.
        return std::ranges::any_of(
            reads_, [&](const auto& read) { return read.first <= position && end <= read.second; });
    }

private:
    // Accepts any name, whether or not such a file exists, and notes it first, so that a test can
    // compare the names afterwards.
    int32_t open(const char* name, void** file) {
        names_.emplace_back(name);
        auto position = std::make_unique<int64_t>(0);
        *file = position.get();
        // The handle is the address of the position itself. It has to be taken before this move,
        // which empties `position`; the integer stays where it is on the heap, so the address
        // remains good until `close`.
        positions_.insert(std::move(position));
        return 0;
    }
    int64_t seek(void* file, int64_t position) {
        // A negative position is refused and leaves the old one in force. One beyond the end is
        // accepted, and the next read then gives 0 bytes.
        if (position < 0) return -1;
        return *static_cast<int64_t*>(file) = position;
    }
    int32_t read(void* file, uint8_t* buffer, uint32_t count) {
        int64_t& position = *static_cast<int64_t*>(file);
        const auto size = static_cast<int64_t>(bytes_.size());
        // With 100 bytes, a position of 90 and a count of 20, this gives 10. At position 120 the
        // difference is -20, which is clamped to 0.
        const auto taken = static_cast<int32_t>(std::clamp<int64_t>(size - position, 0, count));
        // The smaller of position and size keeps the source pointer from going past the end of the
        // buffer when the position lies beyond it.
        std::memcpy(buffer, bytes_.data() + std::min(position, size), static_cast<size_t>(taken));
        // Notes what was delivered, not what was asked for: a read of 20 bytes at 90 in a file of
        // 100 is kept as 90 to 100.
        reads_.emplace_back(position, position + taken);
        position += taken;
        return taken;
    }
    void close(void** file) {
        // The set is keyed by owning pointers, so the raw handle is looked for by comparing it
        // with each element. A handle that is not in the set removes nothing.
        std::erase_if(positions_, [&](const std::unique_ptr<int64_t>& open) { return open.get() == *file; });
    }

    Bytes bytes_;
    std::vector<std::string> names_;
    std::set<std::unique_ptr<int64_t>> positions_;
    std::vector<std::pair<int64_t, int64_t>> reads_;
};

/// The payloads of every stream of a demuxer, stream by stream.
std::vector<std::vector<Bytes>> payloads_of(AvDemuxer& demuxer) {
    std::vector<std::vector<Bytes>> streams;
    for (const AvStream& stream : demuxer.streams()) {
        std::vector<Bytes>& payloads = streams.emplace_back();
        for (AvPacket& packet : demuxer.parser(stream)->read_to_end())
            payloads.push_back(std::move(packet.payload));
    }
    return streams;
}

class AvFilesTest : public testing::TestWithParam<FileCase> {
protected:
    const std::string path_ = fixture(GetParam().file);
};

// A suite of its own, so that it can be instantiated with a shorter list than `kFiles` while
// sharing the fixture's path.
class AvHostIoTest : public AvFilesTest {};

TEST_P(AvHostIoTest, ReadsThroughTheHostsCallbacksAlone) {
    const ScratchFolder folder;
    const std::string name = folder.file("elsewhere");  // The callbacks serve bytes that no file holds.
    MemoryFile file(read_file(path_));
    const tvx_file_io_t io = file.io();
    std::vector<std::vector<Bytes>> read;
    {
        // The inner scope ends the demuxer's life before the handles are counted; `read` is
        // declared outside it so that the payloads survive for the comparison.
        AvDemuxer demuxer(GetParam().module, name, &io);
        ASSERT_TRUE(demuxer.is_open()) << demuxer.open_result();
        read = payloads_of(demuxer);
        // Without this the loop over the names would pass on an empty list, as it would if the
        // callbacks were never used.
        EXPECT_GT(file.names().size(), 0u);
    }
    EXPECT_EQ(file.open_files(), 0u);
    for (const std::string& opened : file.names()) EXPECT_EQ(opened, name);
    // The reference: the same file opened by its path, with no callbacks given.
    AvDemuxer direct(GetParam().module, path_);
    EXPECT_TRUE(read == payloads_of(direct));
}

INSTANTIATE_TEST_SUITE_P(Files, AvHostIoTest,
                         testing::Values(FileCase{AvModule::mp4, "avc_aac.mp4"},
                                         FileCase{AvModule::mp4, "prores_pcm.mov"},
                                         FileCase{AvModule::mxf, "mpeg2_pcm.mxf"},
                                         FileCase{AvModule::asf, "wmv2_wma2.wmv"}));

// The open of an MP4 file takes most samples' places and times from the table of samples without reading
// them, but the length of a DTS frame is in its header: every frame that the scan measures is read.
TEST(AvScanReads, TheOpenOfAnMp4ReadsEveryDtsFrameThatItMeasures) {
    const std::string path = fixture("dts_mpeg4.mp4");
    MemoryFile file(read_file(path));
    const tvx_file_io_t io = file.io();
    // No parser is asked for in this test, so the reads noted in `file` come from the open alone.
    const AvDemuxer demuxer(AvModule::mp4, path, &io);
    ASSERT_TRUE(demuxer.is_open()) << demuxer.open_result();
    const Bytes listed = output_of(
        "ffprobe -v error -select_streams a -show_entries packet=size,pos -of csv=p=0 '" + path + "'");
    std::istringstream packets(std::string(listed.begin(), listed.end()));
    size_t frames = 0;
    for (std::string line; std::getline(packets, line); ++frames) {
        // Each line is the size, a comma and the position. `stoll` stops at the comma: "1006,48"
        // gives 1006 here and, from the text after the comma, 48 below.
        const int64_t size = std::stoll(line);
        const int64_t position = std::stoll(line.substr(line.find(',') + 1));
        EXPECT_TRUE(file.was_read(position, position + size))
            << "the frame at " << position << " was not read";
    }
    // An empty listing would skip the loop and pass, so a minimum of frames is required.
    EXPECT_GT(frames, 50u);
}

/// Reads every stream to its end or to a read error, whichever comes first; a damaged file may give either.
std::vector<std::vector<Bytes>> whatever_can_be_read(AvDemuxer& demuxer) {
    std::vector<std::vector<Bytes>> streams;
    for (const AvStream& stream : demuxer.streams()) {
        std::vector<Bytes>& payloads = streams.emplace_back();
        const auto parser = demuxer.parser(stream);
        // An empty optional stands for a read error and a packet marked `end_of_stream` for the
        // regular end; either one stops the loop.
        for (std::optional<AvPacket> packet = parser->next(); packet && !packet->packet.end_of_stream;
             packet = parser->next()) {
            EXPECT_GE(+packet->packet.size, 0);
            payloads.push_back(std::move(packet->payload));
            // A bound for damaged files, whose packets might otherwise go on without end.
            if (payloads.size() > 100'000) break;
        }
        // A seek into what is left, and beyond it.
        for (const int64_t frame : {int64_t{0}, int64_t{10}, int64_t{1} << 40}) {
            // The results are ignored, since a seek in a damaged file may fail. The factors turn a
            // frame number into time at 25 frames a second: frame 10 is 10,800,000 ticks of 27 MHz
            // or 4,000,000 units of 100 ns, both 0.4 s. Even 2 to the power of 40 frames fits into
            // 64 bits.
            if (demuxer.module() == AvModule::mp4) {
                mp4_seek_record seek{.parser = parser->id(), .stream_index = stream.index, .sample = frame};
                Mp4Entries::get().entries.mp4DemuxSeek(demuxer.get(), &seek);
            } else if (demuxer.module() == AvModule::mxf) {
                mxf_positions positions{.target_time = frame * 1'080'000, .mode = MXF_POSITION_BY_TIME};
                MxfEntries::get().container.mxfDemuxSetPositions(demuxer.get(), parser->id(), &positions);
            } else if (demuxer.module() == AvModule::dmf) {
                dmf_seek_record seek{
                    .parser = parser->id(), .stream_index = stream.index, .target_time = frame * 400'000};
                DmfEntries::get().entries.dmfDemuxSeek(demuxer.get(), &seek);
            } else {
                int64_t time = frame * 400'000;
                AsfEntries::get().entries.asfDemuxSeek(demuxer.get(), parser->id(), &time);
            }
            parser->next();
        }
    }
    return streams;
}

TEST_P(AvFilesTest, ACutFileGivesAFailureOrThePacketsThatAreThere) {
    AvDemuxer whole(GetParam().module, path_);
    const std::vector<std::vector<Bytes>> complete = payloads_of(whole);
    const Bytes bytes = read_file(path_);
    const ScratchFolder folder;
    for (const double kept : {0.001, 0.05, 0.3, 0.6, 0.95, 0.999}) {
        SCOPED_TRACE("kept " + std::to_string(kept));
        const std::string path = folder.file(std::string("cut.") + GetParam().file);
        write_file(path,
                   std::span(bytes).first(static_cast<size_t>(static_cast<double>(bytes.size()) * kept)));
        AvDemuxer demuxer(GetParam().module, path);
        // Refusing to open is a valid answer to a cut file, so the round ends here without a
        // failure.
        if (!demuxer.is_open()) continue;
        const std::vector<std::vector<Bytes>> found = whatever_can_be_read(demuxer);
        // Streams are matched by their place in the list, so there must be no more of them than in
        // the whole file, or `complete[stream]` would be out of range.
        ASSERT_LE(found.size(), complete.size());
        for (size_t stream = 0; stream < found.size(); ++stream) {
            // A cut stream ends early; the packets before the cut are whole. The last one may be cut.
            const size_t whole_packets = found[stream].empty() ? 0 : found[stream].size() - 1;
            ASSERT_LE(whole_packets, complete[stream].size());
            for (size_t i = 0; i < whole_packets; ++i) {
                EXPECT_TRUE(found[stream][i] == complete[stream][i])
                    << "stream " << stream << " packet " << i;
            }
        }
    }
}

TEST_P(AvFilesTest, ADamagedFileIsReadWithoutHarm) {
    const Bytes bytes = read_file(path_);
    const ScratchFolder folder;
    // A fixed seed, and a generator whose sequence the standard defines, give the same damage on
    // each run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Bytes damaged = bytes;
        // Blocks of noise, of zeros and of ones, and single bytes, anywhere: the index and headers too.
        for (int block = 0; block < 4; ++block) {
            // Between 1 and 4096 bytes, but no more than the file has, or the subtraction in the
            // next line would wrap.
            const size_t length = std::min<size_t>(random() % 4096 + 1, damaged.size());
            // The added 1 lets a block end exactly at the end of the file and avoids a division by
            // zero when the block is as long as the file.
            const size_t at = random() % (damaged.size() - length + 1);
            const int kind = static_cast<int>(random() % 3);
            for (size_t i = at; i < at + length; ++i)
                damaged[i] = kind == 0 ? static_cast<uint8_t>(random()) : kind == 1 ? 0 : 0xFF;
        }
        // The bit goes round with the counter, so flip 10 inverts bit 2. Two flips may hit the
        // same byte.
        for (int flip = 0; flip < 64; ++flip)
            damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1 << (flip % 8));
        const std::string path = folder.file(std::string("damaged.") + GetParam().file);
        write_file(path, damaged);
        AvDemuxer demuxer(GetParam().module, path);
        // What was read is dropped, because damaged content has no right answer; the test is that
        // opening, reading and seeking come to an end without a crash.
        if (demuxer.is_open()) whatever_can_be_read(demuxer);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, AvFilesTest, testing::ValuesIn(kFiles));

}  // namespace
}  // namespace trovix::test
