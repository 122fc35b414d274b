// A transport stream that another thread writes while the importer reads it, with its video index growing
// in an index file or through an index stream, read to its last frame through the exported functions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "importer/index_files/index_file_format.h"
#include "tests/support/media.h"
#include "tests/video_access/importer_host.h"

namespace trovix::test {
namespace {

using namespace std::chrono_literals;

/// Every sample from the first on, in requests of a frame's length.
Bytes read_samples(mpegInInfo& info, int64_t total) {
    Bytes samples;
    Bytes run(size_t{1152} * info.bytes_per_sample_frame);
    if (mpegInSeekSample64(&info, nullptr, 0, 0) < 0) return samples;
    for (int64_t read = 0; read < total;) {
        const int32_t got = mpegInGetNextSample(&info, run.data(), 1152);
        if (got <= 0) break;
        samples.insert(samples.end(), run.begin(), run.begin() + got * int32_t(info.bytes_per_sample_frame));
        read += got;
    }
    return samples;
}

/// What index mode finds in the finished file, and the index it saves.
struct Record {
    int64_t position = 0;  ///< Of the packet in which its picture or frame starts.
    Bytes bytes;
};

struct Finished {
    std::vector<Picture> pictures;
    Bytes samples;
    Bytes header;
    std::vector<Record> entries;
};

/// The header and records of an index file.
template <class Header, class Entry>
void read_index(const std::string& index, Finished& finished) {
    const Bytes file = read_file(index);
    finished.header.assign(file.begin(), file.begin() + sizeof(Header));
    for (size_t at = sizeof(Header); at + sizeof(Entry) <= file.size(); at += sizeof(Entry)) {
        Entry entry;
        std::memcpy(&entry, file.data() + at, sizeof entry);
        finished.entries.push_back(
            {entry.packet_position, Bytes(file.begin() + at, file.begin() + at + sizeof entry)});
    }
}

Finished index_finished_file(const std::string& media, const std::string& index) {
    ImporterHost host(FOURCC_I420, false);
    EXPECT_TRUE(host.open(media));
    Finished finished;
    finished.pictures = host.read_all();
    EXPECT_EQ(mpegInSaveIdx(&host.info(), nullptr, index.c_str()), 0);
    read_index<video_index_header, video_index_entry>(index, finished);
    return finished;
}

/// No picture flag: the host opens the audio alone.
void open_audio_alone(ImporterHost& host) {
    host.info().output_flags = MPEGIN_OUTPUT_AUDIO;
    host.info().output_fourcc = 0;
}

/// The audio alone, every sample in order, and its index.
Finished index_finished_audio(const std::string& media, const std::string& index) {
    ImporterHost host(FOURCC_I420, false);
    open_audio_alone(host);
    EXPECT_TRUE(host.open(media));
    EXPECT_EQ(host.info().video_present, 0u);
    Finished finished;
    finished.samples = read_samples(host.info(), host.info().total_samples);
    EXPECT_EQ(mpegInSaveIdx(&host.info(), index.c_str(), nullptr), 0);
    read_index<audio_index_header, audio_index_entry>(index, finished);
    return finished;
}

/// A recorder: appends the media in pieces and, behind it, the records of the pictures that lie well inside
/// what it has written. Records go to `emit`, the header first.
class Recorder {
public:
    Recorder(const Bytes& media, const std::string& path, const Finished& finished,
             std::function<void(std::span<const uint8_t>)> emit)
        : thread_([=, this, &media, &finished] { run(media, path, finished, emit); }) {}
    ~Recorder() { thread_.join(); }
    bool done() const { return done_; }
    /// The reader has met the end of what is known; the recorder, which waits for this three quarters through
    /// the file, goes on.
    void reader_waited() { reader_waited_ = true; }

private:
    void run(const Bytes& media, const std::string& path, const Finished& finished,
             const std::function<void(std::span<const uint8_t>)>& emit) {
        constexpr size_t kPiece = 48 * 1024;
        constexpr int64_t kMargin = 160 * 1024;
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        size_t emitted = 0;
        bool header_emitted = false;
        int64_t furthest = 0;
        bool paused = false;
        for (size_t written = 0; written < media.size();) {
            if (!paused && written >= media.size() / 4 * 3) {
                paused = true;
                const auto deadline = std::chrono::steady_clock::now() + 20s;
                while (!reader_waited_ && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(1ms);
            }
            const size_t piece = std::min(kPiece, media.size() - written);
            file.write(reinterpret_cast<const char*>(media.data() + written),
                       static_cast<std::streamsize>(piece));
            file.flush();
            written += piece;
            if (!header_emitted) emit(finished.header);
            header_emitted = true;
            const bool whole = written == media.size();
            for (; emitted < finished.entries.size(); ++emitted) {
                const Record& record = finished.entries[emitted];
                furthest = std::max(furthest, record.position);
                if (!whole && furthest + kMargin > static_cast<int64_t>(written)) break;
                emit(record.bytes);
            }
            std::this_thread::sleep_for(8ms);
        }
        done_ = true;
    }

    std::atomic<bool> done_ = false;
    std::atomic<bool> reader_waited_ = false;
    std::thread thread_;
};

/// An emit of the recorder that appends each record to an index file.
std::function<void(std::span<const uint8_t>)> append_to(const std::string& index) {
    auto file = std::make_shared<std::ofstream>(index, std::ios::binary | std::ios::trunc);
    return [file](std::span<const uint8_t> record) {
        file->write(reinterpret_cast<const char*>(record.data()),
                    static_cast<std::streamsize>(record.size()));
        file->flush();
    };
}

/// What each growing test starts from: the finished file, and an empty file in a scratch folder that the
/// recorder fills with it, named to the host.
struct GrowingFile {
    ScratchFolder folder;
    std::string source;
    Bytes bytes = read_file(source);
    std::string media = folder.file("growing.ts");
    ImporterHost host{FOURCC_I420, true};

    explicit GrowingFile(const std::string& name = "va_open_gop.ts") : source(fixture(name)) {
        std::ofstream(media, std::ios::binary).flush();
        host.info().file_name = media.c_str();
    }
    ~GrowingFile() { host.info().file_name = nullptr; }
    /// The finished file, indexed beside it by `index_finished` into "finished.`extension`".
    Finished finished(Finished (*index_finished)(const std::string&, const std::string&),
                      const std::string& extension) const {
        return index_finished(folder.copy_in(source, "finished.ts"), folder.file("finished." + extension));
    }
    GrowingFile(const GrowingFile&) = delete;
    GrowingFile& operator=(const GrowingFile&) = delete;
};

void expect_same_pictures(const std::vector<Picture>& pictures, const std::vector<Picture>& finished,
                          ImporterHost& host) {
    ASSERT_EQ(pictures.size(), finished.size()) << ::testing::PrintToString(host.take_errors());
    for (size_t n = 0; n < pictures.size(); ++n) EXPECT_TRUE(pictures[n] == finished[n]) << "frame " << n;
}

/// Reads every frame as the index grows: a frame that is not known yet is sought again once more of the
/// index has come. Answers the pictures in order; `waits` counts the frames that were not known yet.
std::vector<Picture> read_while_growing(mpegInInfo& info, Recorder& recorder, size_t expected,
                                        const std::function<void()>& deliver, int& waits) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (int32_t init = mpegInInitTS(&info); init != 0; init = mpegInInitTS(&info)) {
        const bool waiting = init == MPEGIN_TS_VIDEO_NOT_READY || init == MPEGIN_TS_NO_CONTAINER;
        EXPECT_TRUE(waiting) << "mpegInInitTS answered " << init;
        if (!waiting || std::chrono::steady_clock::now() > deadline) return {};
        std::this_thread::sleep_for(2ms);
        deliver();
    }
    std::vector<Picture> pictures;
    while (pictures.size() < expected && std::chrono::steady_clock::now() < deadline) {
        const auto next = static_cast<uint32_t>(pictures.size());
        deliver();
        const uint32_t result = pictures.empty() ? static_cast<uint32_t>(mpegInSeekFrameTS(&info, 0))
                                                 : mpegInGetNextFrameTS(&info);
        if (result == 0) {
            pictures.push_back(copy_i420(info));
            continue;
        }
        // Not there yet: wait for more of the index, then seek the frame.
        ++waits;
        recorder.reader_waited();
        while (info.frame_count <= next && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
            deliver();
            mpegInSeekFrameTS(&info, 0xFFFFFFFF);
            if (recorder.done()) {
                deliver();
                mpegInSeekFrameTS(&info, 0xFFFFFFFF);
                break;
            }
        }
        if (info.frame_count <= next) break;
        if (mpegInSeekFrameTS(&info, next) == 0) pictures.push_back(copy_i420(info));
    }
    return pictures;
}

class GrowingTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(GrowingTest, AFileGrowingWithItsIndexFileIsReadToItsLastFrame) {
    GrowingFile growing;
    ImporterHost& host = growing.host;
    const Finished finished = growing.finished(index_finished_file, "vdx");
    ASSERT_GT(finished.entries.size(), 50u);
    const std::string index = growing.folder.file("growing.vdx");
    ASSERT_EQ(mpegInOpenTSFile(&host.info(), nullptr, index.c_str(), GetParam()), 0)
        << ::testing::PrintToString(host.take_errors());
    std::vector<Picture> pictures;
    int waits = 0;
    {
        Recorder recorder(growing.bytes, growing.media, finished, append_to(index));
        pictures = read_while_growing(
            host.info(), recorder, finished.pictures.size(), [] {}, waits);
    }
    EXPECT_GT(waits, 0) << "the file was read while it grew";
    EXPECT_EQ(host.info().frame_count, finished.pictures.size());
    expect_same_pictures(pictures, finished.pictures, host);
}

INSTANTIATE_TEST_SUITE_P(Slots, GrowingTest, ::testing::Values(0u, 1u));

/// A host's index stream: bytes that the recorder hands over, taken out by the importer.
struct IndexStream {
    bufstream stream{};
    std::deque<uint8_t> bytes;
    std::vector<uint8_t> requested;

    IndexStream() {
        stream.owner = this;
        stream.request = [](bufstream* self, uint32_t count) -> uint8_t* {
            auto& me = *static_cast<IndexStream*>(self->owner);
            if (me.bytes.size() < count) return nullptr;
            me.requested.assign(me.bytes.begin(), me.bytes.begin() + count);
            return me.requested.data();
        };
        stream.copy = [](bufstream* self, uint8_t* buffer, uint32_t count) -> uint32_t {
            auto& me = *static_cast<IndexStream*>(self->owner);
            const auto taken = static_cast<uint32_t>(std::min<size_t>(count, me.bytes.size()));
            std::copy_n(me.bytes.begin(), taken, buffer);
            me.bytes.erase(me.bytes.begin(), me.bytes.begin() + taken);
            return taken;
        };
        stream.auxinfo = [](bufstream*, uint32_t, uint32_t, void*, uint32_t) { return 0u; };
    }
    uint32_t notify(uint32_t code) { return stream.auxinfo(&stream, 0, code, nullptr, 0); }
};

// A notified header that is not a video index header fails the next initialisation once, with the reason;
// the one after it waits for a header again.
TEST(Growing, ANotifiedHeaderOfAnotherKindFailsOnce) {
    GrowingFile growing;
    ImporterHost& host = growing.host;
    IndexStream video;
    ASSERT_EQ(mpegInOpenTSStream(&host.info(), nullptr, &video.stream), 0);
    video.bytes.assign(sizeof(video_index_header), 0);
    video.bytes[0] = 'X';
    video.notify(MPEGIN_INDEX_VIDEO_HEADER);
    EXPECT_EQ(mpegInInitTS(&host.info()), 1);
    EXPECT_EQ(host.take_errors(), std::vector<std::string>{"Invalid video index header information"});
    EXPECT_EQ(mpegInInitTS(&host.info()), MPEGIN_TS_VIDEO_NOT_READY);
    EXPECT_EQ(host.take_errors(), std::vector<std::string>{});
}

TEST(Growing, AFileGrowingWithItsIndexStreamIsReadToItsLastFrame) {
    GrowingFile growing;
    ImporterHost& host = growing.host;
    const Finished finished = growing.finished(index_finished_file, "vdx");
    IndexStream video;
    ASSERT_EQ(mpegInOpenTSStream(&host.info(), nullptr, &video.stream), 0);
    EXPECT_EQ(mpegInInitTS(&host.info()), MPEGIN_TS_VIDEO_NOT_READY) << "no header has come";
    // The recorder's thread hands the records over; the host passes them on between its calls.
    std::mutex lock;
    std::deque<Bytes> handed;
    std::vector<Picture> pictures;
    int waits = 0;
    {
        Recorder recorder(growing.bytes, growing.media, finished, [&](std::span<const uint8_t> record) {
            const std::lock_guard guard(lock);
            handed.emplace_back(record.begin(), record.end());
        });
        pictures = read_while_growing(
            host.info(), recorder, finished.pictures.size(),
            [&] {
                const std::lock_guard guard(lock);
                for (; !handed.empty(); handed.pop_front()) {
                    const Bytes& record = handed.front();
                    video.bytes.insert(video.bytes.end(), record.begin(), record.end());
                    video.notify(record.size() == sizeof(video_index_header) ? MPEGIN_INDEX_VIDEO_HEADER
                                                                             : MPEGIN_INDEX_VIDEO_RECORDS);
                }
            },
            waits);
    }
    EXPECT_GT(waits, 0) << "the file was read while it grew";
    expect_same_pictures(pictures, finished.pictures, host);
    // After the close a late notification reaches nothing of the instance.
    mpegInClose(&host.info());
    video.bytes.assign(64, 0);
    EXPECT_EQ(video.notify(MPEGIN_INDEX_VIDEO_RECORDS), 0u);
    EXPECT_EQ(video.bytes.size(), 64u);
}

/// Coded audio, and uncompressed audio whose packet list grows with each refresh of the index.
class GrowingAudioTest : public ::testing::TestWithParam<const char*> {};

TEST_P(GrowingAudioTest, AFileGrowingWithItsAudioIndexFileIsReadToItsLastSample) {
    GrowingFile growing(GetParam());
    ImporterHost& host = growing.host;
    const Finished finished = growing.finished(index_finished_audio, "adx");
    ASSERT_GT(finished.samples.size(), 0u);
    const std::string index = growing.folder.file("growing.adx");
    open_audio_alone(host);
    ASSERT_EQ(mpegInOpenTSFile(&host.info(), index.c_str(), nullptr, 1), 0);
    Bytes samples;
    int waits = 0;
    {
        Recorder recorder(growing.bytes, growing.media, finished, append_to(index));
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        int32_t init = mpegInInitTS(&host.info());
        for (; init != 0 && std::chrono::steady_clock::now() < deadline; init = mpegInInitTS(&host.info())) {
            ASSERT_TRUE(init == MPEGIN_TS_AUDIO_NOT_READY || init == MPEGIN_TS_NO_CONTAINER) << init;
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_EQ(init, 0);
        const uint32_t frame_bytes = host.info().bytes_per_sample_frame;
        Bytes run(size_t{1152} * frame_bytes);
        while (samples.size() < finished.samples.size() && std::chrono::steady_clock::now() < deadline) {
            uint32_t got = 0;
            const int32_t answer = mpegInGetNextSampleTS(&host.info(), run.data(), 1152, &got);
            if (answer == 0) {
                samples.insert(samples.end(), run.begin(), run.begin() + got * frame_bytes);
                continue;
            }
            ASSERT_EQ(answer, 2) << ::testing::PrintToString(host.take_errors());
            // Every known sample has been read: wait for more of the index.
            ++waits;
            recorder.reader_waited();
            const bool last = recorder.done();
            std::this_thread::sleep_for(2ms);
            mpegInSeekSample64TS(&host.info(), nullptr, -1, 0, &got);
            if (last && samples.size() / frame_bytes >= uint64_t(host.info().total_samples)) break;
        }
    }
    EXPECT_GT(waits, 0) << "the file was read while it grew";
    EXPECT_EQ(samples.size(), finished.samples.size());
    EXPECT_TRUE(samples == finished.samples);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GrowingAudioTest, ::testing::Values("va_open_gop.ts", "s302m16_stereo.ts"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             return std::string(param.param).substr(0, std::string(param.param).find('.'));
                         });

TEST(Growing, AudioRecordsBeforeTheHeaderAreCountedWithoutItsFrameLength) {
    ScratchFolder folder;
    const std::string media = folder.copy_in(fixture("va_open_gop.ts"));
    IndexStream audio;
    ImporterHost host(FOURCC_I420, true);
    host.info().file_name = media.c_str();
    ASSERT_EQ(mpegInOpenTSStream(&host.info(), &audio.stream, nullptr), 0);
    // Two and a half records: two are taken, the rest waits.
    audio.bytes.assign(50, 0);
    EXPECT_EQ(audio.notify(MPEGIN_INDEX_AUDIO_RECORDS), 0u);
    EXPECT_EQ(audio.bytes.size(), 10u);
    EXPECT_EQ(mpegInInitTS(&host.info()), MPEGIN_TS_AUDIO_NOT_READY);
    host.info().file_name = nullptr;
}

TEST(Growing, OpensNeedAnIndex) {
    ImporterHost host(FOURCC_I420, true);
    host.info().file_name = "clip.ts";
    EXPECT_EQ(mpegInOpenTSFile(&host.info(), nullptr, "", 1), 1);
    EXPECT_TRUE(host.has_error("Invalid parameters"));
    EXPECT_EQ(mpegInOpenTSStream(&host.info(), nullptr, nullptr), 1);
    EXPECT_EQ(mpegInGetNextFrameTS(&host.info()), 1u);
    host.info().file_name = nullptr;
}

}  // namespace
}  // namespace trovix::test
