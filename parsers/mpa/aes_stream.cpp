/*
 * Tests a two-byte window for the eleven set bits of a sync.
 */
#include "parsers/mpa/aes_stream.h"

namespace trovix::SPL_AES {

AESParser::AESParser() : BaseParserSimple(2) {}

bool AESParser::IsSync(ByteSpan bytes) const { return bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0; }

}  // namespace trovix::SPL_AES
