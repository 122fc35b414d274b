// What an instance keeps about an uncompressed stream of a program or transport stream.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/pcm/pcm_codings.h"

namespace trovix {

/// A packet that starts a PES payload, found by the range scan.
struct PcmPacket {
    int64_t packet_position = 0;  ///< Where a seek finds it.
    int64_t bytes_before = 0;     ///< Coded bytes of the stream before it.
    int64_t time = -1;            ///< Its time stamp, 27 MHz; -1 none.
    /// The coded byte that the time belongs to: DVD LPCM's first access unit, else the payload's first byte.
    int64_t timed_byte = 0;
};

struct PcmStream {
    PcmLayout layout;
    std::vector<PcmPacket> packets;
    /// The first packets of the list, one an entry of the audio index from its first on: an index that grows
    /// adds to them rather than building the list again.
    size_t packets_from_index = 0;
    int64_t coded_bytes = 0;  ///< Of the whole stream.
    /// The block of ADPCM whose container gives no block alignment: the first packet's payload, which every
    /// packet but the last must hold too. 0 where the container gives the block.
    uint32_t packet_block_bytes = 0;
    /// One converted group, of which the first `carry_offset` sample frames have been delivered.
    std::vector<uint8_t> carry;
    uint32_t carry_offset = 0;
    std::vector<uint8_t> coded;  ///< Read buffer.
    /// Where the packets of each further track of the entry begin, as `packets` for the audio reader's.
    std::vector<std::vector<PcmPacket>> track_packets;
    std::vector<uint8_t> channel_bytes;  ///< One channel's bytes, as a further track gives them.
    /// A frame whose channels came as blocks of their own (PACKET_CHANNEL_BLOCK), interleaved; the first
    /// `frame_offset` bytes of it have been read.
    std::vector<uint8_t> frame;
    size_t frame_offset = 0;
};

}  // namespace trovix
