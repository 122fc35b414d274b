// The classes with which a parser processor cuts a DTS core byte stream into frames.
#pragma once

#include "parsers/base/parser.h"
#include "parsers/base/parser_consumer.h"
#include "parsers/base/stream.h"
#include "parsers/dts/core_header.h"

namespace trovix::SPL_DTS {

class DTSParser final : public SPL::BaseParserSimple {
public:
    DTSParser();

    bool IsSync(ByteSpan bytes) const override { return DTSHdr::IsSyncWord(bytes); }
};

class DTSParserConsumer final : public SPL::HeaderConsumer<DTSHdr> {};

enum E_DTSStreamState : uint32_t { kDTSHeader };

/// Passes every frame header to the listeners and skips the frame.
class DTSStream final : public SPL::HeaderStream<DTSHdr, kDTSHeader> {};

}  // namespace trovix::SPL_DTS
