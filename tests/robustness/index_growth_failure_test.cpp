// The records of the index blocks are in the host's memory: when it has no memory for the record of a
// further block, an index-mode open is told so with the text of an index that cannot grow and leaves that
// stream out, as for any failure of its index; nothing escapes the exported function as an exception, every
// block of the host's comes back, and the instance opens the whole file afterwards.
#include <gtest/gtest.h>
#include <trovix/mpegin.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "instance/index/index_entries.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

/// A host that counts its blocks and arms the failure when the library takes the entries of the second
/// block of one index: the list of records with room for that block's is what the host is asked for next.
struct BlockHost {
    uint64_t block_bytes = 0;  ///< Of the index whose growth fails; 0 none.
    int blocks_seen = 0;
    bool fail_next = false;
    long allocations = 0;
    long releases = 0;
    std::vector<std::string> errors;
};

void* host_malloc(void* app, uint64_t size) {
    auto& host = *static_cast<BlockHost*>(app);
    if (host.fail_next) {
        host.fail_next = false;
        return nullptr;
    }
    if (host.block_bytes != 0 && size == host.block_bytes && ++host.blocks_seen == 2) host.fail_next = true;
    ++host.allocations;
    return std::malloc(static_cast<size_t>(size));
}

void host_free(void* app, void* block) {
    if (!block) return;
    ++static_cast<BlockHost*>(app)->releases;
    std::free(block);
}

int host_error(void* app, const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    static_cast<BlockHost*>(app)->errors.emplace_back(text);
    return 0;
}

int quiet(void*, const char*, ...) { return 0; }
int quiet_progress(void*, uint32_t, const char*, ...) { return 0; }

struct GrowthCase {
    const char* name;
    bool video;            ///< The video index, else the audio index.
    uint64_t block_bytes;  ///< The entries of one block of the index.
    const char* text;
};

class IndexGrowth : public testing::TestWithParam<GrowthCase> {};

TEST_P(IndexGrowth, WithoutMemoryForABlockRecordLeavesThatStreamOutWithItsText) {
    const std::string path = fixture("robust_two_index_blocks.mpg");
    BlockHost host;
    callback_record callbacks{};
    callbacks.app = &host;
    callbacks.malloc = host_malloc;
    callbacks.free = host_free;
    callbacks.err_printf = host_error;
    callbacks.wrn_printf = quiet;
    callbacks.inf_printf = quiet;
    callbacks.prg_printf = quiet_progress;
    mpegInInfo* info = mpegInCreate(&callbacks, nullptr);
    ASSERT_NE(info, nullptr);
    mpegInSetComponentPath(info, 0, 0, TROVIX_BIN_DIR "/");
    info->scan_mode = 0;
    host.block_bytes = GetParam().block_bytes;
    uint32_t result = 0;
    EXPECT_NO_THROW(result = mpegInOpen(info, path.c_str()));
    // The stream whose index cannot grow is left out, the other is opened.
    EXPECT_EQ(result, 0u) << testing::PrintToString(host.errors);
    EXPECT_EQ(info->video_present, GetParam().video ? 0u : 1u);
    EXPECT_EQ(info->audio_present, GetParam().video ? 1u : 0u);
    EXPECT_EQ(host.blocks_seen, 2) << "the file needs a second block of the index";
    EXPECT_FALSE(host.fail_next) << "the failure was not met";
    host.fail_next = false;
    EXPECT_NE(std::find(host.errors.begin(), host.errors.end(), GetParam().text), host.errors.end())
        << testing::PrintToString(host.errors);
    mpegInClose(info);

    // The same instance opens the file once the heap has memory again.
    host.block_bytes = 0;
    host.errors.clear();
    EXPECT_EQ(mpegInOpen(info, path.c_str()), 0u) << testing::PrintToString(host.errors);
    EXPECT_EQ(info->frame_count, 15500u);
    EXPECT_EQ(mpegInSeekFrame(info, 9500), 0u) << testing::PrintToString(host.errors);
    mpegInClose(info);
    mpegInFree(info);
    EXPECT_EQ(host.allocations, host.releases);
}

INSTANTIATE_TEST_SUITE_P(
    Indexes, IndexGrowth,
    testing::Values(GrowthCase{"Video", true, 9000 * sizeof(video_index_entry),
                               "Unable to allocate additional memory for the video indicies"},
                    GrowthCase{"Audio", false, 12500 * sizeof(audio_index_entry),
                               "Unable to allocate additional memory for the audio indicies"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace trovix::test
