// What cuts a LOAS byte stream into frames in a parser processor.
#pragma once

#include "parsers/aac/adts_parser.h"
#include "parsers/aac/loas_header.h"

namespace trovix::SPL_AAC {

class LOASParser : public SPL::BaseParserSimple {
public:
    LOASParser() : BaseParserSimple(kLoasSyncWindow) {}

    bool IsSync(ByteSpan bytes) const override { return LOASAudioSyncStreamHdr::IsSyncWord(bytes); }

protected:
    size_t FindCandidate(ByteSpan bytes) const override { return find_byte(bytes, 0x56); }
};

/// Keeps the StreamMuxConfig from frame to frame, in its one header.
class LOASParserConsumer : public SPL::HeaderConsumer<LOASAudioSyncStreamHdr> {};

/// Skips audioMuxLengthBytes + 3 bytes a header.
class LOASStream : public SPL::HeaderStream<LOASAudioSyncStreamHdr, kLoasHeader> {};

using LOASParserProcessor = SPL::ParserProcessor<LOASParser, LOASParserConsumer, LOASStream>;

}  // namespace trovix::SPL_AAC
