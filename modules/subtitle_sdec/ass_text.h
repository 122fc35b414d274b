// The text of the ASS events in which FFmpeg's decoders give every kind of text subtitle.
#pragma once

#include <string>
#include <string_view>

namespace trovix::subtitle {

/// The text field of an event ("ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text") without
/// its override blocks: hard line breaks become "\n" and hard spaces spaces; line breaks at the end go.
std::string text_of_ass_event(std::string_view event);

}  // namespace trovix::subtitle
