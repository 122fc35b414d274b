// The classes with which a parser processor cuts a DTS-HD byte stream into access units.
#pragma once

#include "parsers/base/parser.h"
#include "parsers/base/parser_consumer.h"
#include "parsers/base/stream.h"
#include "parsers/dts/hd_frame.h"

namespace trovix::SPL_DTS {

/// Finds a core frame or an extension substream.
class DTSHDParser final : public SPL::BaseParserSimple {
public:
    DTSHDParser();

    bool IsSync(ByteSpan bytes) const override;
};

class DTSHDParserConsumer final : public SPL::HeaderConsumer<DTSHDFrame> {};

enum E_DTSHDStreamState : uint32_t { kDTSHDAccessUnit };

/// Passes every access unit to the listeners and skips it.
class DTSHDStream final : public SPL::HeaderStream<DTSHDFrame, kDTSHDAccessUnit> {};

}  // namespace trovix::SPL_DTS
