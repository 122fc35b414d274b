// PayloadLengthInfo() of the LATM multiplex, ISO/IEC 14496-3, 1.7.3.
#pragma once

#include "parsers/aac/stream_mux_config.h"

namespace trovix::SPL_AAC {

class AACPayloadLengthInfo : public SPL::BaseHeaderSimple {
public:
    static constexpr size_t kMaxChunks = 16;

    /// Valid unless the reader ran out.
    bool Parse(SPL::BitstreamReader& reader, const AACLATMStreamMuxConfig& config);
    bool ParseBytes(ByteSpan data, const AACLATMStreamMuxConfig& config);

    /// By stream number.
    std::array<uint16_t, AACLATMStreamMuxConfig::kMaxStreams> MuxSlotLengthBytes{};
    std::array<uint8_t, AACLATMStreamMuxConfig::kMaxStreams> MuxSlotLengthCoded{};
    std::array<uint8_t, AACLATMStreamMuxConfig::kMaxStreams> AuEndFlag{};
    /// By chunk.
    std::array<uint8_t, AACLATMStreamMuxConfig::kMaxStreams> progCIndx{};
    std::array<uint8_t, AACLATMStreamMuxConfig::kMaxStreams> layCIndx{};

private:
    /// The length of stream `id`'s payload in this subframe; answers whether it is in bytes.
    bool ParseSlotLength(SPL::BitstreamReader& reader, const AACLATMStreamMuxConfig& config, uint8_t id);
};

}  // namespace trovix::SPL_AAC
