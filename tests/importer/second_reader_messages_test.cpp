// What the AVI/Matroska demuxer tells reaches a reader that is still there: a second reader shares its
// parent's demuxer and may outlive it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <trovix/module/dmf_demux.h>
#include <trovix/mpegin.h>

#include <string>
#include <vector>

#include "tests/importer/counting_host.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

using OpenEntry = int32_t (*)(void*, uint32_t, const char*);

/// The module's own open, as the library loaded it.
OpenEntry dmf_open_entry() {
    const std::string path = std::string(TROVIX_BIN_DIR) + "/qv_dmf_demux.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!module) return nullptr;
    auto* entry = reinterpret_cast<OpenEntry>(dlsym(module, "dmfDemuxOpen"));
    dlclose(module);  // The library's own load keeps it.
    return entry;
}

// A second reader prints through the callbacks that it took from its parent; the parent's instance is freed
// before it (under ASan, any use of the parent's record shows).
TEST(SecondReaderMessages, TheDemuxerTellsTheReaderThatOutlivesItsParent) {
    CountingHost host;
    mpegInInfo& opened = host.instance();
    const std::string path = fixture("avc_aac.mkv");
    opened.use_all_frames = 1;
    ASSERT_EQ(mpegInOpen(&opened, path.c_str()), 0) << host.take_messages();
    CountingHost record;
    mpegInInfo& second = record.instance();
    ASSERT_EQ(mpegInOpenSecondary(&second, &opened), 0) << host.take_messages();
    void* demuxer = mpegInGetDemuxerInstance(&second);
    ASSERT_NE(demuxer, nullptr);
    host.free_instance();
    host.errors.clear();

    // A failing open of the shared demuxer makes the module print.
    const OpenEntry open = dmf_open_entry();
    ASSERT_NE(open, nullptr);
    EXPECT_NE(open(demuxer, 0, "/nonexistent/folder/clip.mkv"), 0);
    EXPECT_EQ(joined(host.errors), "Unable to open file");
    EXPECT_TRUE(record.errors.empty()) << joined(record.errors);
    mpegInCloseSecondary(&second);
}

// What the module tells while a file opens goes to the instance that opens it, with no reader yet.
TEST(SecondReaderMessages, TheOpeningInstanceHearsTheRefusal) {
    const ScratchFolder folder;
    const std::string path = folder.file("clip.mkv");
    write_file(path, std::vector<uint8_t>(4096, 'x'));
    CountingHost host;
    EXPECT_NE(mpegInOpen(&host.instance(), path.c_str()), 0);
    EXPECT_NE(joined(host.errors).find("The file's headers are missing or damaged"), std::string::npos)
        << joined(host.errors);
}

}  // namespace
}  // namespace trovix::test
