// StreamMuxConfig() of the LATM multiplex, ISO/IEC 14496-3, 1.7.3.
#pragma once

#include <array>

#include "parsers/aac/audio_specific_config.h"

namespace trovix::SPL_AAC {

class AACLATMStreamMuxConfig : public SPL::BaseHeaderSimple {
public:
    static constexpr size_t kMaxPrograms = 16;
    static constexpr size_t kMaxLayers = 8;
    static constexpr size_t kMaxStreams = 256;

    /// Valid when every configuration it carries is; audioMuxVersionA 1 and frameLengthType 2 are invalid.
    bool Parse(SPL::BitstreamReader& reader);
    bool ParseBytes(ByteSpan data) { return parse_bytes(*this, data); }

    uint8_t audioMuxVersion = 0;
    uint8_t audioMuxVersionA = 0;
    uint8_t numSubFrames = 0;
    uint8_t numProgram = 0;
    uint8_t allStreamsSameTimeFraming = 0;
    std::array<uint8_t, kMaxPrograms> numLayer{};
    /// The stream number of each program and layer, counted from 0 in the order of the syntax.
    std::array<std::array<uint8_t, kMaxPrograms>, kMaxPrograms> streamID{};
    std::array<uint8_t, kMaxStreams> frameLengthType{};
    std::array<uint8_t, kMaxStreams> progSIndx{};
    std::array<uint8_t, kMaxStreams> laySIndx{};
    /// By stream number; a stream that uses the configuration of the one before leaves its entry as it was.
    std::array<AACAudioSpecificConfig, kMaxStreams> config{};

private:
    /// AudioSpecificConfig(), with its length for audioMuxVersion 1.
    bool ParseConfig(SPL::BitstreamReader& reader, uint8_t id);
    /// The frame length fields of stream `id` of layer `layer`.
    bool ParseFrameLengthType(SPL::BitstreamReader& reader, uint8_t program, uint8_t layer, uint8_t id);
};

/// LatmGetValue(): bytesForValue + 1 bytes.
uint32_t read_latm_value(SPL::BitstreamReader& reader);

}  // namespace trovix::SPL_AAC
