// Small program and transport streams written byte by byte, for what FFmpeg's muxers never write.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/bit_writer.h"
#include "tests/support/media.h"

namespace trovix::test {

inline void append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

/// An MPEG-2 pack header without stuffing (ISO/IEC 13818-1 2.5.3.3).
Bytes pack_header(int64_t scr = 0);

/// A PES packet with an MPEG-2 header (2.4.3.6); of open length, as video in transport streams may be, when
/// `open_length`.
Bytes pes_packet(uint8_t stream_id, const Bytes& payload, std::optional<int64_t> pts = {},
                 bool open_length = false);

/// A packet without the optional header: private stream 2, padding.
Bytes plain_packet(uint8_t stream_id, const Bytes& payload);

/// The bytes cut into transport packets of one PID (2.4.3.2); the last one is filled up by its adaptation
/// field.
Bytes transport_packets(uint16_t pid, const Bytes& pes, uint8_t& continuity);

/// A program association table of (program number, map PID) pairs (2.4.4.3), in transport packets.
Bytes association_table(const std::vector<std::pair<uint16_t, uint16_t>>& programs, uint8_t& continuity);

/// A program map of (stream type, PID) pairs (2.4.4.8), in transport packets.
Bytes program_map(uint16_t pid, uint16_t program, const std::vector<std::pair<uint8_t, uint16_t>>& streams,
                  uint8_t& continuity);

/// An MPEG-2 video picture with one slice (ISO/IEC 13818-2 6.2), behind a sequence header and its extension
/// when `with_sequence`.
Bytes mpeg2_video_picture(uint8_t coding_type = 1, uint16_t temporal_reference = 0,
                          bool with_sequence = true);

}  // namespace trovix::test
