// What the open learns of a file or a DVD title. It does not change afterwards, so parsers share it freely.
#pragma once

#include <vector>

#include "core/host/ticks.h"
#include "core/io/byte_source.h"
#include "modules/mp2_demux/codec.h"

namespace trovix::mp2 {

struct Stream {
    uint32_t pid = 0;
    Codec codec = Codec::unknown;
    uint8_t stream_id = 0;
    uint8_t sub_stream_id = 0;
    uint8_t private_header_size = 0;  ///< The bytes between the PES header and the payload.
    bool scrambled = false;
    bool has_data = false;
    std::vector<uint8_t> descriptors;
};

struct Program {
    uint32_t number = 1;
    uint32_t map_pid = 0;
    uint32_t clock_pid = 0;
    std::vector<uint8_t> descriptors;
    std::vector<Stream> streams;
};

struct Multiplex {
    Path name;
    mpeg_file_kind kind = MPEG_FILE_ELEMENTARY;
    uint32_t transport_packet_size = 0;
    int64_t size = 0;
    int64_t first_position = 0;
    int64_t trailer_position = INT64_MAX;  ///< Where the tags behind an elementary stream begin.
    int64_t earliest_timestamp = kNoTime;  ///< 90 kHz, as in the file.
    std::vector<Program> programs;
};

}  // namespace trovix::mp2
