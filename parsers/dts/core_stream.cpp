#include "parsers/dts/core_stream.h"

namespace trovix::SPL_DTS {

/// The sync of the 16-bit form; that of the 14-bit form is longer, and tested as far as the data goes.
DTSParser::DTSParser() : BaseParserSimple(4) {}

}  // namespace trovix::SPL_DTS
