// The headers with which every PES packet of DVD LPCM, HDMV LPCM and SMPTE 302M audio begins: what they say
// of the samples that follow, for the importer's description and for the container family's sessions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/pcm/pcm_codings.h"
#include "platform/io/bytes.h"

namespace trovix {

enum class PacketPcmKind { dvd_lpcm, hdmv_lpcm, aes3_302m };

/// What one packet's audio header says.
struct PacketPcmFormat {
    PcmCodingId coding = PcmCodingId::copy16;
    /// The channels that carry audio: HDMV LPCM codes an odd count with one more, silent, channel.
    uint32_t channels = 0;
    uint32_t sample_rate = 0;
    uint32_t bits = 0;  ///< 16, 20 or 24.
    /// HDMV LPCM's channel assignment, the layout code of its header.
    uint32_t assignment = 0;
    /// Output channel c is coded channel `order[c]`; empty when they are the same.
    std::vector<uint8_t> order;
};

/// The bytes of the audio header: DVD LPCM's three audio bytes (after the sub-stream id, the frame count
/// and the first access unit pointer), or the four-byte header of HDMV LPCM and SMPTE 302M.
size_t packet_pcm_header_bytes(PacketPcmKind kind);

/// Reads `header`, which holds at least packet_pcm_header_bytes(kind) bytes. Answers null, or the text that
/// tells why these samples cannot be read.
const char* read_packet_pcm_header(PacketPcmKind kind, ByteSpan header, PacketPcmFormat& format);

}  // namespace trovix
