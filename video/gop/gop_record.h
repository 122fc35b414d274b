// One group of pictures as SR mode reads it: a table of its pictures by display position, and their coded
// bytes in decode order.
#pragma once

#include <trovix/importer_info.h>

#include <array>
#include <cstdint>
#include <type_traits>

#include "platform/host/ticks.h"

namespace trovix {

constexpr int32_t kMaxGopEntries = 1024;

struct gop_frame_entry {
    uint8_t picture_type = 0;  ///< 0 for an empty entry, else PICTURE_I, PICTURE_P or PICTURE_B.
    uint8_t picture_structure = 0;
    uint8_t top_field_first = 0;
    uint8_t repeat_first_field = 0;
    uint8_t progressive_frame = 0;
    uint8_t undecodable = 0;  ///< A reference is missing from the group, or the entry is a placeholder.
    uint32_t temporal_reference = 0;
    uint8_t idr = 0;
    uint8_t time_valid = 0;       ///< The reader had a time stamp for this very picture.
    int32_t reference_entry = 0;  ///< The preceding anchor in decode order; -1 for an I picture.
    int32_t decode_order = 0;
    int64_t time = kNoTime;
    uint32_t data_offset = 0;
    uint32_t data_size = 0;
    int64_t position = 0;  ///< Packet position for a multiplex, else byte position.
    int64_t packet_position = -1;
    uint8_t skip_mark = 0;  ///< AVC: the picture is only decoded; `read_gop` drops the entry.
    /// No picture of the group has this display position (the times have a gap): the picture shown before
    /// it stands in for it.
    uint8_t placeholder = 0;
    externalFrameInfo frame_info{};
};

struct gop_record {
    uint8_t* data = nullptr;  ///< The slot's buffer, in the host's memory; a copy shares it.
    uint32_t capacity = 0;
    uint32_t data_length = 0;
    int32_t entry_count = 0;
    int32_t last_entry = 0;
    int32_t i_entry = 0;
    int32_t last_anchor_entry = 0;
    uint32_t anchor_decodable = 0;
    uint32_t feed_offset = 0;  ///< Bytes of `data` the decoder has taken.
    int32_t first_repeat_entry = -1;
    int32_t gop_number = 0;
    uint8_t has_undecodable = 0;
    uint8_t has_sequence_header = 0;
    uint8_t has_pps = 0;
    uint8_t has_gop_header = 0;
    uint8_t closed_gop = 0;
    uint8_t broken_link = 0;
    uint8_t tc_hours = 0;
    uint8_t tc_minutes = 0;
    uint8_t tc_seconds = 0;
    uint8_t tc_pictures = 0;
    uint8_t tc_drop_frame = 0;
    int64_t start_position = 0;
    int64_t start_time = 0;
    int64_t end_time = 0;
    int64_t timecode_time = kNoTime;
    uint8_t short_start_code = 0;
    uint32_t sps_offset = 0;
    uint32_t sps_size = 0;
    uint32_t pps_offset = 0;
    uint32_t pps_size = 0;
    std::array<gop_frame_entry, kMaxGopEntries> entries{};  ///< By display position.

    bool holds(int64_t time) const { return time >= start_time && time < end_time; }
};

// Records travel through the GOP fifo byte for byte.
static_assert(std::is_trivially_copyable_v<gop_record>);

}  // namespace trovix
