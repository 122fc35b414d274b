// The classes with which a parser processor cuts an MPEG audio byte stream into frames.
#pragma once

#include "parsers/base/parser.h"
#include "parsers/base/parser_consumer.h"
#include "parsers/base/stream.h"
#include "parsers/mpa/aes_header.h"

namespace trovix::SPL_AES {

/// Finds the 11-bit sync.
class AESParser final : public SPL::BaseParserSimple {
public:
    AESParser();

    bool IsSync(ByteSpan bytes) const override;
};

class AESParserConsumer final : public SPL::HeaderConsumer<AESHdr> {};

enum E_AESStreamState : uint32_t { kAESHeader };

/// Passes every frame header to the listeners and skips the frame.
class AESStream final : public SPL::HeaderStream<AESHdr, kAESHeader> {};

}  // namespace trovix::SPL_AES
