// The classes with which a parser processor cuts an AC-3 or E-AC-3 byte stream into syncframes.
#pragma once

#include "parsers/ac3/ac3_header.h"
#include "parsers/base/parser.h"
#include "parsers/base/parser_consumer.h"
#include "parsers/base/stream.h"

namespace trovix::SPL_AC3 {

/// Finds the sync word in either byte order.
class AC3Parser final : public SPL::BaseParserSimple {
public:
    AC3Parser();

    bool IsSync(ByteSpan bytes) const override;
};

class AC3ParserConsumer final : public SPL::HeaderConsumer<AC3Hdr> {};

enum E_AC3StreamState : uint32_t { kAC3Header };

/// Passes every syncframe header to the listeners and skips the syncframe.
class AC3Stream final : public SPL::HeaderStream<AC3Hdr, kAC3Header> {};

}  // namespace trovix::SPL_AC3
