// The GOP readers for video that the host supplies frame by frame: the frames of one group, from an I frame
// up to the next, parsed in memory and placed by display position.
#include <algorithm>
#include <vector>

#include "parsers/base/start_code.h"
#include "platform/io/bytes.h"
#include "video/gop/gop_reader.h"
#include "video/gop/gop_writer.h"
#include "video/video_state.h"

namespace trovix {
namespace {

/// The offset of the next whole start code at or after `from`; the size of the data when there is none.
size_t next_start_code_in(ByteSpan bytes, size_t from) {
    const size_t at = SPL::find_start_code(bytes, from);
    return at + SPL::kStartCodeSize <= bytes.size() ? at : bytes.size();
}

/// The entries' references, in decode order, by display position: once each entry knows its temporal
/// reference and before the entries are placed.
void link_references(gop_record& record) {
    int32_t anchor = 0;
    for (int32_t i = 0; i < record.entry_count; ++i) {
        gop_frame_entry& entry = record.entries[size_t(i)];
        link_to_anchor(record, entry, int32_t(entry.temporal_reference), anchor);
        entry.time = kNoTime;
    }
}

/// Puts each entry at its display position; fails for a position outside the record or taken twice. The
/// positions that no frame takes are filled by read_gop.
Status place_in_display_order(mpegInInfo& info, gop_record& record, const int32_t* positions) {
    const std::vector<gop_frame_entry> scratch(record.entries.begin(),
                                               record.entries.begin() + record.entry_count);
    std::fill_n(record.entries.begin(), record.entry_count, gop_frame_entry{});
    record.first_repeat_entry = -1;
    record.last_entry = 0;
    for (int32_t i = 0; i < record.entry_count; ++i) {
        const int32_t position = positions[i];
        const auto frame = int(scratch[size_t(i)].position);
        if (position < 0 || position >= kMaxGopEntries) {
            return host_of(info).fail("Frame %d has a display position (%d) outside its group", frame,
                                      int{position});
        }
        if (record.entries[size_t(position)].picture_type != 0) {
            return host_of(info).fail("Frame %d has the display position (%d) of another frame", frame,
                                      int{position});
        }
        record.entries[size_t(position)] = scratch[size_t(i)];
        record.last_entry = std::max(record.last_entry, position);
        if (scratch[size_t(i)].repeat_first_field &&
            (record.first_repeat_entry < 0 || position < record.first_repeat_entry)) {
            record.first_repeat_entry = position;
        }
    }
    return kOk;
}

/// The picture header of one external MPEG-1/2 frame, and the headers in front of it.
Status parse_mpeg2_frame(mpegInInfo& info, gop_record& record, gop_frame_entry& entry) {
    const Host& host = host_of(info);
    const ByteSpan bytes(record.data + entry.data_offset, entry.data_size);
    const auto frame = int(entry.position);
    size_t at = next_start_code_in(bytes, 0);
    for (; at < bytes.size(); at = next_start_code_in(bytes, at + 4)) {
        const uint32_t code = big_endian<4>(bytes, at);
        if (code == kSequenceHeaderWord) record.has_sequence_header = 1;
        if (code == kGopStartWord && at + 8 <= bytes.size()) {
            record.has_gop_header = 1;
            gop_time_code(info, record, big_endian<4>(bytes, at + 4));
        }
        if (code == kPictureStartWord) break;
    }
    if (at + 6 > bytes.size()) return host.fail("Unable to find picture start code for frame %d", frame);
    const uint8_t type = bytes[at + 5] >> 3 & 7;
    if (type != entry.picture_type) {
        return host.fail("Pic type mismatch (%d, %d) for frame %d", int{type}, int{entry.picture_type},
                         frame);
    }
    entry.temporal_reference = uint32_t{bytes[at + 4]} << 2 | bytes[at + 5] >> 6;
    entry.picture_structure = 3;
    entry.top_field_first = 1;
    entry.repeat_first_field = 0;
    entry.progressive_frame = 1;
    if (!info.mpeg2_video) return kOk;
    size_t extension = next_start_code_in(bytes, at + 4);
    while (extension < bytes.size() && big_endian<4>(bytes, extension) != kExtensionStartWord) {
        extension = next_start_code_in(bytes, extension + 4);
    }
    if (extension + 9 > bytes.size()) return host.fail("Unable to find extention start code");
    const uint32_t word = big_endian<4>(bytes, extension + 4);
    entry.picture_structure = word >> 8 & 3;
    entry.top_field_first = word >> 7 & 1;
    entry.repeat_first_field = word >> 1 & 1;
    entry.progressive_frame = bytes[extension + 8] >> 7 & 1;
    return kOk;
}

}  // namespace

uint8_t ext_picture_type(uint8_t flags) {
    switch (flags & EXT_FRAME_TYPE_MASK) {
        case EXT_FRAME_I: return PICTURE_I;
        case EXT_FRAME_P: return PICTURE_P;
        default: return PICTURE_B;
    }
}

/// The frames from the current one up to the next I frame, in decode order; that I frame stays in the
/// reader and begins the next group.
Status read_external_frames(mpegInInfo& info, gop_record& record) {
    stream_reader& reader = video_reader_of(info);
    const Host& host = host_of(info);
    ByteSpan frame = reader.unread();
    if (frame.empty()) frame = reader.refill_stream_buffer();
    if (frame.empty()) return reader.error ? kFailed : kEnd;
    record.data_length = 0;
    record.entry_count = 0;
    GopWriter out(info, record);
    for (;;) {
        if (record.entry_count >= kMaxGopEntries) {
            return host.fail("Cannot handle a GOP size (%d) larger than 1024 frames", record.entry_count + 1);
        }
        gop_frame_entry& entry = record.entries[size_t(record.entry_count)];
        entry = gop_frame_entry{};
        entry.picture_type = ext_picture_type(reader.external_frame_info().flags);
        entry.data_offset = record.data_length;
        entry.data_size = static_cast<uint32_t>(frame.size());
        entry.decode_order = record.entry_count;
        entry.position = reader.packet_position();
        entry.packet_position = -1;
        entry.frame_info = reader.external_frame_info();
        if (!out.append(frame)) return kFailed;
        ++record.entry_count;
        reader.advance_video_pointer(frame.size());
        frame = reader.refill_stream_buffer();
        if (frame.empty()) return reader.error ? kFailed : kOk;
        if (ext_picture_type(reader.external_frame_info().flags) == PICTURE_I) return kOk;
    }
}

Status read_gop_mpeg2_external(mpegInInfo& info, gop_record& record) {
    const Status read = read_external_frames(info, record);
    if (read != kOk) return read;
    std::array<int32_t, kMaxGopEntries> positions{};
    for (int32_t i = 0; i < record.entry_count; ++i) {
        gop_frame_entry& entry = record.entries[size_t(i)];
        if (parse_mpeg2_frame(info, record, entry) != kOk) return kFailed;
        positions[size_t(i)] = int32_t(entry.temporal_reference);
    }
    link_references(record);
    if (record.entry_count > 1 && place_in_display_order(info, record, positions.data()) != kOk)
        return kFailed;
    return kOk;
}

Status read_gop_avc_external(mpegInInfo& info, gop_record& record) {
    const Status read = read_external_frames(info, record);
    if (read != kOk) return read;
    // The host's temporal offsets place each frame; one that points outside the group is refused before
    // anything is read from its place.
    std::array<int32_t, kMaxGopEntries> positions{};
    for (int32_t i = 0; i < record.entry_count; ++i) {
        positions[size_t(i)] = i + record.entries[size_t(i)].frame_info.temporal_offset;
    }
    if (place_in_display_order(info, record, positions.data()) != kOk) return kFailed;
    return parse_avc_external_frames(info, record);
}

}  // namespace trovix
