// The header of a LOAS frame: AudioSyncStream() with the start of its AudioMuxElement(), ISO/IEC 14496-3,
// 1.7.2 and 1.7.3.
#pragma once

#include <map>

#include "parsers/aac/payload_length_info.h"

namespace trovix::SPL_AAC {

constexpr uint32_t kLoasHeaderSize = 3;
/// A LOAS header is parsed from this many bytes, enough for a StreamMuxConfig of one AAC stream.
constexpr uint32_t kLoasSyncWindow = 16;

class LOASAudioSyncStreamHdr : public SPL::BaseHeaderSimple {
public:
    /// The StreamMuxConfig is kept from frame to frame: a frame with useSameStreamMux is valid only after one
    /// that carried a configuration, and one that fails to parse replaces nothing. Reads no further than the
    /// frame; with the whole frame at hand, a configuration that runs past its end is invalid.
    bool Parse(ByteSpan data);

    /// The whole frame, 3 header bytes and the mux element.
    uint32_t GetFrameLength() const { return audioMuxLengthBytes + kLoasHeaderSize; }
    /// Whether either header or its configuration is not valid, or their first streams differ in sample rate
    /// or channel configuration.
    bool IsDifferent(const LOASAudioSyncStreamHdr& other) const;
    /// That of the first stream.
    const AACAudioSpecificConfig& GetFirstConfig() const { return streamMuxConfig.config[0]; }

    /// The 11 bits 0x2B7 at `bytes`, which hold at least 2.
    static bool IsSyncWord(ByteSpan bytes);

    uint16_t audioMuxLengthBytes = 0;
    AACLATMStreamMuxConfig streamMuxConfig;
    /// By subframe; the entries of earlier frames stay until overwritten.
    std::map<uint8_t, AACPayloadLengthInfo> payloadLengthInfo;
};

}  // namespace trovix::SPL_AAC
