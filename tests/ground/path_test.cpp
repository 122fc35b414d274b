#include <gtest/gtest.h>

#include "platform/os/os.h"
#include "platform/os/path.h"

namespace trovix {
namespace {

struct Encoded {
    std::string utf8;
    std::u16string utf16;
};

TEST(Path, TextRoundTripsBetweenUtf8AndUtf16) {
    const Encoded cases[] = {
        {"", u""},
        {"plain/dir/", u"plain/dir/"},
        {"\x7F", u"\x7F"},
        {"\xC2\x80 \xC3\xA9 \xDF\xBF", u"\u0080 \u00E9 \u07FF"},              // Two bytes.
        {"\xE0\xA0\x80 \xE6\x97\xA5 \xEF\xBF\xBF", u"\u0800 \u65E5 \uFFFF"},  // Three bytes.
        {"\xF0\x90\x80\x80 \xF0\x9F\x8E\xAC \xF4\x8F\xBF\xBF",                // Four bytes, a surrogate pair.
         u"\U00010000 \U0001F3AC \U0010FFFF"},
    };
    for (const auto& [utf8, utf16] : cases) {
        EXPECT_EQ(utf8_to_utf16(utf8), utf16) << utf8;
        EXPECT_EQ(utf16_to_utf8(utf16), utf8) << utf8;
        EXPECT_EQ(narrow_to_wide(utf8), utf16) << utf8;  // 8-bit names are UTF-8 here.
    }
}

TEST(Path, MalformedTextIsRefused) {
    const char* const utf8[] = {
        "\x80",              // A continuation byte first.
        "a\xC3",             // Cut short.
        "\xE6\x97",          // Cut short.
        "\xC0\x80",          // Overlong.
        "\xE0\x80\x80",      // Overlong.
        "\xF0\x80\x80\x80",  // Overlong.
        "\xED\xA0\x80",      // A surrogate.
        "\xF4\x90\x80\x80",  // Beyond U+10FFFF.
        "\xC3\x28",          // A lead byte without its continuation.
        "\xFF",
    };
    for (const char* text : utf8) EXPECT_EQ(utf8_to_utf16(text), std::nullopt) << text;

    const std::u16string utf16[] = {
        std::u16string(1, char16_t{0xD800}),
        std::u16string(1, char16_t{0xDC00}),
        std::u16string{char16_t{0xDC00}, char16_t{0xD800}},  // A pair in the wrong order.
        std::u16string{u'a', char16_t{0xD83C}, u'b'},
    };
    for (const auto& text : utf16) EXPECT_EQ(utf16_to_utf8(text), std::nullopt);
}

TEST(Path, EndingsInEitherForm) {
    const Path narrow("film.part.MPG");
    EXPECT_EQ(narrow.extension(), ".MPG");
    EXPECT_EQ(narrow.with_extension(".vdx"), Path("film.part.vdx"));
    const Path wide(u"\u00E9t\u00E9.m\u00FCv");
    EXPECT_TRUE(wide.is_wide());
    EXPECT_EQ(wide.extension(), ".m?v");
    EXPECT_EQ(wide.with_extension(".adx"), Path(u"\u00E9t\u00E9.adx"));
    EXPECT_EQ(Path(static_cast<const char*>(nullptr)), Path(""));
    EXPECT_EQ(Path("noextension").extension(), "");
}

}  // namespace
}  // namespace trovix
