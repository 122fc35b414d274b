// The index-mode scan of the video stream: one entry per picture, sorted into display order, then timed and
// linked to the pictures it depends on.
#include <algorithm>
#include <vector>

#include "video/index/video_index.h"
#include "video/setup/video_setup.h"
#include "video/video_state.h"

namespace trovix {
namespace {

// Sets the reader's error flag along with the status, so that code which looks at the flag, as
// sort_into_display_order does after a search, learns of the failure too.
Status fail_scan(mpegInInfo& info) {
    video_reader_of(info).error = true;
    return kFailed;
}

/// VOPs carry no temporal reference: a B-VOP is shown before the anchor VOP that precedes it in decode order
/// (ISO/IEC 14496-2 6.1.3.6), and each anchor once the next anchor is decoded. The last anchor of a run ends
/// it, since the B-VOPs that follow the next I-VOP are shown after it and before that I-VOP.
std::vector<video_index_entry> in_vop_display_order(const std::vector<video_index_entry>& run) {
    std::vector<video_index_entry> shown;
    shown.reserve(run.size());
    // Points into `run`, which stays unchanged while the loop fills `shown`, so the pointer
    // remains valid up to the last push.
    const video_index_entry* held = nullptr;
    for (const video_index_entry& entry : run) {
        if (entry.picture_type == PICTURE_B) {
            shown.push_back(entry);
            continue;
        }
        // Decode order I0 P3 B1 B2 P6 B4 B5 comes out as I0 B1 B2 P3 B4 B5 P6: P3 releases I0, the
        // two B-VOPs pass straight through, P6 releases P3, and the end of the run releases P6.
        if (held) shown.push_back(*held);
        held = &entry;
    }
    if (held) shown.push_back(*held);
    return shown;
}

/// Puts each run from an I picture up to the next into display order.
Status sort_into_display_order(mpegInInfo& info, int32_t count) {
    int32_t display = 0;
    video_index_entry entry;
    while (display < count) {
        const int32_t first = find_next_key_index_entry(info, display);
        if (first < 0) {
            if (video_reader_of(info).error) return kFailed;
            break;
        }
        int32_t last = first + 1 < count ? find_next_key_index_entry(info, first + 1) : -1;
        if (video_reader_of(info).error) return kFailed;
        last = last < 0 ? count - 1 : last - 1;
        if (walk_video_index_entries(info, first, last) != kOk) return kFailed;
        for (int32_t number = first; number <= last; ++number) {
            if (get_video_entry(info, number, entry) != kOk) return fail_scan(info);
            // Numbered after the run was rearranged, so the number follows the new position.
            // decode_number keeps the value from the scan and still tells the place in decode
            // order.
            entry.display_number = display++;
            if (put_video_entry(info, number, entry) != kOk) return fail_scan(info);
        }
    }
    return kOk;
}

/// Restores the host's AVC key-picture setting, which the scan suspends, however the scan ends.
class SuspendedSetting {
public:
    // Zeroes the setting and remembers its old value. The object holds a reference, so the setting
    // must outlive it, and copying is deleted so that the value is put back by one owner.
    explicit SuspendedSetting(uint32_t& setting) : setting_(setting), saved_(std::exchange(setting, 0)) {}
    SuspendedSetting(const SuspendedSetting&) = delete;
    SuspendedSetting& operator=(const SuspendedSetting&) = delete;
    ~SuspendedSetting() { setting_ = saved_; }

private:
    uint32_t& setting_;
    uint32_t saved_;
};

}  // namespace

// A failure comes back as the status alone; setting the reader's error flag is left to the caller.
Status get_video_entry(mpegInInfo& info, int32_t number, video_index_entry& entry) {
    return info.context->functions.get_video_index_entry(info, number, entry);
}

Status put_video_entry(mpegInInfo& info, int32_t number, const video_index_entry& entry) {
    return info.context->functions.put_video_index_entry(info, number, entry);
}

// The order of the steps matters. Entries are stored in decode order, sorted, and then timed and
// linked, because finish_video_index adds up durations along the display order and stores
// references as entry numbers, which a later sort would make wrong.
Status build_video_index(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    VideoState& video = video_of(info);
    stream_reader& reader = video_reader_of(info);
    if (context.source.kind.is_ifo) return kOk;
    {
        // The enclosing block limits the suspension to the scan and the sort: finish_video_index
        // below already runs with the host's value again, and an early return restores it too.
        SuspendedSetting suspended(info.i_frames_are_keys);
        if (!info.quiet_search) context.host.inform("Searching for video frames...");
        reader.seek_stream_reader(video.timeline.video_start_byte, true);
        info.frame_count = 0;
        context.video_index.count = 0;
        int32_t count = 0;
        bool b_seen = false;
        bool key_seen = false;
        PacketOrdinal ordinal(has_packets(info));
        ScanProgress progress(info, info.file_length, "%u frames found, %d%% complete");
        for (Status found = next_picture_header(info); found == kOk && context.abort_flag == 0;
             found = next_picture_header(info)) {
            key_seen = key_seen || info.picture_type == PICTURE_I;
            if (!key_seen) continue;
            const PictureScan& scan = video.scan;
            // These flags travel in reference_entry until finish_video_index overwrites them with
            // the number of a reference; the duration functions read them from there before that.
            uint32_t flags = 0;
            if (scan.key_frame) flags |= kEntryKeyFrame;
            if (info.repeat_first_field) flags |= kEntryExtraField;
            // Both numbers start as the position in decode order. If no B picture turns up, the
            // sort is skipped and they stay equal.
            const video_index_entry entry{
                .packet_position = scan.picture_packet_position,
                .picture_in_packet = ordinal.next(scan.picture_packet_position),
                .picture_type = static_cast<uint8_t>(info.picture_type),
                .temporal_reference = static_cast<uint16_t>(info.temporal_reference),
                .reference_entry = static_cast<int32_t>(flags),
                .decode_number = count,
                .display_number = count,
                .timestamp = scan.header_pts};
            b_seen = b_seen || info.picture_type == PICTURE_B;
            if (put_video_entry(info, count, entry) != kOk) return fail_scan(info);
            // Raised after the entry was stored, so the count does not cover an entry whose write
            // failed. The searches and finish_video_index take their upper bound from it.
            context.video_index.count = static_cast<uint32_t>(++count);
            if (!progress.update(reader.byte_position(), static_cast<uint32_t>(count)))
                return fail_scan(info);
        }
        if (context.abort_flag != 0) return fail_scan(info);
        // Failing to find another header is also how the loop ends at the end of the data, so that
        // status is not an error in itself; the reader's flag tells the two apart.
        if (reader.error) return kFailed;
        if (b_seen && sort_into_display_order(info, count) != kOk) return kFailed;
    }
    if (finish_video_index(info) != kOk) return kFailed;
    // The byte searches of the splitter end where the data ends.
    video.timeline.video_end_byte = end_of_data(info);
    const int32_t leading = video.timeline.leading_unset_entries;
    video_index_entry entry;
    if (get_video_entry(info, leading, entry) != kOk) return fail_scan(info);
    info.video_start_time = entry.timestamp;
    if (get_video_entry(info, leading + int32_t(info.frame_count) - 1, entry) != kOk) return fail_scan(info);
    // The time at which the last entry starts; its own duration is not added.
    info.video_end_time = entry.timestamp;
    info.frame_count = context.video_index.count;
    if (remove_video_index_gaps(info) != kOk) return fail_scan(info);
    return kOk;
}

// One pass in display order gives each entry the sum of the durations before it and replaces its
// flags by a reference. It needs the flags as the scan left them: run again on the same index, it
// would take entry numbers for flags.
Status finish_video_index(mpegInInfo& info) {
    VideoState& video = video_of(info);
    const int32_t count = static_cast<int32_t>(info.context->video_index.count);
    video.timeline.first_i_time = kNoTime;
    video.timeline.first_picture_extra_field = false;
    // Has to come before the loop, which overwrites the timestamps and flags that this call reads.
    // A negative result means that an entry could not be read.
    int64_t running = first_video_timestamp(info);
    if (running < 0) return kFailed;
    int32_t latest_anchor = find_next_key_index_entry(info, 0);
    int32_t previous_anchor = -1;
    int32_t anchor_reference = -1;
    info.frame_count = 0;
    video_index_entry entry;
    for (int32_t number = 0; number < count; ++number) {
        if (get_video_entry(info, number, entry) != kOk) return fail_scan(info);
        const auto flags = static_cast<uint32_t>(entry.reference_entry);
        if (number == 0 && (flags & kEntryExtraField) != 0) video.timeline.first_picture_extra_field = true;
        entry.timestamp = running;
        running += index_frame_duration(info, flags);
        if (entry.picture_type == PICTURE_I && video.timeline.first_i_time < 0) {
            video.timeline.first_i_time = entry.timestamp;
        }
        switch (entry.picture_type) {
            case PICTURE_I:
            case PICTURE_P:
                previous_anchor = latest_anchor;
                entry.reference_entry = (flags & kEntryKeyFrame) != 0 ? kNoReference : previous_anchor;
                latest_anchor = number;
                anchor_reference = entry.picture_type == PICTURE_I ? entry.temporal_reference : -1;
                break;
            case PICTURE_B:
                if (previous_anchor < 0) {
                    entry.reference_entry = latest_anchor;
                } else if (anchor_reference < 0) {
                    entry.reference_entry = previous_anchor;
                } else {
                    entry.reference_entry =
                        entry.temporal_reference < anchor_reference ? previous_anchor : latest_anchor;
                }
                break;
            default: break;
        }
        if (put_video_entry(info, number, entry) != kOk) return fail_scan(info);
        ++info.frame_count;
    }
    return kOk;
}

// Takes the flags of the scan, not a finished reference_entry. With a frame of 100 units and a
// field of 50, an entry with the extra field lasts 300 under code 7, or 200 if shows_half_rate
// holds, and 150 under codes other than 6 and 7.
int64_t index_frame_duration(const mpegInInfo& info, uint32_t entry_flags) {
    const VideoTimeline& timeline = video_of(info).timeline;
    const int64_t frame = timeline.frame_duration;
    const bool extra_field = (entry_flags & kEntryExtraField) != 0;
    // When both rates agree, an entry lasts one frame whatever its flags say.
    if (info.frame_rate == info.delivered_frame_rate) return frame;
    switch (info.video_frame_rate_code) {
        case 6: return 2 * frame;
        case 7:
            if (shows_half_rate(info.pulldown_pattern)) return 2 * frame;
            return (extra_field ? 3 : 2) * frame;
        default: return frame + (extra_field ? timeline.field_duration : 0);
    }
}

// Works back from the first entry that has a timestamp. If entries 0 and 1 have none and last 3000
// each, and entry 2 has 10000, the video starts at 4000. A negative result is raised to 0, and
// without packets or timestamps the answer is 0; kNoTime reports a failed read.
int64_t first_video_timestamp(mpegInInfo& info) {
    const int32_t count = static_cast<int32_t>(info.context->video_index.count);
    if (!has_packets(info)) return 0;
    video_index_entry entry;
    int64_t before = 0;
    for (int32_t number = 0; number < count; ++number) {
        if (get_video_entry(info, number, entry) != kOk) return kNoTime;
        if (entry.timestamp >= 0) return std::max<int64_t>(entry.timestamp - before, 0);
        before += index_frame_duration(info, static_cast<uint32_t>(entry.reference_entry));
    }
    return 0;
}

int32_t find_next_key_index_entry(mpegInInfo& info, int32_t number) {
    const auto count = static_cast<int32_t>(info.context->video_index.count);
    video_index_entry entry;
    for (; number < count; ++number) {
        if (get_video_entry(info, number, entry) != kOk) {
            video_reader_of(info).error = true;
            return -1;
        }
        if (entry.picture_type == PICTURE_I) return number;
    }
    return -1;
}

// Rearranges the entries from `first` to `last`, both included. The whole run is read before the
// first write, so a failed read leaves the stored order as it was.
Status walk_video_index_entries(mpegInInfo& info, int32_t first, int32_t last) {
    if (last <= first) return kOk;
    std::vector<video_index_entry> run(static_cast<size_t>(last - first + 1));
    for (int32_t number = first; number <= last; ++number) {
        if (get_video_entry(info, number, run[size_t(number - first)]) != kOk) return fail_scan(info);
    }
    const VideoFormat& format = video_of(info).format;
    if (format.codec == VideoCodec::mpeg4 && !format.mpeg4_short_header) {
        // The result has as many entries as before, since each is pushed once, so the write-back
        // below stays within the vector.
        run = in_vop_display_order(run);
    } else {
        // Compared as signed 16-bit values, 65534 counts as -2 and sorts before 0. The sort is
        // stable, so pictures with equal references keep their decode order.
        std::stable_sort(run.begin(), run.end(), [](const video_index_entry& a, const video_index_entry& b) {
            return static_cast<int16_t>(a.temporal_reference) < static_cast<int16_t>(b.temporal_reference);
        });
    }
    for (int32_t number = first; number <= last; ++number) {
        if (put_video_entry(info, number, run[size_t(number - first)]) != kOk) return fail_scan(info);
    }
    return kOk;
}

// Follows the references back to the entry where they end: 8 to 5 to 2 gives 2 if entry 2 has no
// reference or names itself.
int32_t find_reference_entry(mpegInInfo& info, int32_t number) {
    const bool intra_keys = info.avc_present && info.i_frames_are_keys >= 1;
    const auto count = static_cast<int64_t>(info.context->video_index.count);
    video_index_entry entry;
    // A chain without a repeat visits at most `count` entries, so needing more steps proves a
    // circle.
    for (int64_t steps = 0; steps <= count; ++steps) {
        if (get_video_entry(info, number, entry) != kOk) {
            video_reader_of(info).error = true;
            return -1;
        }
        if (intra_keys && entry.picture_type == PICTURE_I) return number;
        if (entry.reference_entry < 0 || entry.reference_entry == number) return number;
        number = entry.reference_entry;
    }
    // References that run round in a circle: the index is damaged.
    video_reader_of(info).error = true;
    return -1;
}

}  // namespace trovix
