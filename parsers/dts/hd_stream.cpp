/*
 * Stops at a core sync or a substream sync, as a unit may begin with either.
 */
#include "parsers/dts/hd_stream.h"

namespace trovix::SPL_DTS {

DTSHDParser::DTSHDParser() : BaseParserSimple(4) {}

bool DTSHDParser::IsSync(ByteSpan bytes) const {
    return DTSHdr::IsSyncWord(bytes) || DTSHDSubStreamHeader::IsSyncWord(bytes);
}

}  // namespace trovix::SPL_DTS
