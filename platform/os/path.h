#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trovix {

/// A file name as a host gave it: 8-bit (UTF-8 on POSIX, the ANSI code page on Windows) or UTF-16.
class Path {
public:
    Path() = default;
    /// Null gives the empty name.
    explicit Path(const char* name) : narrow_(name ? name : "") {}
    explicit Path(const char16_t* name) : wide_(name ? name : u""), is_wide_(true) {}
    explicit Path(std::string name) : narrow_(std::move(name)) {}
    explicit Path(std::u16string name) : wide_(std::move(name)), is_wide_(true) {}

    bool is_wide() const { return is_wide_; }
    /// The name in the form it was given; the other form is empty.
    const std::string& narrow() const { return narrow_; }
    const std::u16string& wide() const { return wide_; }
    /// In the name's own characters.
    size_t length() const { return is_wide_ ? wide_.size() : narrow_.size(); }
    bool empty() const { return length() == 0; }

    /// The text from the last '.' on, or nothing. Units beyond ASCII come out as '?'.
    std::string extension() const;
    /// The name without its last `count` characters and with an ASCII text appended.
    Path with_ending(size_t count, std::string_view ending) const;
    Path with_extension(std::string_view ending) const { return with_ending(extension().size(), ending); }

    bool operator==(const Path&) const = default;

private:
    std::string narrow_;
    std::u16string wide_;
    bool is_wide_ = false;
};

/// Nothing when the text is not well-formed.
std::optional<std::string> utf16_to_utf8(std::u16string_view text);
std::optional<std::u16string> utf8_to_utf16(std::string_view text);

}  // namespace trovix
