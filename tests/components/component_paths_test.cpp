/*
 * Checks how ComponentPathTable::set picks a slot from the family, container type and stream type,
 * and what it then stores or reports for the directory. Two table-driven tests give each case a
 * fresh table and a fresh ErrorLog, call set, and compare the status, the logged texts and the
 * stored text. A third test looks at the directory that a new table starts with. The directories
 * are made up, such as /some/dir, since only the stored text is looked at.
 */
#include <gtest/gtest.h>
#include <trovix/stream_types.h>

#include <filesystem>

#include "tests/components/module_test_support.h"

namespace trovix {
namespace {

using test::ErrorLog;
using test::Texts;

// The loop below unpacks this by position, so the order of the members matters. Rows that are
// accepted leave out refusal, which therefore has to stay last.
struct SlotCase {
    Family family;
    uint32_t container_type;
    uint32_t stream_type;
    std::optional<PathSlot> slot;  ///< None: refused with the text.
    const char* refusal = "";
};

TEST(ComponentPathTable, SetterChoosesTheSlotByContainerAndStreamType) {
    constexpr auto importer = Family::importer;
    constexpr auto container = Family::container;
    // With CONTAINER_NONE the stream type decides. In the other rows the container type decides
    // alone: CONTAINER_MPEG2_PROGRAM with stream type 12345 still gives mpeg_demux. The family
    // counts too: STREAM_VC3 and STREAM_DTS are refused for the importer and accepted for the
    // container.
    const SlotCase cases[] = {
        {importer, CONTAINER_NONE, STREAM_UNKNOWN, PathSlot::common},
        {importer, CONTAINER_NONE, STREAM_MPEG2_VIDEO, PathSlot::mpeg_video},
        {importer, CONTAINER_NONE, STREAM_H263, PathSlot::mpeg4_video},
        {importer, CONTAINER_NONE, STREAM_AVC, PathSlot::avc},
        {importer, CONTAINER_NONE, STREAM_HEVC, PathSlot::hevc},
        {importer, CONTAINER_NONE, STREAM_DV, PathSlot::dv},
        {importer, CONTAINER_NONE, STREAM_MPEG2_AUDIO, PathSlot::mpeg_audio},
        {importer, CONTAINER_NONE, STREAM_AAC_ADTS, PathSlot::aac},
        {importer, CONTAINER_NONE, STREAM_EAC3, PathSlot::ac3},
        {importer, CONTAINER_NONE, STREAM_WMA_LOSSLESS, PathSlot::wma},
        {importer, CONTAINER_NONE, STREAM_TELETEXT, PathSlot::subtitle},
        {importer, CONTAINER_NONE, STREAM_DVD_SUBPICTURE, PathSlot::subtitle},
        {importer, CONTAINER_NONE, STREAM_TIMED_TEXT, PathSlot::subtitle},
        {importer, CONTAINER_NONE, STREAM_MVC, std::nullopt, "Unsupported stream type"},
        {importer, CONTAINER_NONE, STREAM_VC3, std::nullopt, "Unsupported stream type"},
        {importer, CONTAINER_NONE, STREAM_DTS, std::nullopt, "Unsupported stream type"},
        {container, CONTAINER_NONE, STREAM_MVC_VIEW, PathSlot::mvc},
        {container, CONTAINER_NONE, STREAM_VC3, PathSlot::vc3},
        {container, CONTAINER_NONE, STREAM_DTS, PathSlot::dts},
        {container, CONTAINER_NONE, STREAM_MPEG1_AUDIO_VARIANT, std::nullopt, "Unsupported stream type"},
        {container, CONTAINER_NONE, STREAM_PRIVATE, std::nullopt, "Unsupported stream type"},
        {container, CONTAINER_NONE, 292, std::nullopt, "Unsupported stream type"},
        {importer, CONTAINER_MPEG2_PROGRAM, 12345, PathSlot::mpeg_demux},
        {container, CONTAINER_MPEG1_SYSTEM, STREAM_AVC, PathSlot::mpeg_demux},
        {importer, CONTAINER_MXF, 0, PathSlot::mxf_demux},
        {importer, CONTAINER_MP4, 0, PathSlot::mp4_demux},
        {importer, CONTAINER_MATROSKA, 0, PathSlot::dmf_demux},
        {container, CONTAINER_ASF, 0, PathSlot::asf_demux},
        {importer, 1, 0, std::nullopt, "Unsupported container type"},
        {container, CONTAINER_MPEG_ELEMENTARY, 0, std::nullopt, "Unsupported container type"},
        {container, 11, 0, std::nullopt, "Unsupported container type"},
    };
    for (const auto& [family, container_type, stream_type, slot, refusal] : cases) {
        SCOPED_TRACE(testing::Message() << "container " << container_type << ", stream " << stream_type);
        ErrorLog log;
        ComponentPathTable paths;
        // A new table is not wholly empty, because the library slot has a default. A refusal is
        // therefore compared with this copy and not with empty strings.
        const ComponentPathTable untouched = paths;
        const Status result = paths.set(log.host(), family, container_type, stream_type, Path("/some/dir"));
        if (!slot) {
            EXPECT_EQ(result, kFailed);
            EXPECT_EQ(log.texts(), Texts{refusal});
            for (int i = 0; i <= static_cast<int>(PathSlot::asf_demux); ++i) {
                EXPECT_EQ(paths[PathSlot(i)], untouched[PathSlot(i)]);
            }
            continue;
        }
        EXPECT_EQ(result, kOk);
        EXPECT_EQ(log.texts(), Texts{});
        // Slot 0 is left out here, because this loop expects empty text in the slots that were not
        // set. The loop for refusals can include it, since it compares with the copy.
        for (int i = 1; i <= static_cast<int>(PathSlot::asf_demux); ++i) {
            EXPECT_EQ(paths[PathSlot(i)], PathSlot(i) == *slot ? u"/some/dir/" : u"") << i;
        }
    }
}

TEST(ComponentPathTable, DefaultDirectoryIsThatOfTheLibrarysOwnFile) {
    // The link leads to the running test program, whose directory is the expected default.
    // canonical resolves the link to the real file, and parent_path drops the last separator, so
    // it is added again to match the stored form.
    const auto program = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(ComponentPathTable()[PathSlot::library], test::wide(program));
}

// A stored value that is an empty string is not the same as no value: the first is an accepted
// directory without text, the second a refusal.
struct DirectoryCase {
    Path path;
    std::optional<std::u16string> stored;  ///< None: refused with the text.
    std::string refusal = {};
};

TEST(ComponentPathTable, DirectoriesEndInTheSeparatorAndFitTheirSlot) {
    // A slot takes 2047 units, the separator included. These 2046 bytes fit once the separator is
    // added. With one more byte, 2047, a path fits only if it already ends in the separator, as
    // longest_wide does.
    const std::string long_name = "/" + std::string(2045, 'd');  // 2046 bytes.
    const std::u16string longest_wide = test::wide("/" + std::string(2045, 'w') + "/");
    std::string accented;
    // Each round adds one character of two UTF-8 bytes, so 1024 rounds make the 2048 bytes that
    // the message below names.
    for (int i = 0; i < 1024; ++i) accented += "\xC3\xA9";
    // The text holds the length of the refused path, so each case that uses it must be exactly
    // 2048 long.
    const std::string too_long_message = "Unable to handle codec path with length (2048) > 2047.";
    const DirectoryCase cases[] = {
        {Path("/modules"), u"/modules/"},
        {Path("/modules/"), u"/modules/"},
        {Path(u"/modul\u00E9s \u65E5\u672C"), u"/modul\u00E9s \u65E5\u672C/"},
        {Path("/modul\xC3\xA9s"), u"/modul\u00E9s/"},
        {Path(long_name), test::wide(long_name + "/")},  // 2046 bytes and the separator fit.
        {Path(long_name + "x"), std::nullopt,
         "Codec path must contain a trailing slash and the path too long to append a slash"},
        {Path(longest_wide), longest_wide},
        {Path(longest_wide.substr(0, 2046) + u'x'), std::nullopt,
         "Codec path must contain a trailing slash and the path too long to append a slash"},
        {Path(longest_wide + u'x'), std::nullopt, too_long_message},
        {Path(long_name + "xy"), std::nullopt, too_long_message},
        // Counted in bytes, though it would need only 1024 UTF-16 units.
        {Path(accented), std::nullopt, too_long_message},
        {Path("/bad\xFF"), std::nullopt, "Unable to convert multibyte codec path to unicode"},
        {Path(""), u""},
        {Path(static_cast<const char16_t*>(nullptr)), u""},
    };
    for (const auto& [path, stored, refusal] : cases) {
        SCOPED_TRACE(path.is_wide() ? "wide path" : path.narrow().substr(0, 40));
        ErrorLog log;
        ComponentPathTable paths;
        // Fills the slot first. Otherwise a slot that the second call never touched would read as
        // empty too, and the last check could not tell it from one that was cleared.
        ASSERT_EQ(paths.set(log.host(), Family::importer, CONTAINER_NONE, STREAM_AAC, Path("/earlier/")),
                  kOk);
        const Status result = paths.set(log.host(), Family::importer, CONTAINER_NONE, STREAM_AAC, path);
        EXPECT_EQ(result, stored ? kOk : kFailed);
        // The log covers both calls, so this also shows that the first one reported nothing.
        EXPECT_EQ(log.texts(), stored ? Texts{} : Texts{refusal});
        // A refused directory leaves its slot empty, not holding the earlier one.
        EXPECT_EQ(paths[PathSlot::aac], stored.value_or(u""));
    }
}

}  // namespace
}  // namespace trovix
