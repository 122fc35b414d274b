#include <gtest/gtest.h>
#include <trovix/stream_types.h>

#include <filesystem>

#include "tests/components/module_test_support.h"
#include "tests/support/media.h"

namespace trovix {
namespace {

using test::folder_of;
using test::module_folder;

constexpr const char* kEntry = "createDecoderMpegAudio";

/// Where the MPEG audio decoder is looked for; qv_mpa_adec lies in "own", in "common" and in the test
/// programs' own folder.
struct LookupCase {
    const char* name;
    std::optional<std::string> own;  ///< Empty for a folder without the module.
    std::optional<std::string> common;
    std::optional<std::string> found_in;  ///< None: not found.
};

TEST(LoadComponentModule, LooksInItsOwnThenTheCommonOrTheDefaultDirectory) {
    const test::ScratchFolder empty;
    const std::string nothing = empty.path() + "/";
    const std::string own = module_folder("own");
    const std::string common = module_folder("common");
    const std::string fallback = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
    const LookupCase cases[] = {
        {"nothing set", {}, {}, fallback},
        {"own set", own, {}, own},
        {"own and common set", own, common, own},
        {"common set", {}, common, common},
        {"missing in own, common set", nothing, common, common},
        {"missing in own, common unset", nothing, {}, fallback},
        // The second attempt looks only in the common directory once that is set.
        {"missing in own and in common", nothing, nothing, std::nullopt},
    };
    for (const auto& [name, own_folder, common_folder, found_in] : cases) {
        SCOPED_TRACE(name);
        test::ErrorLog log;
        ComponentPathTable paths;
        if (own_folder) {
            ASSERT_EQ(paths.set(log.host(), Family::importer, 0, STREAM_MPEG1_AUDIO, Path(*own_folder)), kOk);
        }
        if (common_folder) {
            ASSERT_EQ(paths.set(log.host(), Family::importer, 0, STREAM_UNKNOWN, Path(*common_folder)), kOk);
        }
        const ModuleSlot module = load_component_module(paths, PathSlot::mpeg_audio, "mpa_adec");
        ASSERT_EQ(static_cast<bool>(module), found_in.has_value());
        if (found_in) {
            EXPECT_EQ(folder_of(module, kEntry), *found_in);
        }

        // A loader's later names are not looked for in the module's own directory.
        if (own_folder == own && !common_folder) {
            EXPECT_EQ(folder_of(load_component_module(paths, std::nullopt, "mpa_adec"), kEntry), fallback);
        }
    }
}

TEST(LoadComponentModule, FindsModulesInADirectoryWithANonAsciiName) {
    const test::ScratchFolder scratch;
    const std::string folder = scratch.file(
        "m\xC3\xB3"
        "dulos \xE6\x97\xA5\xE6\x9C\xAC");
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(module_folder("own") + "qv_mpa_adec.so", folder + "/qv_mpa_adec.so");
    const std::u16string wide_folder = *utf8_to_utf16(folder);

    for (const Path& given : {Path(folder), Path(wide_folder)}) {
        SCOPED_TRACE(given.is_wide() ? "UTF-16" : "UTF-8");
        test::ErrorLog log;
        ComponentPathTable paths;
        ASSERT_EQ(paths.set(log.host(), Family::container, 0, STREAM_MPEG2_AUDIO, given), kOk);
        EXPECT_EQ(paths[PathSlot::mpeg_audio], wide_folder + u"/");
        const ModuleSlot module = load_component_module(paths, PathSlot::mpeg_audio, "mpa_adec");
        ASSERT_TRUE(module);
        EXPECT_EQ(folder_of(module, kEntry), folder + "/");
    }
}

// An empty directory must not hand a bare file name to the platform's search order, which would find a
// library of that name anywhere on the system.
TEST(ModuleSlot, LoadsNothingFromAnEmptyDirectory) {
    void* through_search_order = dlopen("libavutil.so", RTLD_LAZY);
    ASSERT_NE(through_search_order, nullptr) << "the search order of this system finds libavutil.so";
    dlclose(through_search_order);
    ModuleSlot module;
    EXPECT_FALSE(module.module_load(u"", u"libavutil"));
    EXPECT_FALSE(module);
    EXPECT_EQ(module.module_get_proc("avutil_version"), nullptr);
}

TEST(ModuleSlot, LastCopyUnloadsTheModule) {
    const std::string file = module_folder("own") + "qv_mpa_adec.so";
    ASSERT_FALSE(test::is_loaded(file));
    ModuleSlot module;
    ASSERT_TRUE(module.module_load(test::wide(module_folder("own")), u"qv_mpa_adec"));
    ModuleSlot copy = module;
    module.module_free();
    EXPECT_FALSE(module);
    EXPECT_TRUE(test::is_loaded(file));
    ASSERT_TRUE(copy.module_load(test::wide(module_folder("common")), u"qv_mpa_adec"));
    EXPECT_FALSE(test::is_loaded(file));
    copy.module_free();
    EXPECT_FALSE(test::is_loaded(module_folder("common") + "qv_mpa_adec.so"));
}

}  // namespace
}  // namespace trovix
