/*
 * Checks which module versions check_component_version accepts for each kind of decoder, and what
 * becomes of a module that is refused. The first test loads a module straight into a ModuleSlot
 * and calls the check itself. The second goes through MpegInComponentTable::load, where the
 * directory lookup, the check and the unloading work together.
 */
#include <gtest/gtest.h>
#include <trovix/stream_types.h>

#include "components/component_version.h"
#include "components/importer_modules.h"
#include "tests/components/module_test_support.h"

namespace trovix {
namespace {

using test::ErrorLog;
using test::module_folder;
using test::Texts;

struct VersionCase {
    const char* folder;  ///< Below version/, holding qv_<base>.
    const char* base;
    ComponentId id;
    std::optional<int32_t> major;  ///< None: refused.
    const char* report = nullptr;  ///< The text of a refusal, if it is reported.
};

TEST(CheckComponentVersion, AcceptsTheVersionsOfTheKindAndReportsOthersOnce) {
    // How exact the match is depends on the kind: avc takes 11.5 and refuses 11.6, while aac takes
    // 11.9 although its text names only 11. A refusal without a report, as for no_getter, must
    // leave the log empty.
    const VersionCase cases[] = {
        {"avc_vdec_11.5.0.2", "avc_vdec", ComponentId::avc, 11},
        {"avc_vdec_11.6", "avc_vdec", ComponentId::avc, std::nullopt,
         "Incompatible library version (11.6), expected: 11.4 11.5 "},
        {"hevc_vdec_12", "hevc_vdec", ComponentId::hevc, 12},
        {"hevc_vdec_12.1", "hevc_vdec", ComponentId::hevc, std::nullopt,
         "Incompatible library version (12.1), expected: 12.2 "},
        {"aac_adec_11.9", "aac_adec", ComponentId::aac, 11},
        {"aac_adec_10.0", "aac_adec", ComponentId::aac, std::nullopt,
         "Incompatible library version (10.0), expected: 11 "},
        {"prores_vdec_1.3", "prores_vdec", ComponentId::prores, 1},
        {"prores_vdec_2.0", "prores_vdec", ComponentId::prores, 2},
        {"mpa_adec_beta", "mpa_adec", ComponentId::mpa, std::nullopt,
         "Incompatible library version (-1), expected: 11 "},
        {"no_getter", "mpa_adec", ComponentId::mpa, std::nullopt},
        // The getter of another kind is not looked for.
        {"aac_adec_11.9", "aac_adec", ComponentId::mpa, std::nullopt},
    };
    for (const auto& [folder, base, id, major, report] : cases) {
        SCOPED_TRACE(folder);
        ModuleSlot module;
        // The module has to load in the refused cases as well, so that a missing value below comes
        // from the check and not from a failed load.
        ASSERT_TRUE(module.module_load(test::wide(module_folder(std::string("version/") + folder)),
                                       test::wide(std::string("qv_") + base)));
        ErrorLog log;
        const Host host = log.host();
        EXPECT_EQ(check_component_version(&host, id, module), major);
        EXPECT_EQ(log.texts(), report ? Texts{report} : Texts{});
        EXPECT_EQ(check_component_version(nullptr, id, module), major);  // Silent without a host.
    }
}

// Through an importer's module table, a refusal reaches the host once and leaves nothing loaded.
TEST(CheckComponentVersion, RefusedModuleIsUnloadedAgain) {
    ErrorLog log;
    MpegInComponentTable modules;
    const std::string folder = module_folder("version/aac_adec_10.0");
    ASSERT_EQ(modules.paths.set(log.host(), Family::importer, 0, STREAM_AAC, Path(folder)), kOk);
    EXPECT_FALSE(modules.load(log.host(), modules.aac, module_kinds::aac_adec));
    EXPECT_EQ(log.take(), Texts{"Incompatible library version (10.0), expected: 11 "});
    // The table is still alive here, so it is load that has let the module go, not the destructor
    // of the table.
    EXPECT_FALSE(modules.aac);
    EXPECT_EQ(modules.aac.entries, nullptr);
    EXPECT_FALSE(test::is_loaded(folder + "qv_aac_adec.so"));
}

}  // namespace
}  // namespace trovix
