// SR mode's frame clock: which entry of the current group each frame shows, the step to the next frame,
// and the seek that reads the groups around a frame.
#include <algorithm>

#include "video/gop/gop_reader.h"
#include "video/seek/seek_plan.h"
#include "video/seek/sr_frames.h"
#include "video/video_state.h"

namespace trovix {
namespace {

// Picks how request_for tells the decoder where to stop: for these codecs by counting pictures of
// the target's type, for others by counting how often its temporal reference occurs.
bool counts_types(VideoCodec codec) {
    return codec == VideoCodec::avc || codec == VideoCodec::hevc || codec == VideoCodec::mpeg4 ||
           codec == VideoCodec::prores;
}

/// The frame after the current one under pulldown, before the group's first repeated field.
bool interpolated_time(const mpegInInfo& info, const gop_record& record, int64_t clock, int64_t& time) {
    // On false, time is left untouched and the caller must fall back to normal_step. The temporal
    // reference is that of the picture last shown, so this has to run before step_sr_frame
    // replaces it.
    if (info.frame_rate == info.delivered_frame_rate || record.first_repeat_entry <= 1 ||
        info.temporal_reference >= record.first_repeat_entry) {
        return false;
    }
    const VideoTimeline& timeline = video_of(info).timeline;
    const int64_t d = timeline.frame_duration;
    // The first entry's repeat flag sets the phase of the alternation. If it is clear, odd
    // temporal references take the longer step: in the last branch, references 0, 1, 2, 3 step by
    // d, d + field, d, d + field.
    const bool odd_adds = !record.entries[0].repeat_first_field;
    const bool parity = (info.temporal_reference & 1) == (odd_adds ? 1 : 0);
    if (info.video_frame_rate_code == 6) {
        time = clock + 2 * d;
    } else if (info.video_frame_rate_code == 7) {
        time = clock + 2 * d;
        if (!shows_half_rate(info.pulldown_pattern) && parity) time += d;
    } else {
        time = clock + d;
        if (parity) time += timeline.field_duration;
    }
    return true;
}

int64_t normal_step(const mpegInInfo& info, const gop_frame_entry& entry, int64_t clock) {
    const VideoTimeline& timeline = video_of(info).timeline;
    int64_t time = clock + timeline.frame_duration;
    if (info.progressive_sequence) {
        // A repeating picture in a progressive sequence lasts two frame durations, or three when
        // top_field_first is set as well; in the other case below, a repeat adds a single field.
        if (entry.repeat_first_field) time += (entry.top_field_first ? 2 : 1) * timeline.frame_duration;
    } else if (entry.picture_structure == 3 && entry.progressive_frame && entry.repeat_first_field) {
        time += timeline.field_duration;
    }
    return time;
}

/// The entry whose display holds `time`: within half the distance to its neighbours.
int32_t entry_at(const gop_record& record, int64_t time) {
    // The first window that matches wins. With entries at 0, 100 and 200 and an end of 300, entry
    // 0 takes -50 to 49, entry 1 takes 50 to 149 and the last takes everything up to 299, because
    // it runs to end_time rather than to half its distance. An empty record gives -1.
    for (int32_t i = 0; i < record.entry_count; ++i) {
        const int64_t start = record.entries[size_t(i)].time;
        const bool last = i + 1 == record.entry_count;
        const int64_t next = last ? record.end_time : record.entries[size_t(i) + 1].time;
        const int64_t half = (next - start) >> 1;
        if (time >= start - half && (last ? time < record.end_time : time < start + half)) return i;
    }
    return -1;
}

// For callers that expect a group to be queued already, so an empty fifo is an error.
// advance_sr_clock calls take_gop_from_fifo directly, since there an empty fifo only means that
// the group has yet to be read.
Status take_next_group(mpegInInfo& info) {
    if (!take_gop_from_fifo(info)) return host_of(info).fail("Unable to get gop from fifo");
    return kOk;
}

}  // namespace

// Moves the clock by one frame and finds the entry shown then. kOk leaves sr_entry at that entry,
// kNoData means that the clock moved but no entry covers it, and kEnd and kFailed leave sr_clock
// as it was.
Status advance_sr_clock(mpegInInfo& info) {
    VideoState& video = video_of(info);
    GopReader& gop = gop_of(info);
    Playback& playback = video.playback;
    const Host& host = host_of(info);
    // A reference, not a copy: once take_gop_from_fifo succeeds below, the same name stands for
    // the new group. The step must therefore be worked out before that, from the entry of the old
    // group.
    gop_record& record = gop.gop_current;
    int64_t time = 0;
    const int32_t current = std::clamp(gop.sr_entry, 0, kMaxGopEntries - 1);
    const bool interpolated = interpolated_time(info, record, playback.sr_clock, time);
    if (!interpolated) time = normal_step(info, record.entries[size_t(current)], playback.sr_clock);

    if (time >= record.end_time) {
        // The group may be under read on the thread, else it is read here. The decoder may still be feeding
        // from its slot, so nothing is posted for that slot.
        bool taken = take_gop_from_fifo(info);
        if (!taken) {
            // The read-ahead must be idle before this thread reads for itself. The second take
            // picks up a group that the thread finished in the meantime, so it is not read twice.
            wait_for_read_ahead(info);
            taken = take_gop_from_fifo(info);
        }
        if (!taken) {
            // Only kFailed returns at once. After another status the take that follows decides,
            // and a fifo that is still empty leads to kEnd or to the error below.
            if (switch_to_next_gop(info, gop.current_gop_slot, false) == kFailed) return kFailed;
            taken = take_gop_from_fifo(info);
        }
        if (!taken) {
            // The read-ahead thread is idle now, so the reader is this thread's: a file without known totals
            // ends where its data ends.
            const stream_reader& reader = video_reader_of(info);
            if (info.open_ended && (reader.error || reader.end_of_stream)) return kEnd;
            // The clock has 27,000 ticks to the millisecond, so a time of 2,700,000 is printed as
            // 100.00ms.
            return host.fail("Unable to find next frame %d, time %.02fms", int{info.current_frame},
                             double(time) / 27000.0);
        }
        // A time less than a second past the new group's end is let through; entry_at finds
        // nothing for it and the step ends as kNoData.
        if (time >= record.end_time + kTicksPerSecond)
            return host.fail("Discontinuous timecode, must use index mode");
    }
    if (time < record.start_time) {
        if (time < record.start_time - kTicksPerSecond)
            return host.fail("Discontinuous timecode, must use index mode");
        const int64_t first = record.entries[0].time;
        const int64_t second = record.entry_count > 1 ? record.entries[1].time : record.end_time;
        // Small jitter at a group boundary is pulled onto the start. If the first two entries are
        // 900,900 ticks apart, a time up to 450,450 ticks early becomes start_time.
        if (time >= record.start_time - ((second - first) >> 1)) time = record.start_time;
    }
    const int32_t found = record.entry_count > 0 ? entry_at(record, time) : -1;
    if (found < 0) {
        // The clock advances even without a picture, so the next step goes on from here instead of
        // trying the same time again. Entry 0 keeps sr_entry a valid index for step_sr_frame.
        playback.sr_clock = time;
        gop.sr_entry = 0;
        return kNoData;
    }
    // An interpolated time is kept, as the entry's own time would undo the pulldown cadence.
    // Otherwise the clock takes the entry's time, so small differences do not add up from frame to
    // frame.
    playback.sr_clock = interpolated ? time : record.entries[size_t(found)].time;
    gop.sr_entry = found;
    return kOk;
}

// Shows a picture already in the buffers in place of one that cannot be decoded. previous_type
// must be the type of the picture before the step, because it selects the buffer set. With
// mpeg2_no_reorder nothing is output and only the substitute's fields are set.
void deliver_sr_substitute(mpegInInfo& info, uint32_t previous_type) {
    VideoState& video = video_of(info);
    if (!info.context->options.mpeg2_no_reorder) {
        const PictureBuffers& buffers = video.buffers;
        // The AVC decoder's pictures come out in display order, each into the same set of buffers.
        if (previous_type == PICTURE_B || video.format.codec == VideoCodec::avc) {
            const Planes planes = buffers.sets[buffers.decode_set];
            output_picture(info, &planes);
        } else if (video.decoder.held_ready) {
            const Planes planes = buffers.sets[buffers.display_set];
            output_picture(info, &planes);
        } else {
            output_picture(info, nullptr);
        }
    }
    // No coded data belongs to a substitute, so pointer and size are cleared together; otherwise
    // they would still describe the previous picture.
    info.picture_substituted = 1;
    info.coded_frame = nullptr;
    info.coded_frame_size = 0;
}

// Moves on by one frame in one of three ways: a substitute where there is no decodable entry, the
// picture the decoder already holds, or a newly decoded one. With deliver false the state advances
// in the same way but no picture is handed out.
Status step_sr_frame(mpegInInfo& info, bool deliver) {
    VideoState& video = video_of(info);
    GopReader& gop = gop_of(info);
    VideoDecoder& decoder = video.decoder;
    const uint32_t previous_type = info.picture_type;
    const Status advanced = advance_sr_clock(info);
    if (advanced == kFailed || advanced == kEnd) return advanced;
    const gop_frame_entry& entry = gop.gop_current.entries[size_t(gop.sr_entry)];
    if (advanced == kNoData || entry.undecodable) {
        if (deliver) deliver_sr_substitute(info, previous_type);
        // Needed here as well, because deliver_sr_substitute does not run when deliver is false.
        info.picture_substituted = 1;
        info.temporal_reference = int32_t(entry.temporal_reference);
        // Only an entry that cannot be decoded asks for a resync. A gap in the times (kNoData)
        // skips no coded picture.
        if (advanced != kNoData) video.playback.resync_pending = true;
        decoder.decode_only = decoder.decode_only_request;
        return kOk;
    }
    const auto wanted = int32_t(entry.temporal_reference);
    // Temporal references start again in each group, so the group number has to match too. When
    // both match, the wanted picture is decoded already, and asking the decoder for the next one
    // would look past it.
    if (!info.context->options.mpeg2_no_reorder && decoder.held_gop_number == gop.gop_current.gop_number &&
        decoder.held_temporal_reference == wanted) {
        if (deliver) {
            info.context->functions.redeliver_picture(info);
        } else {
            restore_held_picture_info(info);
        }
        decoder.decode_only = decoder.decode_only_request;
        return kOk;
    }
    return info.context->functions.decode_next_picture(info, wanted, deliver);
}

namespace {

/// Reads the group of the target into the first slot and the one after it into the second, from a clear
/// start of the group reader.
Status read_groups_to(mpegInInfo& info, const GopTarget& target) {
    VideoState& video = video_of(info);
    GopReader& gop = gop_of(info);
    const Host& host = host_of(info);
    const stream_reader& reader = video_reader_of(info);
    const int32_t frame = info.current_frame;
    gop.pending.word = 0;
    gop.pending.nal_length = 0;
    gop.current_gop_slot = 0;
    gop.sr_decoder_started = false;
    gop.coded_following = false;
    // With -1 in both fields, step_sr_frame cannot mistake a picture held from before the seek for
    // the one it wants.
    video.decoder.held_gop_number = -1;
    video.decoder.held_temporal_reference = -1;
    gop_record& first = gop.gop_slots[0];
    gop_record& second = gop.gop_slots[1];
    // place_target judges by data_length and entry_count whether there is a second group, so
    // leftovers from an earlier seek must not remain if the read below finds none.
    clear_gop_record(second);
    if (read_gop(info, 0, target.start, false, 0, target.seek) != kOk)
        return host.fail("Unable to find frame %d", int{frame});
    if (take_next_group(info) != kOk) return kFailed;
    // Having no second group is acceptable as long as the target may lie in the first; only
    // kFailed ends the seek here.
    const Status read = read_gop(info, 1, first.end_time, first.anchor_decodable != 0, 1, false);
    if (read == kFailed) return kFailed;
    if (read != kOk || target.by_display || target.time < first.end_time) return kOk;
    if (second.start_time > first.end_time + kTicksPerSecond) {
        return host.fail("Unable to find frame %d, must use index mode", int{frame});
    }
    // Slides the pair along one group at a time. For groups A, B and C with the target in C, the
    // slots go from A and B to B and C. The first slot's group is the current one each time, while
    // the second waits in the fifo for place_target. If the data ends first, place_target treats
    // the target as past the end.
    while (target.time >= second.end_time && reader.good()) {
        move_gop_record(info, 1);
        clear_gop_record(second);
        if (take_next_group(info) != kOk) return kFailed;
        // Numbering on from the group just moved keeps group numbers consecutive, so that they
        // tell apart pictures with equal temporal references.
        const int32_t number = first.gop_number + 1;
        if (read_gop(info, 1, first.end_time, first.anchor_decodable != 0, number, false) != kOk) {
            return host.fail("Unable to find frame %d", int{frame});
        }
    }
    return kOk;
}

/// Where the target stands in the two groups read.
struct GopPlace {
    int slot = 0;
    // -1 means not placed yet; place_target relies on this to know whether the display offset has
    // already settled the entry.
    int32_t index = -1;
    bool past_end = false;  ///< After the last entry: the last picture stands in for it.
};

/// The slot and entry of the target; the second slot becomes the current group when it holds it.
Status place_target(mpegInInfo& info, const GopTarget& target, GopPlace& place) {
    VideoState& video = video_of(info);
    GopReader& gop = gop_of(info);
    const gop_record& first = gop.gop_slots[0];
    const gop_record& second = gop.gop_slots[1];
    const int64_t half = video.timeline.frame_duration / 2;
    if (target.by_display) {
        place.index = first.i_entry + target.display_offset;
        if (place.index >= first.entry_count && second.entry_count > 0) {
            place.index -= first.entry_count;
            place.slot = 1;
        }
        if (place.index < 0 || place.index >= gop.gop_slots[size_t(place.slot)].entry_count) {
            return host_of(info).fail("Unable to find frame %d", int{info.current_frame});
        }
    } else if (target.time >= first.end_time - half && second.data_length != 0 &&
               target.time >= second.start_time - half) {
        // Half a frame of tolerance lets a target just short of the boundary take the second
        // group. A target in a gap between the groups meets only the first test, stays with the
        // first slot and is then past its end.
        place.slot = 1;
    }
    const gop_record& chosen = gop.gop_slots[size_t(place.slot)];
    // Taking the group makes gop_current agree with the chosen slot; finish_sr_seek and the clock
    // look up sr_entry in gop_current, not in the slots.
    if (place.slot == 1 && take_next_group(info) != kOk) return kFailed;
    if (place.index >= 0) return kOk;
    if (target.time >= chosen.end_time) {
        place.index = chosen.entry_count - 1;
        place.past_end = true;
    } else {
        // A target ahead of the first entry's window takes entry 0 rather than failing.
        place.index = std::max(entry_at(chosen, target.time), 0);
    }
    return kOk;
}

/// What the decoder is asked for to reach the entry: an AVC picture by its time, a picture by how many of
/// its type come before it, or one by how often its temporal reference came before.
start_request request_for(const VideoState& video, const GopPlace& place) {
    const GopReader& gop = *video.gop;
    const gop_record& first = gop.gop_slots[0];
    const gop_frame_entry& entry = gop.gop_slots[size_t(place.slot)].entries[size_t(place.index)];
    const auto wanted = int32_t(entry.temporal_reference);
    // This has to come before counts_types, which lists AVC too: there wanted would be a picture
    // type instead of a temporal reference.
    if (video.format.codec == VideoCodec::avc) return start_request{.count = 1, .wanted = wanted};
    int32_t count = 0;
    if (counts_types(video.format.codec)) {
        for (int s = 0; s <= place.slot; ++s) {
            const gop_record& record = gop.gop_slots[size_t(s)];
            const int32_t last = s == place.slot ? place.index : record.entry_count - 1;
            for (int32_t i = 0; i <= last; ++i) {
                const gop_frame_entry& counted = record.entries[size_t(i)];
                // Placeholders are places without a picture, so the decoder never counts them.
                // With I, P, P, P in the first group and the target the second P of the second
                // group, the count is 3 + 2 = 5.
                count += !counted.placeholder && counted.picture_type == entry.picture_type;
            }
        }
        // A placeholder does not count itself, which could leave 0; the request asks for at least
        // one picture.
        return start_request{.count = std::max(count, 1), .wanted = entry.picture_type};
    }
    // The 1 is the target itself. If it has temporal reference 5 in the second group, a picture 5
    // in the first group raises the count to 2, while a shorter first group without one leaves it
    // at 1.
    count = 1;
    if (place.slot == 1) {
        // The decoder gives the pictures there are, not the places that no picture took.
        for (int32_t i = 0; i < first.entry_count; ++i) {
            const gop_frame_entry& counted = first.entries[size_t(i)];
            if (!counted.placeholder && int32_t(counted.temporal_reference) == wanted) ++count;
        }
    }
    return start_request{.count = count, .wanted = wanted};
}

}  // namespace

// Reads the groups, places the target and fills in the plan without decoding anything. It also
// sets sr_clock and sr_entry, from which advance_sr_clock goes on after the seek.
Status seek_in_gops(mpegInInfo& info, const GopTarget& target, SeekPlan& plan) {
    VideoState& video = video_of(info);
    GopReader& gop = gop_of(info);
    if (read_groups_to(info, target) != kOk) return kFailed;
    const gop_record& first = gop.gop_slots[0];
    // The key is taken from the first slot even when the target is in the second, since
    // request_for counts pictures from the first group on.
    plan.key = SeekPoint{.time = first.entries[size_t(std::clamp(first.i_entry, 0, kMaxGopEntries - 1))].time,
                         .position = first.start_position,
                         .published_time = first.timecode_time};

    GopPlace place;
    if (place_target(info, target, place) != kOk) return kFailed;
    const gop_record& chosen = gop.gop_slots[size_t(place.slot)];
    const gop_frame_entry& entry = chosen.entries[size_t(place.index)];
    // Past the end, the clock keeps the time asked for, so that the next step starts from the
    // sought frame and not from the last entry.
    video.playback.sr_clock = place.past_end ? target.time : entry.time;
    gop.sr_entry = place.index;
    if (place.past_end) info.picture_substituted = 1;
    if (entry.placeholder) {
        // A display position that no picture has shows the nearest picture before it that decodes.
        for (int32_t earlier = place.index - 1; earlier >= 0; --earlier) {
            const gop_frame_entry& before = chosen.entries[size_t(earlier)];
            if (before.undecodable) continue;
            GopPlace shown = place;
            shown.index = earlier;
            // Only the request points at the earlier picture. The clock, sr_entry and plan.target
            // stay at the placeholder, so stepping on from here is not thrown back.
            plan.request = request_for(video, shown);
            plan.repeats_earlier = true;
            break;
        }
    }
    // Also reached by a placeholder with no decodable entry before it in its own group; the search
    // does not go back into the other slot.
    if (!plan.repeats_earlier) plan.request = request_for(video, place);
    plan.target =
        SeekPoint{.time = entry.time, .position = entry.position, .published_time = chosen.timecode_time};
    return kOk;
}

// Expects seek_in_gops to have run, as it uses the gop_current and sr_entry left by it. A splitter
// instance gets the published times and no decoding.
Status finish_sr_seek(mpegInInfo& info, const SeekPlan& plan) {
    mpegInContext& context = *info.context;
    VideoState& video = video_of(info);
    Playback& playback = video.playback;
    publish_plan(info, plan);
    if (context.options.splitter_instance()) return kOk;
    GopReader& gop = gop_of(info);
    gop.current_gop_slot = 0;
    const gop_frame_entry& entry = gop.gop_current.entries[size_t(gop.sr_entry)];
    // Nothing can be decoded for this entry, so an empty picture is output and the entry's own
    // type and temporal reference are reported. With repeats_earlier the request names a different
    // picture, and decoding goes ahead.
    if (entry.undecodable && !plan.repeats_earlier) {
        flip_picture_buffers(info);
        output_picture(info, nullptr);
        info.picture_type = entry.picture_type;
        info.picture_coding_type = entry.picture_type;
        info.temporal_reference = int32_t(entry.temporal_reference);
        info.picture_substituted = 1;
        info.coded_frame = nullptr;
        info.coded_frame_size = 0;
        video.decoder.held_frame_number = -1;
        playback.delivered_time = plan.target.time;
        return kOk;
    }
    VideoDecoder& decoder = video.decoder;
    decoder.decode_only_request = false;
    decoder.counting = true;
    const Status started = context.functions.start_decode(info, plan.request);
    // Cleared before the status is looked at, so that counting does not stay on after a failed
    // start.
    decoder.counting = false;
    if (started != kOk) {
        playback.resync_pending = true;
        return kFailed;
    }
    playback.delivered_time = plan.target.time;
    // Set after the decode so that the fields describe the sought frame, not the earlier picture
    // shown in its place.
    if (plan.repeats_earlier) {
        info.picture_substituted = 1;
        info.temporal_reference = int32_t(entry.temporal_reference);
        info.coded_frame = nullptr;
        info.coded_frame_size = 0;
    }
    // A read error fails the seek even when the decoder reported success.
    return video_reader_of(info).error ? kFailed : kOk;
}

}  // namespace trovix
