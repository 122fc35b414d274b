// One group of pictures as SR mode reads it.
#pragma once

#include <array>
#include <cstdint>

#include "core/host/ticks.h"

namespace trovix {

constexpr int32_t kMaxGopEntries = 1024;

struct gop_frame_entry {
    uint8_t picture_type = 0;  ///< 0 for an empty entry.
    uint8_t picture_structure = 0;
    bool top_field_first = false;
    bool repeat_first_field = false;
    bool progressive_frame = false;
    bool undecodable = false;
    int32_t temporal_reference = 0;
    int64_t time = kNoTime;
    int64_t position = 0;
};

struct gop_record {
    int32_t entry_count = 0;
    int32_t i_entry = 0;
    int32_t first_repeat_entry = -1;
    int32_t gop_number = 0;
    bool anchor_decodable = false;
    int64_t start_position = 0;
    int64_t start_time = 0;
    int64_t end_time = 0;
    int64_t timecode_time = kNoTime;
    std::array<gop_frame_entry, kMaxGopEntries> entries{};  ///< In display order.
};

}  // namespace trovix
