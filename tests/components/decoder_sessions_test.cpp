/*
 * Checks how AvcSessionStorage and HevcSessionStorage share decoder sessions, and how long the
 * module behind them stays loaded. Acquire takes a path table and a Host and returns a use of a
 * session. Uses with the same callbacks point to one session, and the module is unloaded when the
 * last use over it is gone. The storages are shared by the tests, so a test must not leave a use
 * behind: a live session would lend its module to the next test.
 */
#include <gtest/gtest.h>
#include <trovix/stream_types.h>

#include <thread>

#include "components/decoder_sessions.h"
#include "platform/stream/bufstream_handle.h"
#include "tests/components/module_test_support.h"
#include "tests/support/media.h"

namespace trovix {
namespace {

using test::ErrorLog;
using test::module_folder;
using test::Texts;

// Makes a table in which only the AVC directory is set. It uses EXPECT_EQ because the ASSERT
// macros return without a value, which a function that returns a table cannot do.
ComponentPathTable avc_paths(const Host& host, const std::string& folder) {
    ComponentPathTable paths;
    EXPECT_EQ(paths.set(host, Family::importer, 0, STREAM_AVC, Path(module_folder(folder))), kOk);
    return paths;
}

const std::string kAvcModule = module_folder("avc") + "qv_avc_vdec.so";

// Instances on several threads with the same callbacks share one session and so one thread pool; the
// module goes with the last of them.
TEST(AvcSession, SharedByAllInstancesWithTheSameCallbacks) {
    ErrorLog log;
    const ComponentPathTable paths = avc_paths(log.host(), "avc");
    constexpr int kInstances = 8;
    // The vector has its full size before the threads start. Each thread writes only its own
    // element, so no lock is needed, but the vector must not grow while they run.
    std::vector<AvcSessionStorage::Use> uses(kInstances);
    {
        // The block around the threads matters: a jthread joins in its destructor, so all uses are
        // filled in before they are compared.
        std::vector<std::jthread> instances;
        for (auto& use : uses) {
            instances.emplace_back([&] {
                // The tests expect 0 for success and 1 for failure, so 99 shows up if Acquire does
                // not set the result.
                uint32_t result = 99;
                use = AvcSessionStorage::Instance().Acquire({}, paths, log.host(), result);
                EXPECT_EQ(result, 0u);
                if (!use) return;
                bufstream* decoder = use->CreateDecoder();
                EXPECT_NE(decoder, nullptr);
                if (decoder) close_bufstream(decoder, 1);
            });
        }
    }
    ASSERT_TRUE(uses[0]);
    for (const auto& use : uses) EXPECT_EQ(use.get(), uses[0].get());
    EXPECT_EQ(log.texts(), Texts{});

    // Other callbacks, another session over the same module.
    ErrorLog other;
    uint32_t result = 99;
    auto separate = AvcSessionStorage::Instance().Acquire({}, paths, other.host(), result);
    ASSERT_TRUE(separate);
    EXPECT_NE(separate.get(), uses[0].get());

    // Drops seven of the eight uses, and clear drops the eighth. The module has to outlive both
    // steps, because separate still holds it through another session, and goes with
    // separate.reset().
    uses.resize(1);
    EXPECT_TRUE(test::is_loaded(kAvcModule));
    uses.clear();
    EXPECT_TRUE(test::is_loaded(kAvcModule));
    separate.reset();
    EXPECT_FALSE(test::is_loaded(kAvcModule));

    // The next session loads it again.
    auto again = AvcSessionStorage::Instance().Acquire({}, paths, log.host(), result);
    ASSERT_TRUE(again);
    EXPECT_TRUE(test::is_loaded(kAvcModule));
}

// While a session lives, its module serves every other session, whatever directory their instances name.
TEST(AvcSession, LiveLibraryServesInstancesWithOtherDirectories) {
    ErrorLog first;
    ErrorLog second;
    uint32_t result = 99;
    auto one =
        AvcSessionStorage::Instance().Acquire({}, avc_paths(first.host(), "avc"), first.host(), result);
    auto two = AvcSessionStorage::Instance().Acquire({}, avc_paths(second.host(), "avc_second"),
                                                     second.host(), result);
    ASSERT_TRUE(one && two);
    // The hosts differ, so these are two sessions, but both run on the module in avc. Either one
    // alone would keep it loaded.
    EXPECT_NE(one.get(), two.get());
    EXPECT_FALSE(test::is_loaded(module_folder("avc_second") + "qv_avc_vdec.so"));
    one.reset();
    two.reset();
    EXPECT_FALSE(test::is_loaded(kAvcModule));
}

// The texts are listed in the order in which they are logged. A refused version gives two: one
// from the version check, then one about the library.
struct FailureCase {
    const char* folder;
    Texts reports;
};

TEST(AvcSession, FailureIsReportedAndLeavesNothingBehind) {
    const test::ScratchFolder empty;
    const FailureCase cases[] = {
        {"avc_no_default", {"can't find \"sessionDefault\" symbol"}},
        {"avc_bad_default", {"unable to initialize session from avc_vdec with defaults"}},
        {"avc_bad_pool", {"unable to to create threadpool with avc_vdec"}},
        {"version/avc_vdec_11.6",
         {"Incompatible library version (11.6), expected: 11.4 11.5 ",
          "Incompatible version of avc_vdec library"}},
    };
    for (const auto& [folder, reports] : cases) {
        SCOPED_TRACE(folder);
        ErrorLog log;
        for (int attempt = 0; attempt < 2;
             ++attempt) {  // A failure leaves no entry: the next one tries anew.
            uint32_t result = 99;
            const auto use =
                AvcSessionStorage::Instance().Acquire({}, avc_paths(log.host(), folder), log.host(), result);
            EXPECT_FALSE(use);
            EXPECT_EQ(result, 1u);
            // take also empties the log; otherwise the second attempt would find the texts of the
            // first as well.
            EXPECT_EQ(log.take(), reports);
            // The storage must have unloaded the module by itself, as the empty use is still in
            // scope here.
            EXPECT_FALSE(test::is_loaded(module_folder(folder) + "qv_avc_vdec.so"));
        }
    }

    ErrorLog log;
    // Here no module file is found at all, whereas in the cases above the file loads and is given
    // up afterwards.
    ComponentPathTable nowhere;
    ASSERT_EQ(nowhere.set(log.host(), Family::importer, 0, STREAM_AVC, Path(empty.path())), kOk);
    uint32_t result = 99;
    EXPECT_FALSE(AvcSessionStorage::Instance().Acquire({}, nowhere, log.host(), result));
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(log.texts(), Texts{"Unable to load library avc_vdec"});
}

TEST(HevcSession, SharedSessionCreatesDecodersFromItsPool) {
    ErrorLog log;
    ComponentPathTable paths;
    ASSERT_EQ(paths.set(log.host(), Family::importer, 0, STREAM_HEVC, Path(module_folder("hevc"))), kOk);
    const std::string file = module_folder("hevc") + "qv_hevc_vdec.so";
    uint32_t result = 99;
    auto first = HevcSessionStorage::Instance().Acquire({}, paths, log.host(), result);
    auto second = HevcSessionStorage::Instance().Acquire({}, paths, log.host(), result);
    auto third = HevcSessionStorage::Instance().Acquire({}, paths, log.host(), result);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first.get(), third.get());
    EXPECT_TRUE(BufstreamPtr(first->CreateDecoder()));
    // The three uses count as one session, so after two resets the third alone keeps the module
    // loaded.
    first.reset();
    second.reset();
    EXPECT_TRUE(test::is_loaded(file));
    third.reset();
    EXPECT_FALSE(test::is_loaded(file));
    EXPECT_EQ(log.texts(), Texts{});
}

}  // namespace
}  // namespace trovix
