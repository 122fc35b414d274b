/*
 * Reduces one ASS event to plain text: text_field skips the eight leading fields, then a single
 * pass drops override blocks and translates escapes.
 */
#include "modules/subtitle_sdec/ass_text.h"

namespace trovix::subtitle {
namespace {

constexpr int kFieldsBeforeText = 8;

std::string_view text_field(std::string_view event) {
    for (int field = 0; field < kFieldsBeforeText; ++field) {
        const size_t comma = event.find(',');
        if (comma == std::string_view::npos) return {};
        event.remove_prefix(comma + 1);
    }
    // Later commas belong to the text: "0,0,Default,,0,0,0,,Hi, you" gives "Hi, you". An event
    // with fewer than eight commas gives an empty view.
    return event;
}

}  // namespace

std::string text_of_ass_event(std::string_view event) {
    const std::string_view field = text_field(event);
    std::string text;
    for (size_t at = 0; at < field.size(); ++at) {
        const char c = field[at];
        if (c == '{') {
            const size_t close = field.find('}', at);
            if (close == std::string_view::npos) break;  // an override block that never ends hides the rest
            // The loop's increment then steps past the closing brace.
            at = close;
        } else if (c == '\\' && at + 1 < field.size() && (field[at + 1] == 'N' || field[at + 1] == 'n')) {
            text += '\n';
            ++at;
        } else if (c == '\\' && at + 1 < field.size() && field[at + 1] == 'h') {
            text += ' ';
            ++at;
        } else if (c != '\r') {
            // Reached also by a backslash that starts none of the escapes above, which is kept.
            text += c;
        }
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace trovix::subtitle
