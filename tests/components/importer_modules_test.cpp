/*
 * Checks how MpegInComponentTable and load_module choose, load and release decoder and demuxer
 * modules. The tests set directories in a path table, ask for a module, and look at which file is
 * loaded, whether its entries are filled in, and what was reported. A directory set for
 * STREAM_UNKNOWN goes to the common slot, where modules without a directory of their own are
 * found. A module is held by the tables that loaded or copied it and is unloaded with the last of
 * them.
 */
#include <gtest/gtest.h>
#include <trovix/stream_types.h>

#include <trovix/module/asf_demux.h>
#include <trovix/module/mp2_demux.h>

#include "components/importer_modules.h"
#include "tests/components/module_test_support.h"

namespace trovix {
namespace {

using test::ErrorLog;
using test::module_folder;
using test::Texts;

// loaded is relative to the root of the test modules and serves twice: whether it is null tells if
// load_dolby must succeed, and its text tells which file must then be in the process.
struct DolbyCase {
    const char* name;
    const char* ac3_folder;     ///< Null: not set.
    const char* common_folder;  ///< Null: not set.
    bool is_eac3;
    const char* loaded;  ///< The module file that serves, or null.
    bool has_new_entry = false;
    Texts reports = {};
};

TEST(MpegInComponentTable, Ac3DecoderIsDdpAdecOrForAc3DdAdec) {
    // dd_adec serves AC-3 only: the folder dd gives a module in the first row and none in the
    // second, where is_eac3 is set. A module that is not found is not reported; only the refused
    // version leaves a text.
    const DolbyCase cases[] = {
        {"only dd_adec, AC-3", nullptr, "dd", false, "dd/qv_dd_adec.so"},
        {"only dd_adec, E-AC-3", nullptr, "dd", true, nullptr},
        // A refused ddp_adec is final: dd_adec is not tried.
        {"ddp_adec refused",
         "ddp_refused",
         "dd",
         false,
         nullptr,
         false,
         {"Incompatible library version (8.0), expected: 9 11 "}},
        {"ddp_adec with an older entry", "ddp_older_entry", "dd", true, "ddp_older_entry/qv_ddp_adec.so"},
        // dd_adec, the second name, is not looked for in the AC-3 directory.
        {"dd_adec in the AC-3 directory", "dd", nullptr, false, nullptr},
    };
    for (const auto& [name, ac3_folder, common_folder, is_eac3, loaded, has_new_entry, reports] : cases) {
        SCOPED_TRACE(name);
        ErrorLog log;
        {
            // The table lives in a block of its own, so that its destructor has run before the
            // check after the block that the file is unloaded.
            MpegInComponentTable modules;
            if (ac3_folder) {
                ASSERT_EQ(modules.paths.set(log.host(), Family::importer, 0, STREAM_AC3,
                                            Path(module_folder(ac3_folder))),
                          kOk);
            }
            if (common_folder) {
                ASSERT_EQ(modules.paths.set(log.host(), Family::importer, 0, STREAM_UNKNOWN,
                                            Path(module_folder(common_folder))),
                          kOk);
            }
            EXPECT_EQ(modules.load_dolby(log.host(), is_eac3), loaded != nullptr);
            EXPECT_EQ(log.texts(), reports);
            if (loaded) {
                EXPECT_TRUE(test::is_loaded(TEST_MODULE_ROOT "/" + std::string(loaded)));
                EXPECT_NE(modules.dolby.entries, nullptr);
                // The flag must agree with the file that was chosen: true for qv_ddp_adec.so,
                // false for qv_dd_adec.so, which does not have this ending.
                EXPECT_EQ(modules.dolby.is_ddp, std::string(loaded).ends_with("ddp_adec.so"));
                EXPECT_EQ(modules.dolby.has_new_entry, has_new_entry);
            } else {
                EXPECT_EQ(modules.dolby.entries, nullptr);
            }
        }
        if (loaded) {
            EXPECT_FALSE(test::is_loaded(TEST_MODULE_ROOT "/" + std::string(loaded)));
        }
    }
}

struct DvCase {
    const char* common_folder;
    uint32_t frame_bytes;
    const char* loaded;  ///< Null: none.
};

// The DV modules are tried from the most capable down to the one that still takes frames of the size.
TEST(MpegInComponentTable, DvDecoderByFrameSize) {
    // Frames of 480'000 bytes are too large for dv50_vdec, and those of 288'000 are too large for
    // dv_vdec. At 144'000 bytes the first folder still gives dv50_vdec, because it is tried first,
    // and the folder dv25 gives dv_vdec.
    const DvCase cases[] = {
        {"dv50_and_dv25", 480'000, nullptr},
        {"dv50_and_dv25", 288'000, "dv50_and_dv25/qv_dv50_vdec.so"},
        {"dv50_and_dv25", 144'000, "dv50_and_dv25/qv_dv50_vdec.so"},
        {"dv25", 288'000, nullptr},
        {"dv25", 144'000, "dv25/qv_dv_vdec.so"},
    };
    for (const auto& [common_folder, frame_bytes, loaded] : cases) {
        SCOPED_TRACE(testing::Message() << common_folder << ", " << frame_bytes);
        ErrorLog log;
        // Each row has its own table, so the module of the row before is let go and is_loaded
        // answers for this row alone.
        MpegInComponentTable modules;
        ASSERT_EQ(modules.paths.set(log.host(), Family::importer, 0, STREAM_UNKNOWN,
                                    Path(module_folder(common_folder))),
                  kOk);
        EXPECT_EQ(modules.load_dv(log.host(), frame_bytes), loaded != nullptr);
        // This holds for the rows without a decoder too: load_dv tells its caller by the result
        // alone that none serves.
        EXPECT_EQ(log.texts(), Texts{});
        if (loaded) {
            EXPECT_TRUE(test::is_loaded(TEST_MODULE_ROOT "/" + std::string(loaded)));
            EXPECT_NE(modules.dv->DVNewDec, nullptr);
            EXPECT_NE(modules.dv->DVGetInfoEx, nullptr);
        }
    }
}

// A second reader works with a copy of its parent's table: the module stays until both have let it go.
TEST(MpegInComponentTable, ModuleStaysUntilTheLastTableLetsItGo) {
    ErrorLog log;
    MpegInComponentTable parent;
    ASSERT_EQ(
        parent.paths.set(log.host(), Family::importer, 0, STREAM_MPEG1_AUDIO, Path(module_folder("own"))),
        kOk);
    ASSERT_TRUE(parent.load(log.host(), parent.mpa, module_kinds::mpa_adec));
    const std::string file = module_folder("own") + "qv_mpa_adec.so";
    {
        // The copy shares the loaded module, so its entries stay usable after the parent's slot is
        // emptied. The end of this block drops the last hold, while parent itself is still alive.
        const MpegInComponentTable second = parent;
        parent.mpa = {};
        EXPECT_TRUE(test::is_loaded(file));
        EXPECT_NE(second.mpa.entries, nullptr);
    }
    EXPECT_FALSE(test::is_loaded(file));
}

// The importer does without the index entries of the MPEG demuxer and the frame count of the ASF demuxer;
// the container family needs the frame count.
TEST(LoadModule, OptionalEntriesMayBeMissing) {
    ErrorLog log;
    ComponentPathTable paths;
    ASSERT_EQ(paths.set(log.host(), Family::importer, CONTAINER_MPEG2_PROGRAM, 0,
                        Path(module_folder("mpeg_demux_without_index"))),
              kOk);
    // This goes to the slot of the ASF demuxer and so does not replace the directory set just
    // before it.
    ASSERT_EQ(paths.set(log.host(), Family::importer, CONTAINER_ASF, 0,
                        Path(module_folder("asf_without_frame_count"))),
              kOk);

    const Host host = log.host();
    const auto mpeg = load_module<mpeg_dmux_struct>(module_kinds::importer_mp2_demux, {paths, &host});
    ASSERT_TRUE(mpeg);
    // An entry that the module does have: it shows that the struct was filled in and that the two
    // null entries below are really the missing ones.
    EXPECT_NE(mpeg->mpegDemuxSetFirstSplitRead, nullptr);
    EXPECT_EQ(mpeg->mpegDemuxCreateIndex, nullptr);
    EXPECT_EQ(mpeg->mpegDemuxFreeIndex, nullptr);

    const auto asf = load_module<asf_dmux_struct>(module_kinds::importer_asf_demux, {paths, &host});
    ASSERT_TRUE(asf);
    EXPECT_NE(asf->asfDemuxWakeParser, nullptr);
    EXPECT_EQ(asf->asfDemuxGetFrameCount, nullptr);

    LoadFailure failure;
    // The directory and the struct are those of the load above, and only the module kind differs,
    // so it is the kind that decides which entries are required. No host is passed: the reason
    // comes back in failure and the log stays empty.
    const auto refused = load_module<asf_dmux_struct>(module_kinds::container_asf_demux,
                                                      {.paths = paths, .failure = &failure});
    EXPECT_FALSE(refused);
    // A refused result can still be read through the arrow. Its entries are null, even one other
    // than the missing entry, so it is not left half filled.
    EXPECT_EQ(refused->asfDemuxNewEx, nullptr);
    EXPECT_EQ(failure.reason, LoadFailure::entry_missing);
    EXPECT_STREQ(failure.entry_name, "asfDemuxGetFrameCount");
    EXPECT_EQ(log.texts(), Texts{});
}

}  // namespace
}  // namespace trovix
