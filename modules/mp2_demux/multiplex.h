// What the open learns of a file or a DVD title. It does not change afterwards, so parsers share it freely.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "modules/mp2_demux/codec.h"
#include "platform/host/ticks.h"
#include "platform/io/byte_source.h"

namespace trovix::mp2 {

struct Stream {
    uint32_t pid = 0;
    Codec codec = Codec::unknown;
    uint8_t stream_id = 0;
    uint8_t sub_stream_id = 0;
    uint8_t private_header_size = 0;  ///< The bytes between the PES header and the payload.
    /// Elementary AC-3: the bytes of the block before every syncframe, which are not audio; else 0.
    uint8_t frame_prefix_bytes = 0;
    bool scrambled = false;
    bool has_data = false;
    std::vector<uint8_t> descriptors;
};

struct Program {
    uint32_t number = 1;
    std::optional<std::array<uint8_t, 64>> palette;  ///< Of a DVD title's subpictures.
    uint32_t map_pid = 0;
    uint32_t clock_pid = 0;
    std::vector<uint8_t> descriptors;
    std::vector<Stream> streams;
};

/// A byte range of the files that is read, for the cells of a DVD title.
struct Cell {
    int64_t first = 0;
    int64_t end = 0;
    int64_t playback_ticks = 0;
    int64_t time_offset = 0;  ///< Joins its times to those of the cell before.
};

struct Multiplex {
    Path name;
    /// The files read one after the other, as if they were one; `name` alone when empty.
    std::vector<Path> parts;
    /// Read in this order; all of the files when empty.
    std::vector<Cell> cells;
    uint32_t dvd_title_count = 0;
    uint32_t dvd_angle_count = 0;
    mpeg_file_kind kind = MPEG_FILE_ELEMENTARY;
    uint32_t transport_packet_size = 0;
    int64_t size = 0;
    int64_t first_position = 0;
    int64_t trailer_position = INT64_MAX;  ///< Where the tags behind an elementary stream begin.
    int64_t earliest_timestamp = kNoTime;  ///< 90 kHz, as in the file.
    std::vector<Program> programs;
};

}  // namespace trovix::mp2
