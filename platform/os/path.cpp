/*
 * Cuts and extends file names in whichever form they were given, and converts strictly between
 * UTF-8 and UTF-16. Both conversions go through single code points, and one malformed sequence
 * makes the whole result nothing rather than a replacement character. The two tables indexed by
 * the number of continuation bytes serve encoding and decoding alike, so their entries must stay
 * in step.
 */
#include "platform/os/path.h"

namespace trovix {
namespace {

constexpr char32_t kHighSurrogate = 0xD800;
constexpr char32_t kLowSurrogate = 0xDC00;
constexpr char32_t kSurrogateBits = 0x3FF;
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kLastCodePoint = 0x10FFFF;
/// The first code point that needs 0, 1, 2 and 3 continuation bytes, and the mark of its leading byte.
constexpr char32_t kFirstOfLength[] = {0, 0x80, 0x800, kFirstSupplementary};
constexpr unsigned kLeadMark[] = {0, 0xC0, 0xE0, 0xF0};

bool is_high_surrogate(char32_t unit) { return (unit & ~kSurrogateBits) == kHighSurrogate; }
bool is_low_surrogate(char32_t unit) { return (unit & ~kSurrogateBits) == kLowSurrogate; }
bool is_surrogate(char32_t unit) { return is_high_surrogate(unit) || is_low_surrogate(unit); }

// Expects a valid code point. U+20AC needs two continuation bytes: 0xE0 | 0x2 gives E2, then six
// bits at a time give 82 and AC.
void append_utf8(std::string& text, char32_t code) {
    int more = 3;
    while (code < kFirstOfLength[more]) --more;
    text += static_cast<char>(kLeadMark[more] | code >> (6 * more));
    while (more-- > 0) text += static_cast<char>(0x80 | (code >> (6 * more) & 0x3F));
}

/// Takes one code point off the front of `text`.
std::optional<char32_t> take_utf8(std::string_view& text) {
    // The text must not be empty.
    const unsigned lead = static_cast<unsigned char>(text[0]);
    size_t more = 3;
    while (lead < kLeadMark[more]) --more;
    // A continuation byte (0x80 to 0xBF) in the lead's place ends the search at 0, as ASCII does,
    // and is refused here; so is a sequence cut off by the end.
    if ((more == 0 && lead >= 0x80) || more >= text.size()) return std::nullopt;
    char32_t code = lead - kLeadMark[more];
    for (const char byte : text.substr(1, more)) {
        if ((byte & 0xC0) != 0x80) return std::nullopt;
        code = code << 6 | (byte & 0x3F);
    }
    text.remove_prefix(more + 1);
    // Refuses overlong forms, such as C0 80 for 0, and encoded surrogates. Leads from F8 on also
    // fail here, as they give at least 0x200000.
    if (code < kFirstOfLength[more] || code > kLastCodePoint || is_surrogate(code)) return std::nullopt;
    return code;
}

}  // namespace

std::string Path::extension() const {
    const size_t dot = is_wide_ ? wide_.rfind(u'.') : narrow_.rfind('.');
    if (dot == std::string::npos) return {};
    if (!is_wide_) return narrow_.substr(dot);
    std::string text;
    // One character for each unit, so that the size still counts units when with_extension cuts by
    // it.
    for (const char16_t unit : wide_.substr(dot)) text += unit < 0x80 ? static_cast<char>(unit) : '?';
    return text;
}

Path Path::with_ending(size_t count, std::string_view ending) const {
    // A count beyond the length keeps nothing instead of wrapping round.
    const size_t kept = count < length() ? length() - count : 0;
    if (is_wide_) return Path(wide_.substr(0, kept) + std::u16string(ending.begin(), ending.end()));
    return Path(narrow_.substr(0, kept).append(ending));
}

std::optional<std::string> utf16_to_utf8(std::u16string_view text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (is_high_surrogate(code) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            // D83D DE00 gives 0x10000 + (0x3D << 10 | 0x200) = U+1F600; the increment skips the
            // low half.
            code = kFirstSupplementary + ((code & kSurrogateBits) << 10 | (text[++i] & kSurrogateBits));
        }
        // A joined pair lies above this range, so only an unpaired half is caught.
        if (is_surrogate(code)) return std::nullopt;
        append_utf8(result, code);
    }
    return result;
}

std::optional<std::u16string> utf8_to_utf16(std::string_view text) {
    std::u16string result;
    while (!text.empty()) {
        const auto code = take_utf8(text);
        if (!code) return std::nullopt;
        if (*code >= kFirstSupplementary) {
            // U+1F600 less 0x10000 is 0xF600, whose upper ten bits, 0x3D, give D83D. The low half
            // needs no subtraction, since 0x10000 has its lower ten bits clear.
            result += static_cast<char16_t>(kHighSurrogate | (*code - kFirstSupplementary) >> 10);
            result += static_cast<char16_t>(kLowSurrogate | (*code & kSurrogateBits));
        } else {
            result += static_cast<char16_t>(*code);
        }
    }
    return result;
}

}  // namespace trovix
