#include <gtest/gtest.h>
#include <trovix/stream_types.h>

#include "components/container_modules.h"
#include "tests/components/module_test_support.h"

namespace trovix {
namespace {

using test::ErrorLog;
using test::module_folder;

// The probe marks each decoder that loads from the directories with its entries; nothing else.
TEST(DecoderProbe, MarksTheDecodersThatLoad) {
    struct Case {
        const char* folder;
        std::vector<size_t> marked;  ///< Availability bytes set, of those the case looks at.
        std::vector<size_t> unmarked;
    };
    const size_t avc = static_cast<size_t>(ComponentId::avc);
    const size_t dd = static_cast<size_t>(ComponentId::dd);
    const size_t ddp = static_cast<size_t>(ComponentId::ddp);
    const size_t dv25 = static_cast<size_t>(DecoderSlot::dv25);
    const size_t dv50 = static_cast<size_t>(DecoderSlot::dv50);
    const size_t aac = static_cast<size_t>(ComponentId::aac);
    const Case cases[] = {
        {"avc_e2", {avc}, {dd, ddp}},                   // the third file name of the AVC decoder
        {"ddp_older_entry", {ddp}, {dd, avc}},          // ddp_adec with its older entry only
        {"dd", {dd}, {ddp, avc}},                       // dd_adec does not serve E-AC-3
        {"dv50_and_dv25", {dv50, dv25}, {dd, ddp}},     // each DV module has a byte of its own
        {"version/aac_adec_10.0", {}, {aac, dd, ddp}},  // no entries: not loaded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ErrorLog log;
        ComponentPathTable paths;
        ASSERT_EQ(paths.set(log.host(), Family::container, 0, STREAM_UNKNOWN, Path(module_folder(c.folder))),
                  kOk);
        const DecoderAvailability found = probe_decoders(paths);
        for (const size_t index : c.marked) EXPECT_EQ(found[index], 1) << index;
        for (const size_t index : c.unmarked) EXPECT_EQ(found[index], 0) << index;
        EXPECT_EQ(found[4], 0);            // no module has that id
        EXPECT_TRUE(log.texts().empty());  // the probe reports nothing
    }
}

}  // namespace
}  // namespace trovix
