#include <gtest/gtest.h>
#include <trovix/stream_types.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "components/mp4_demuxer.h"
#include "fake_mp4_demux.h"
#include "platform/stream/bufstream_handle.h"
#include "tests/components/module_test_support.h"
#include "tests/support/media.h"

namespace trovix {
namespace {

using test::ErrorLog;
using test::Texts;

const std::string kModule = test::module_folder("mp4") + "qv_mp4_demux.so";

class SharedMp4Demuxer : public testing::Test {
protected:
    SharedMp4Demuxer() {
        // EXPECT and not ASSERT, since googletest's fatal assertions cannot be used in a
        // constructor.
        EXPECT_EQ(
            paths_.set(log_.host(), Family::importer, CONTAINER_MP4, 0, Path(test::module_folder("mp4"))),
            kOk);
    }
    // Runs after the locals of the test body are destroyed, so a demuxer that outlives its last
    // Use shows up here in each test.
    ~SharedMp4Demuxer() override { EXPECT_FALSE(test::is_loaded(kModule)); }

    /// A file of that name and size in the test's folder.
    std::string file(const std::string& name, size_t size = 10) const {
        const std::string path = files_.file(name);
        test::write_file(path, test::Bytes(size, 0x47));
        return path;
    }

    static Mp4DemuxerSettings settings_for(Path path, bool edit_lists = true) {
        Mp4DemuxerSettings settings;
        settings.path = std::move(path);
        settings.edit_lists = edit_lists;
        settings.module.buffer_count = MP4_MINIMUM_BUFFER_COUNT;
        return settings;
    }

    Mp4DemuxerStorage::Use acquire(const Mp4DemuxerSettings& settings, uint32_t& result) {
        return acquire(settings, log_, result);
    }
    // The host is a parameter of its own because it takes part in the decision to share.
    Mp4DemuxerStorage::Use acquire(const Mp4DemuxerSettings& settings, const ErrorLog& host,
                                   uint32_t& result) {
        return Mp4DemuxerStorage::Instance().Acquire(settings, paths_, host.host(), result);
    }
    Mp4DemuxerStorage::Use acquire(const Mp4DemuxerSettings& settings) {
        // Starts at 99 so that the check for 0 proves that the result was written.
        uint32_t result = 99;
        auto use = acquire(settings, result);
        EXPECT_EQ(result, 0u);
        return use;
    }

    static fake_mp4_demuxer& module_state(const Mp4Demuxer& demuxer) {
        return *static_cast<fake_mp4_demuxer*>(demuxer.handle());
    }

    ErrorLog log_;
    ComponentPathTable paths_;
    test::ScratchFolder files_;
};

/// One reader of a shared demuxer, as an importer instance on a thread of its own has it.
struct StreamUse {
    Mp4Demuxer& demuxer;
    uint32_t parser = 0;
    // The module keeps the raw pointer to this stream from AddStream on, so the reader has to stay
    // alive until end() has run.
    BufstreamPtr output = null_stream_create();
    mp4_stream_settings stream{};

    explicit StreamUse(Mp4Demuxer& shared, uint32_t index) : demuxer(shared) {
        const mp4_parser_settings parser_settings{};
        // The parser comes first, since AddStream files the stream under its number.
        parser = demuxer.NewParser(&parser_settings);
        stream.stream_index = index;
        stream.output = output.get();
        EXPECT_NE(parser, 0u);
        EXPECT_EQ(demuxer.AddStream(parser, &stream), 0);
    }

    /// The packet number that the module numbered it with; -1 for a failure.
    int64_t next_packet() const {
        demux_packet packet{};
        // Asks through the output, as a consumer would, and so passes through whatever the demuxer
        // has laid over the module's operation.
        const uint32_t answer = output->auxinfo(output.get(), 0, DEMUX_NEXT_PACKET, &packet,
                                                static_cast<uint32_t>(sizeof packet));
        return answer == 0 ? packet.packet_position : -1;
    }

    int32_t seek(int64_t sample) {
        mp4_seek_record seek{};
        seek.parser = parser;
        seek.sample = sample;
        return demuxer.Seek(&seek);
    }

    void end() {
        // The order matters: FreeParser would release the slot, and RemoveStream would then find
        // no stream and answer 1.
        EXPECT_EQ(demuxer.RemoveStream(parser, &stream), 0);
        demuxer.FreeParser(parser);
    }
};

// Instances that open one file alike on several threads share one demuxer, whose module sees their calls
// and their streams' deliveries one at a time.
TEST_F(SharedMp4Demuxer, SharedAcrossThreadsWithCallsKeptApart) {
    const Mp4DemuxerSettings settings = settings_for(Path(file("movie.mp4")));
    constexpr int kInstances = 4;
    constexpr int kPackets = 400;
    constexpr int kSeekEvery = 100;
    // Has its full size before the threads start, so each thread writes an element of its own and
    // nothing is moved meanwhile.
    std::vector<Mp4DemuxerStorage::Use> uses(kInstances);
    {
        // The threads are joined at the end of this block, so the checks after it see finished
        // work.
        std::vector<std::jthread> instances;
        for (int i = 0; i < kInstances; ++i) {
            instances.emplace_back([&, i] {
                uses[i] = acquire(settings);
                if (!uses[i]) return;
                mp4_file_info info{};
                EXPECT_EQ(uses[i]->GetFileInfo(&info), 0);
                EXPECT_NE(info.file_size, 0u);
                StreamUse reader(*uses[i], i);
                for (int packet = 0; packet < kPackets; ++packet) {
                    if (packet % kSeekEvery == 0) {
                        // Seeks at 0, 100, 200 and 300 go to the number that is due anyway, so the
                        // packets run from 0 to 399 without a gap. A failed ASSERT leaves only
                        // this thread's lambda.
                        ASSERT_EQ(reader.seek(packet), DEMUX_SEEK_OK);
                    }
                    ASSERT_EQ(reader.next_packet(), packet);
                }
                reader.end();
            });
        }
    }
    ASSERT_TRUE(uses[0]);
    for (const auto& use : uses) EXPECT_EQ(use.get(), uses[0].get());
    const fake_mp4_demuxer& state = module_state(*uses[0]);
    EXPECT_EQ(state.file_info_calls, 1u);  // Kept once the module has told the size.
    // The 4 stands for creating the parser, adding the stream, removing it and freeing the parser.
    // Each of the 4 seeks counts twice, for the entry and its note, which makes 4 + 400 + 8 = 412
    // per instance and 3 + 4 * 412 = 1651 in all. Overlapping calls could lose increments of the
    // plain counter and miss that sum.
    constexpr int kCallsPerInstance = 4 + kPackets + 2 * (kPackets / kSeekEvery);
    EXPECT_EQ(state.calls, 3u + kInstances * kCallsPerInstance);  // The setter, the open, one file info.
    EXPECT_EQ(log_.texts(), Texts{});
}

// A module that delivers into a stream while it works on a call comes back into the demuxer's lock on the
// same thread.
TEST_F(SharedMp4Demuxer, DeliveryInsideACallDoesNotDeadlock) {
    auto demuxer = acquire(settings_for(Path(file("movie.mp4"))));
    ASSERT_TRUE(demuxer);
    StreamUse reader(*demuxer, 0);
    // Runs on another thread so that the wait can have a limit.
    auto seeking = std::async(std::launch::async, [&] { return reader.seek(7); });
    if (seeking.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the seek never came back";
        // The destructor of a future from std::async waits for its task, so returning from the
        // test would hang as well. Only ending the process gets past a stuck seek.
        std::_Exit(1);
    }
    EXPECT_EQ(seeking.get(), DEMUX_SEEK_OK);
    EXPECT_EQ(module_state(*demuxer).streams[0].notified, 1u);
    EXPECT_EQ(reader.next_packet(), 7);

    // Removing the stream gives the module its own operation back, and the module gives the output back.
    const BufstreamPtr untouched = null_stream_create();
    reader.end();
    // A fresh null stream serves as the measure of how the output looked before the module took
    // it.
    EXPECT_EQ(reader.output->auxinfo, untouched->auxinfo);
    EXPECT_EQ(reader.output->user, nullptr);
}

TEST_F(SharedMp4Demuxer, DifferentFilesOrSettingsNeverShare) {
    const std::string name = file("movie.mp4");
    // Stays held through the whole test, so a demuxer made later cannot get the same address and
    // pass for this one.
    auto first = acquire(settings_for(Path(name)));
    ASSERT_TRUE(first);
    // The encoding of the path makes no difference: the same name in UTF-16 leads to the same
    // demuxer.
    EXPECT_EQ(acquire(settings_for(Path(*utf8_to_utf16(name)))).get(), first.get());

    auto without_edit_lists = acquire(settings_for(Path(name), false));
    EXPECT_NE(without_edit_lists.get(), first.get());
    EXPECT_EQ(module_state(*first).edit_lists, 1u);
    EXPECT_EQ(module_state(*without_edit_lists).edit_lists, 0u);

    Mp4DemuxerSettings more_buffers = settings_for(Path(name));
    more_buffers.module.buffer_count = 8;
    EXPECT_NE(acquire(more_buffers).get(), first.get());

    // Another log has another address and thus another application handle; path and settings are
    // the same as for the first.
    ErrorLog other_host;
    uint32_t result = 99;
    EXPECT_NE(acquire(settings_for(Path(name)), other_host, result).get(), first.get());

    // Another file under the same name, written while the first is open.
    file("movie.mp4", 20);
    // Name and settings are unchanged and only the file differs, 20 bytes instead of 10, so the
    // name cannot be the whole key.
    EXPECT_NE(acquire(settings_for(Path(name))).get(), first.get());

    // Through the host's callbacks nothing tells one file from another.
    for (const auto use_callbacks :
         {&mp4dmux_settings::use_file_callbacks, &mp4dmux_settings::use_split_callbacks}) {
        Mp4DemuxerSettings through_callbacks = settings_for(Path());
        // Each round sets one of the two flags, so either kind of callback alone has to prevent
        // sharing.
        through_callbacks.module.*use_callbacks = 1;
        auto one = acquire(through_callbacks);
        auto two = acquire(through_callbacks);
        ASSERT_TRUE(one && two);
        EXPECT_NE(one.get(), two.get());
    }
}

// The name can make the open fail, the buffer count the creation or the edit list setter. result
// is what Acquire reports, and reports holds the exact texts that the host receives.
struct FailureCase {
    const char* name;
    uint32_t buffer_count;
    uint32_t result;
    Texts reports;
};

TEST_F(SharedMp4Demuxer, FailedConstructionLeavesNothingBehind) {
    const FailureCase cases[] = {
        {"refused.mp4", MP4_MINIMUM_BUFFER_COUNT, MP4_OPEN_REFUSED, {}},
        {"movie.mp4", FAKE_MP4_REFUSED_NEW, 1, {"Unable to create mp4_demux"}},
        {"movie.mp4", FAKE_MP4_REFUSED_EDIT_LISTS, 1, {"Failed to configure edit list support"}},
    };
    for (const auto& [name, buffer_count, expected, reports] : cases) {
        SCOPED_TRACE(testing::Message() << name << ", " << buffer_count);
        Mp4DemuxerSettings settings = settings_for(Path(file(name)));
        settings.module.buffer_count = buffer_count;
        // The second attempt must fail in the same way, which it would not if the first had left
        // an entry in the storage.
        for (int attempt = 0; attempt < 2; ++attempt) {
            uint32_t result = 99;
            EXPECT_FALSE(acquire(settings, result));
            EXPECT_EQ(result, expected);
            // Taking the texts empties the log, so the second attempt is compared with its own
            // reports only.
            EXPECT_EQ(log_.take(), reports);
            EXPECT_FALSE(test::is_loaded(kModule));
        }
    }
}

TEST_F(SharedMp4Demuxer, FileInformationIsAskedForUntilItHasASize) {
    auto demuxer = acquire(settings_for(Path(file("empty.mp4"))));
    ASSERT_TRUE(demuxer);
    mp4_file_info info{};
    EXPECT_EQ(demuxer->GetFileInfo(&info), 0);
    EXPECT_EQ(demuxer->GetFileInfo(&info), 0);
    EXPECT_EQ(info.file_size, 0u);
    EXPECT_EQ(module_state(*demuxer).file_info_calls, 2u);
}

}  // namespace
}  // namespace trovix
