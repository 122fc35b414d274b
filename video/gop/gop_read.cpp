// Reading one group of pictures into a slot, and completing what the codec reader left: compaction,
// placeholders for missing display positions, times, and what cannot be decoded from the group.
#include <algorithm>
#include <array>
#include <cmath>

#include "video/gop/gop_reader.h"
#include "video/gop/gop_writer.h"
#include "video/video_state.h"

namespace trovix {
namespace {

// An untaken position has type 0 and is no anchor. A placeholder of type P is one, so
// propagate_undecodable treats it as an anchor that cannot be decoded.
bool is_anchor(const gop_frame_entry& entry) {
    return entry.picture_type == PICTURE_I || entry.picture_type == PICTURE_P;
}

Status read_entries(mpegInInfo& info, gop_record& record, int64_t start) {
    // Any codec other than AVC goes to the MPEG-2 readers. Only the AVC reader of the stream
    // itself is given the start time.
    const bool avc = video_of(info).format.codec == VideoCodec::avc;
    if (info.external_frames) {
        return avc ? read_gop_avc_external(info, record) : read_gop_mpeg2_external(info, record);
    }
    return avc ? read_gop_avc(info, record, start) : read_gop_mpeg2(info, record);
}

/// Drops the entries that were only to be decoded, keeping the indexes that name entries in step.
void compact_entries(gop_record& record) {
    int32_t kept = 0;
    // `kept` never runs ahead of `i`, so a copy cannot overwrite an entry still to be looked at.
    // With entry 1 of four dropped, 2 moves to 1 and 3 to 2, and the count becomes 3.
    for (int32_t i = 0; i < record.entry_count && i < kMaxGopEntries; ++i) {
        if (record.entries[size_t(i)].skip_mark) continue;
        if (kept != i) {
            record.entries[size_t(kept)] = record.entries[size_t(i)];
            record.entries[size_t(i)] = gop_frame_entry{};
            for (int32_t* index : {&record.i_entry, &record.last_anchor_entry, &record.first_repeat_entry,
                                   &record.last_entry}) {
                // A moved index now lies below later values of `i`, so it cannot be moved twice.
                if (*index == i) *index = kept;
            }
        }
        ++kept;
    }
    record.entry_count = kept;
}

// Copies the structure and field flags of the model, so that display_duration treats the
// placeholder as a picture of the same kind. Its time stays unset until assign_times counts it
// from a neighbour.
gop_frame_entry placeholder_like(const gop_frame_entry& model, uint8_t type, uint8_t repeat) {
    gop_frame_entry entry;
    entry.undecodable = 1;
    entry.placeholder = 1;
    entry.time = kNoTime;
    entry.picture_type = type;
    entry.picture_structure = model.picture_structure;
    entry.progressive_frame = model.progressive_frame;
    entry.top_field_first = model.top_field_first;
    entry.repeat_first_field = repeat;
    return entry;
}

// The closed flag counts only when the group had a header to carry it.
bool closed_group(const gop_record& record) { return record.has_gop_header && record.closed_gop; }

// In a progressive sequence a repeat flag shows the frame three times with the top field first,
// otherwise twice. Elsewhere it adds one field, and only to a progressive frame.
int64_t display_duration(const mpegInInfo& info, const gop_frame_entry& entry) {
    const VideoTimeline& timeline = video_of(info).timeline;
    int64_t duration = timeline.frame_duration;
    if (info.progressive_sequence) {
        if (entry.repeat_first_field) duration += (entry.top_field_first ? 2 : 1) * timeline.frame_duration;
    } else if (entry.progressive_frame && entry.repeat_first_field) {
        duration += timeline.field_duration;
    }
    return duration;
}

/// Whether the times of two pictures, shown one after the other at positions apart, leave room for pictures
/// between them; without a time on either side they may.
bool times_leave_room(const mpegInInfo& info, const gop_frame_entry& before, const gop_frame_entry& after) {
    if (!before.time_valid || !after.time_valid || before.time < 0 || after.time < 0) return true;
    const int64_t shown_for = display_duration(info, before);
    // The extra half of a duration tolerates uneven time stamps. For a picture shown for 40 units,
    // a successor 40 later leaves no room, and one 80 later does, the limit being 60.
    return after.time - before.time >= shown_for + shown_for / 2;
}

/// Display positions that no picture took, between two pictures whose times follow one another without
/// room between them, hold no missing picture: the order counts skip a value, as they do at the end of a
/// stream cut after a picture that the group's last anchor is shown after. The pictures after such a
/// position move up into it. Positions whose times leave room stay for the placeholders.
void close_untimed_positions(const mpegInInfo& info, gop_record& record) {
    // Times that follow decode order say nothing about the distance between neighbours in display
    // order.
    if (video_of(info).timeline.times_in_decode_order) return;
    const int32_t last = std::min(record.last_entry, kMaxGopEntries - 1);
    if (record.entry_count >= last + 1) return;
    auto& entries = record.entries;
    std::array<int32_t, kMaxGopEntries> moved_to{};
    int32_t closed = 0;
    int32_t previous = -1;
    for (int32_t i = 0; i <= last; ++i) {
        if (entries[size_t(i)].picture_type == 0) continue;
        // `previous` is -1 until a picture is found, so positions before the first picture are not
        // closed here and are left to fill_gaps.
        if (previous >= 0 && i > previous + 1 &&
            !times_leave_room(info, entries[size_t(previous)], entries[size_t(i)])) {
            closed += i - previous - 1;
        }
        // `closed` accumulates, so a picture moves up by all the positions closed before it. With
        // 40 units per frame and pictures at 0, 1, 3 and 4 timed 0, 40, 80 and 120, position 2
        // closes, 3 becomes 2 and 4 becomes 3.
        moved_to[size_t(i)] = i - closed;
        previous = i;
    }
    if (closed == 0) return;
    // An index of -1, or one that names an empty position, stays as it is, since `moved_to` holds
    // a meaningful value only for positions with a picture.
    const auto move = [&](int32_t& position) {
        if (position >= 0 && position <= last && entries[size_t(position)].picture_type != 0)
            position = moved_to[size_t(position)];
    };
    // Every index that names a position is moved while the entries still stand where it names them.
    for (int32_t i = 0; i <= last; ++i) {
        gop_frame_entry& entry = entries[size_t(i)];
        if (entry.picture_type == 0) continue;
        // Only a reference equal to the picture's position is renumbered; one that counts
        // differently keeps its value.
        if (entry.temporal_reference == uint32_t(i)) entry.temporal_reference = uint32_t(moved_to[size_t(i)]);
        move(entry.reference_entry);
    }
    for (int32_t* index : {&record.i_entry, &record.last_anchor_entry, &record.first_repeat_entry})
        move(*index);
    // Each picture moves to a position at or before its own, past those already moved.
    for (int32_t i = 0; i <= last; ++i) {
        if (entries[size_t(i)].picture_type == 0 || moved_to[size_t(i)] == i) continue;
        // New positions rise in the same order as the old ones, so the target is already empty or
        // vacated. Clearing the source gives it type 0 again, ready for the next picture to move
        // in.
        entries[size_t(moved_to[size_t(i)])] = entries[size_t(i)];
        entries[size_t(i)] = gop_frame_entry{};
    }
    record.last_entry = last - closed;
}

/// Display positions that no picture took become placeholders.
void fill_gaps(const mpegInInfo& info, gop_record& record, bool previous_anchor_ok) {
    if (record.entry_count == record.last_entry + 1) return;
    const int32_t last = std::min(record.last_entry, kMaxGopEntries - 1);
    const int32_t key = std::clamp(record.i_entry, 0, last);
    bool pattern = false;
    // Placeholders alternate their repeat flag only if the delivered rate differs from the coded
    // one and some picture before the last repeats a field. Otherwise they copy the model's flag.
    if (info.delivered_frame_rate != info.frame_rate && info.video_frame_rate_code != 6 && last > 0) {
        for (int32_t i = 0; i < last; ++i) pattern = pattern || record.entries[size_t(i)].repeat_first_field;
    }
    const gop_frame_entry model = record.entries[size_t(key)];
    uint8_t alternate = model.repeat_first_field;
    const auto next_repeat = [&] {
        alternate = !alternate;
        return pattern ? alternate : model.repeat_first_field;
    };
    for (int32_t i = key - 1; i >= 0; --i) {
        gop_frame_entry& entry = record.entries[size_t(i)];
        const uint8_t repeat = next_repeat();
        if (entry.picture_type == 0) entry = placeholder_like(model, PICTURE_B, repeat);
        if (!previous_anchor_ok && !closed_group(record)) entry.undecodable = 1;
    }
    int32_t b_run = 0;
    for (int32_t i = key + 1; i < last; ++i) {
        gop_frame_entry& entry = record.entries[size_t(i)];
        const uint8_t repeat = next_repeat();
        if (entry.picture_type != 0) {
            b_run = entry.picture_type == PICTURE_B ? b_run + 1 : 0;
            continue;
        }
        if (info.anchor_distance > 0 && b_run >= info.anchor_distance - 1) {
            entry = placeholder_like(model, PICTURE_P, repeat);
            b_run = 0;
            // read_gop judges `anchor_decodable` by this index, so a placeholder that is now the
            // last anchor has to be named by it.
            record.last_anchor_entry = std::max(record.last_anchor_entry, i);
        } else {
            entry = placeholder_like(model, PICTURE_B, repeat);
            ++b_run;
        }
    }
    record.entry_count = last + 1;
}

/// The entry whose time the others are counted from: the earliest that the reader timed.
int32_t time_reference(const mpegInInfo& info, gop_record& record, int64_t start, bool seek) {
    if (video_of(info).timeline.times_in_decode_order) {
        // The time of the group's first picture in decode order is the time of its first shown.
        for (int32_t i = 0; i < record.entry_count; ++i) {
            const gop_frame_entry& entry = record.entries[size_t(i)];
            if (entry.decode_order != 0 || !entry.time_valid || entry.time < 0) continue;
            record.entries[0].time = entry.time;
            return 0;
        }
    }
    int32_t best = -1;
    for (int32_t i = 0; i < record.entry_count; ++i) {
        const gop_frame_entry& entry = record.entries[size_t(i)];
        if (!entry.time_valid || entry.time < 0) continue;
        // The strict comparison keeps the earlier display position when two times are equal.
        if (best < 0 || entry.time < record.entries[size_t(best)].time) best = i;
    }
    if (best >= 0) return best;
    if (seek) {
        int32_t key = 0;
        for (int32_t i = 0; i < record.entry_count; ++i) {
            if (record.entries[size_t(i)].picture_type == PICTURE_I) {
                key = i;
                break;
            }
        }
        record.entries[size_t(key)].time = start;
        return key;
    }
    const OpenOptions& options = info.context->options;
    // The header's time code serves only for a stream without packets that the reader takes in
    // itself, and only when neither option is set; otherwise the group begins at `start`.
    const bool by_time_code = !info.external_frames && !has_packets(info) && record.has_gop_header &&
                              !options.user_io_sized && !options.index_mode;
    record.entries[0].time = by_time_code ? record.timecode_time : start;
    return 0;
}

// Counts outwards from the reference and overwrites the times the reader gave to other entries, so
// the pictures follow one another without holes. At least one entry must exist.
void assign_times(const mpegInInfo& info, gop_record& record, int64_t start, bool seek) {
    const int32_t reference = time_reference(info, record, start, seek);
    auto& entries = record.entries;
    // Going back subtracts the entry's own duration; going forward adds that of the entry before.
    // If entry 1 is at 100, and entries 0 and 1 last 60 and 40, entry 0 gets 40 and entry 2 gets
    // 140.
    for (int32_t i = reference - 1; i >= 0; --i) {
        entries[size_t(i)].time = entries[size_t(i) + 1].time - display_duration(info, entries[size_t(i)]);
    }
    for (int32_t i = reference + 1; i < record.entry_count; ++i) {
        entries[size_t(i)].time =
            entries[size_t(i) - 1].time + display_duration(info, entries[size_t(i) - 1]);
    }
    const gop_frame_entry& last = entries[size_t(record.entry_count) - 1];
    record.start_time = entries[0].time;
    record.end_time = last.time + display_duration(info, last);
}

void mark_undecodable(gop_record& record, gop_frame_entry& entry) {
    // An entry marked earlier, such as a placeholder, returns here without touching the group's
    // flag; propagate_undecodable sets that flag itself.
    if (entry.undecodable) return;
    entry.undecodable = 1;
    record.has_undecodable = 1;
}

/// Once an anchor cannot be decoded, neither can what follows it, nor the B pictures shown just before it.
void propagate_undecodable(const mpegInInfo& info, gop_record& record, bool previous_anchor_ok) {
    bool broken = false;
    for (int32_t i = 0; i < record.entry_count; ++i) {
        gop_frame_entry& entry = record.entries[size_t(i)];
        if (broken) mark_undecodable(record, entry);
        if (entry.undecodable) record.has_undecodable = 1;
        if (!is_anchor(entry) || !entry.undecodable) continue;
        broken = true;
        // These B pictures also need the anchor shown after them. The walk stops at the first
        // picture of another type, which does not depend on it.
        for (int32_t j = i - 1; j >= 0 && record.entries[size_t(j)].picture_type == PICTURE_B; --j) {
            mark_undecodable(record, record.entries[size_t(j)]);
        }
    }
    const VideoCodec codec = video_of(info).format.codec;
    const bool mpeg2 = codec != VideoCodec::avc && codec != VideoCodec::hevc;
    if (mpeg2 && record.i_entry > 0 && !previous_anchor_ok && !closed_group(record)) {
        for (int32_t i = 0; i < record.i_entry && i < record.entry_count; ++i) {
            if (record.entries[size_t(i)].picture_type == PICTURE_B) {
                mark_undecodable(record, record.entries[size_t(i)]);
            }
        }
    }
}

}  // namespace

void clear_gop_record(gop_record& record) {
    // The buffer outlives the record's contents: resetting without saving the pointer would lose
    // it.
    uint8_t* const data = record.data;
    const uint32_t capacity = record.capacity;
    record = gop_record{};
    record.data = data;
    record.capacity = capacity;
}

Status read_gop(mpegInInfo& info, int slot, int64_t start, bool previous_anchor_ok, int32_t number,
                bool seek) {
    GopReader& gop = gop_of(info);
    gop_record& record = gop.gop_slots[size_t(slot)];
    clear_gop_record(record);
    const Status read = read_entries(info, record, start);
    if (read == kFailed || video_reader_of(info).error) return kFailed;
    // A stream end that still yielded pictures is not reported now: the group is completed and
    // returned with kOk.
    if (record.entry_count == 0) return read == kEnd ? kEnd : kFailed;

    compact_entries(record);
    // Compaction may have dropped all entries, and the steps below index the last one.
    if (record.entry_count == 0) return read == kEnd ? kEnd : kFailed;
    GopWriter(info, record).trim_trailing_zeros();
    // Has to run before fill_gaps, which turns the remaining empty positions into placeholders,
    // and before the next line, because `last_entry` may shrink.
    close_untimed_positions(info, record);
    if (record.first_repeat_entry < 0) record.first_repeat_entry = record.last_entry + 1;
    fill_gaps(info, record, previous_anchor_ok);
    assign_times(info, record, start, seek);
    // Runs after fill_gaps so that P placeholders break the pictures that follow them.
    propagate_undecodable(info, record, previous_anchor_ok);
    const int32_t anchor = std::clamp(record.last_anchor_entry, 0, record.entry_count - 1);
    record.anchor_decodable = record.entries[size_t(anchor)].undecodable ? 0 : 1;
    record.gop_number = number;
    // The copy is made last, when the times and decodability marks are final.
    if (!gop.gop_fifo_off && !gop.gop_fifo.put(record)) {
        return host_of(info).fail("Unable to put gop in gop fifo");
    }
    return kOk;
}

void link_to_anchor(gop_record& record, gop_frame_entry& entry, int32_t position, int32_t& previous_anchor) {
    entry.reference_entry = entry.picture_type == PICTURE_I ? -1 : previous_anchor;
    if (!is_anchor(entry)) return;
    if (entry.picture_type == PICTURE_I) record.i_entry = position;
    record.last_anchor_entry = position;
    previous_anchor = position;
}

void move_gop_record(mpegInInfo& info, int from_slot) {
    GopReader& gop = gop_of(info);
    gop_record& from = gop.gop_slots[size_t(from_slot)];
    gop_record& to = gop.gop_slots[size_t(1 - from_slot)];
    uint8_t* const spare = to.data;
    const uint32_t spare_capacity = to.capacity;
    // The assignment copies the buffer pointer too, so the source slot must get the spare buffer,
    // or both slots would own the same one. Its entries remain until the slot is cleared.
    to = from;
    from.data = spare;
    from.capacity = spare_capacity;
}

int gop_slot_for_time(const mpegInInfo& info, int slot) {
    if (slot < 0 || slot > 1) return -1;
    const VideoState& video = video_of(info);
    const int64_t clock = video.playback.sr_clock;
    if (gop_of(info).gop_slots[size_t(slot)].holds(clock)) return slot;
    // The other slot is looked at only when the read-ahead thread is not filling it, since its
    // record would be changing meanwhile.
    if (slot_under_read(info) != 1 - slot && gop_of(info).gop_slots[size_t(1 - slot)].holds(clock)) {
        return 1 - slot;
    }
    return -1;
}

Status grow_gop_buffer(mpegInInfo& info, gop_record& record, uint32_t minimum) {
    // Summed in 64 bits so that it cannot wrap. A capacity of 1000 grows to 1250 for a minimum of
    // 100, and to 1400 for a minimum of 400.
    const uint64_t quarter_more = uint64_t{record.capacity} + record.capacity / 4;
    const uint64_t wanted = std::max<uint64_t>(quarter_more, uint64_t{record.capacity} + minimum);
    const Host& host = host_of(info);
    auto* larger = wanted <= UINT32_MAX ? static_cast<uint8_t*>(host.allocate(wanted)) : nullptr;
    // On failure the record keeps its old buffer and capacity.
    if (!larger) {
        return host.fail("Unable to change gop size from %d to %d", int(record.capacity),
                         int(std::min<uint64_t>(wanted, INT32_MAX)));
    }
    if (record.data) {
        // Only the filled part is copied. Pointers into the old buffer are invalid after this
        // call.
        std::copy_n(record.data, record.data_length, larger);
        host.release(record.data);
    }
    record.data = larger;
    record.capacity = static_cast<uint32_t>(wanted);
    return kOk;
}

void gop_time_code(const mpegInInfo& info, gop_record& record, uint32_t word) {
    record.closed_gop = (word >> 6) & 1;
    record.broken_link = (word >> 5) & 1;
    record.tc_hours = (word >> 26) & 0x1F;
    record.tc_minutes = (word >> 20) & 0x3F;
    record.tc_seconds = (word >> 13) & 0x3F;
    record.tc_pictures = (word >> 7) & 0x3F;
    record.tc_drop_frame = (word >> 31) & 1;
    const int64_t hours = record.tc_hours;
    const int64_t minutes = record.tc_minutes;
    // Drop-frame counting skips two picture numbers a minute except in every tenth minute, which
    // makes 108 an hour. At 1:10:00 that is 2 * (10 - 1) + 108 = 126.
    const int64_t dropped = info.video_frame_rate_code == 4 && record.tc_drop_frame
                                ? 2 * (minutes - minutes / 10) + 108 * hours
                                : 0;
    // Time codes count whole pictures per second, so 29.97 is rounded up to 30. Drop-frame 0:01:00
    // with picture 2 then gives 2 + 30 * 60 - 2 = 1800 pictures.
    const auto rate = static_cast<int64_t>(std::ceil(info.frame_rate));
    const int64_t pictures =
        record.tc_pictures + rate * ((hours * 60 + minutes) * 60 + record.tc_seconds) - dropped;
    record.timecode_time = pictures * video_of(info).timeline.frame_duration;
}

}  // namespace trovix
