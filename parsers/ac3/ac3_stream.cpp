#include "parsers/ac3/ac3_stream.h"

namespace trovix::SPL_AC3 {

/// The sync word and the 16 bits after it.
AC3Parser::AC3Parser() : BaseParserSimple(4) {}

bool AC3Parser::IsSync(ByteSpan bytes) const {
    return (bytes[0] == 0x0B && bytes[1] == 0x77) || (bytes[0] == 0x77 && bytes[1] == 0x0B);
}

}  // namespace trovix::SPL_AC3
