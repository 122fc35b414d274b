// What cuts an ADTS byte stream into frames in a parser processor: the sync scanner, the consumer that parses
// the header at a sync, and the stream that tells its listeners and skips the frame.
#pragma once

#include "parsers/aac/adts_header.h"
#include "parsers/base/parser_consumer.h"
#include "parsers/base/parser_processor.h"

namespace trovix::SPL_AAC {

/// What an AAC stream reported last.
enum E_AACStreamState : uint32_t { kAdtsHeader = 0, kLoasHeader = 1 };

class AACParser : public SPL::BaseParserSimple {
public:
    AACParser() : BaseParserSimple(kAdtsHeaderSize) {}

    bool IsSync(ByteSpan bytes) const override { return AACHdr::IsSyncWord(bytes); }

protected:
    size_t FindCandidate(ByteSpan bytes) const override;
};

/// Parses the header only; the frame need not be all there.
class AACParserConsumer : public SPL::HeaderConsumer<AACHdr> {};

/// Skips aac_frame_length bytes a header.
class AACStream : public SPL::HeaderStream<AACHdr, kAdtsHeader> {};

using AACParserProcessor = SPL::ParserProcessor<AACParser, AACParserConsumer, AACStream>;

/// The offset of the first `byte` in `bytes`, or their size: where a scan for a sync that starts with it
/// goes on.
size_t find_byte(ByteSpan bytes, uint8_t byte);

}  // namespace trovix::SPL_AAC
