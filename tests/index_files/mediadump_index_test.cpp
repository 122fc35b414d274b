// mediadump index, and mediadump --mode saved over what it saved.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/media.h"

namespace trovix::test {
namespace {

// Runs the mediadump binary through shell commands on a scratch copy of a clip and compares the
// bytes it prints in different modes. The index command has to come before --mode saved, which
// opens the clip.vdx written beside the clip.
std::string mediadump(const std::string& arguments) {
    return std::string(TROVIX_BIN_DIR "/mediadump ") + arguments + " 2>/dev/null";
}

TEST(MediadumpIndex, SavesTheIndexThatModeSavedOpensWithTheSamePictures) {
    ScratchFolder folder;
    const std::string media = folder.copy_in(fixture("va_open_gop.ts"), "clip.ts");
    const Bytes listed = output_of(mediadump("index '" + media + "'"));
    const std::string text(listed.begin(), listed.end());
    EXPECT_NE(text.find("video_index=" + folder.file("clip.vdx")), std::string::npos) << text;
    ASSERT_TRUE(std::filesystem::exists(folder.file("clip.vdx")));
    const Bytes indexed = output_of(mediadump("frames '" + media + "' --mode index --at 74,0,37,36"));
    const Bytes saved = output_of(mediadump("frames '" + media + "' --mode saved --at 74,0,37,36"));
    // Two empty outputs would compare equal, so this keeps the comparison below from passing on
    // nothing.
    ASSERT_FALSE(indexed.empty());
    EXPECT_TRUE(saved == indexed);
}

TEST(MediadumpIndex, ModeSavedWithoutIndexFilesFails) {
    // A new folder holds only the copied clip, and index is never run here.
    ScratchFolder folder;
    const std::string media = folder.copy_in(fixture("va_open_gop.ts"), "clip.ts");
    EXPECT_THROW(output_of(mediadump("info '" + media + "' --mode saved")), std::exception);
}

}  // namespace
}  // namespace trovix::test
