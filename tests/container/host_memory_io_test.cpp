// The container family reads a file through the host's callbacks as well as by name, and every block that it
// takes from the host goes back, whichever allowed order the host releases instances, file and context in.
#include <gtest/gtest.h>
#include <trovix/container.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/container/container_host.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

/// The host's memory and its file: blocks taken and given back, and the bytes that the callbacks read.
struct Host {
    std::set<void*> blocks;
    long taken = 0;
    std::vector<uint8_t> file;
    int opened = 0;
};

void* take_block(void* app, uint64_t size) {
    void* block = std::malloc(static_cast<size_t>(size ? size : 1));
    auto& host = *static_cast<Host*>(app);
    host.blocks.insert(block);
    ++host.taken;
    return block;
}

void give_block(void* app, void* block) {
    if (!block) return;
    static_cast<Host*>(app)->blocks.erase(block);
    std::free(block);
}

int32_t open_file(void* handle, const char*, void** file) {
    ++static_cast<Host*>(handle)->opened;
    *file = new int64_t(0);
    return 0;
}
int64_t seek_file(void* handle, void* file, int64_t position) {
    const auto& host = *static_cast<Host*>(handle);
    if (position < 0 || position > static_cast<int64_t>(host.file.size())) return -1;
    return *static_cast<int64_t*>(file) = position;
}
int32_t read_file(void* handle, void* file, uint8_t* buffer, uint32_t count) {
    const auto& host = *static_cast<Host*>(handle);
    int64_t& position = *static_cast<int64_t*>(file);
    const auto left = static_cast<int64_t>(host.file.size()) - position;
    const auto taken = static_cast<uint32_t>(std::max<int64_t>(0, std::min<int64_t>(left, count)));
    std::memcpy(buffer, host.file.data() + position, taken);
    position += taken;
    return static_cast<int32_t>(taken);
}
void close_file(void*, void** file) {
    delete static_cast<int64_t*>(*file);
    *file = nullptr;
}
int64_t size_of_file(void* handle, void*) {
    return static_cast<int64_t>(static_cast<Host*>(handle)->file.size());
}

trovixContext* create_context(Host& host) {
    callback_record callbacks{};
    callbacks.app = &host;
    callbacks.malloc = take_block;
    callbacks.free = give_block;
    callbacks.err_printf = record_error;
    return trovixCreate(&callbacks, nullptr);
}

/// Every coded sample of every stream of the open file, one stream after the other.
std::vector<CodedSamples> read_all_streams(trovixContext* context) {
    std::vector<CodedSamples> all;
    tvx_title_info_t title{};
    EXPECT_EQ(trovixGetTitleInfo(context, 0, &title), TVX_OK);
    for (uint32_t index = 0; index < title.stream_count; ++index) {
        tvx_stream_settings_t settings{};
        settings.stream_idx = index;
        settings.flags = TVX_STREAM_CODED;
        stream_instance* stream = trovixStreamNew(context, &settings, nullptr);
        EXPECT_NE(stream, nullptr) << last_error;
        if (!stream) continue;
        all.push_back(read_coded_samples(stream));
        trovixStreamFree(stream);
    }
    return all;
}

class HostFileIo : public ::testing::TestWithParam<const char*> {};

// Through the host's callbacks, under a name that says nothing of the kind, the same samples come as when the
// library opens the file by its name.
TEST_P(HostFileIo, GivesTheSamplesOfTheFileByName) {
    const std::string path = fixture(GetParam());
    Host host;
    std::ifstream in(path, std::ios::binary);
    host.file.assign(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(host.file.empty());

    trovixContext* by_name = create_context(host);
    ASSERT_EQ(trovixFileOpen(by_name, path.c_str(), nullptr), TVX_OK) << last_error;
    const std::vector<CodedSamples> expected = read_all_streams(by_name);
    trovixFree(by_name);

    trovixContext* context = create_context(host);
    tvx_open_settings_t settings{};
    settings.flags = TVX_OPEN_HOST_IO;
    settings.io = {open_file, nullptr, seek_file, read_file, close_file, size_of_file, &host};
    ASSERT_EQ(trovixFileOpen(context, "", &settings), TVX_OK) << last_error;
    EXPECT_GT(host.opened, 0);
    const std::vector<CodedSamples> read = read_all_streams(context);
    ASSERT_EQ(read.size(), expected.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].end, TVX_END) << "stream " << i;
        EXPECT_EQ(read[i].count, expected[i].count) << "stream " << i;
        EXPECT_TRUE(read[i].bytes == expected[i].bytes) << "stream " << i;
    }
    trovixFree(context);
    EXPECT_TRUE(host.blocks.empty());
}

// The kinds whose demuxers read through the host (the AVI/Matroska demuxer reads by name only).
INSTANTIATE_TEST_SUITE_P(Files, HostFileIo,
                         ::testing::Values("avc_aac.mp4", "mpeg2_mp2.ts", "program_streams.vob", "d10.mxf",
                                           "wmv2_wma2.wmv"),
                         [](const auto& param_info) { return fixture_test_name(param_info.param); });

// Instances coded and decoded, part read, then released in each order the API allows.
TEST(HostMemory, EveryBlockGoesBackInEveryReleaseOrder) {
    enum class Order { instances_file_context, file_then_context, context_only, reopen_then_context };
    for (const Order order : {Order::instances_file_context, Order::file_then_context, Order::context_only,
                              Order::reopen_then_context}) {
        Host host;
        trovixContext* context = create_context(host);
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(trovixFileOpen(context, fixture("avc_aac.mp4").c_str(), nullptr), TVX_OK) << last_error;
        std::vector<stream_instance*> streams;
        for (const uint32_t mode : {uint32_t{TVX_STREAM_CODED}, 0u}) {
            for (uint32_t index = 0; index < 2; ++index) {
                tvx_stream_settings_t settings{};
                settings.stream_idx = index;
                settings.flags = mode;
                stream_instance* stream = trovixStreamNew(context, &settings, nullptr);
                ASSERT_NE(stream, nullptr) << last_error;
                std::vector<uint8_t> buffer(1 << 16);
                tvx_sample_settings_t sample{};
                sample.num_samples = 1000;
                sample.destination = buffer.data();
                tvx_sample_info_t info{};
                ASSERT_EQ(trovixStreamGetNext(stream, &sample, &info), TVX_OK) << last_error;
                streams.push_back(stream);
            }
        }
        ASSERT_EQ(trovixFileSleep(context), TVX_OK);
        ASSERT_EQ(trovixFileWake(context), TVX_OK) << last_error;
        EXPECT_GT(host.taken, 0);
        switch (order) {
            case Order::instances_file_context:
                std::reverse(streams.begin(), streams.end());
                for (stream_instance* stream : streams) trovixStreamFree(stream);
                trovixFileClose(context);
                break;
            case Order::file_then_context: trovixFileClose(context); break;
            case Order::context_only: break;
            case Order::reopen_then_context:  // the second open closes the first file with its instances
                ASSERT_EQ(trovixFileOpen(context, fixture("mpeg2_mp2.ts").c_str(), nullptr), TVX_OK);
                break;
        }
        trovixFree(context);
        EXPECT_TRUE(host.blocks.empty()) << host.blocks.size() << " blocks kept, order " << int(order);
    }
}

}  // namespace
}  // namespace trovix::test
