// The seeks that find a frame's position by other means than the scan: the index, fixed frame sizes, and
// the host's own frame records.
#include <optional>
#include <vector>

#include "instance/context/stream_tables.h"
#include "video/index/video_index.h"
#include "video/seek/seek_plan.h"
#include "video/seek/sr_frames.h"
#include "video/video_state.h"

namespace trovix {
namespace {

bool counts_types(VideoCodec codec) {
    return codec == VideoCodec::avc || codec == VideoCodec::hevc || codec == VideoCodec::mpeg4 ||
           codec == VideoCodec::prores;
}

int32_t picture_type_of(const externalFrameInfo& record) {
    const uint8_t type = record.flags & EXT_FRAME_TYPE_MASK;
    return type == EXT_FRAME_I ? PICTURE_I : type == EXT_FRAME_P ? PICTURE_P : PICTURE_B;
}

/// A frame shown before the target is coded at most this far after it: the records' display offsets are
/// signed bytes.
constexpr int64_t kMostCodedAfter = 128;

/// The frame coded at `coded`, as the host's record and the picture type of the frame, for the count of
/// the pictures shown before a target.
struct CodedFrameKind {
    externalFrameInfo record{};
    int32_t picture_type = 0;
};

/// The start request's count for the frame shown at `frame` and coded at `stored`, from the key frame coded
/// at `key` on: the decoders of the codecs counted by picture type give their pictures in display order, so
/// those of the target's type that come out ahead of it are the ones shown before it, whether coded before
/// it or after it (the B pictures of a pyramid). `kind_of(coded, kind)` fills the kind of a coded frame,
/// false when it cannot. Nothing coded after the target's next intra frame shown after it is shown before
/// it. Empty when a kind cannot be had.
template <typename KindOf>
std::optional<int32_t> count_shown_before(const mpegInInfo& info, int32_t frame, int32_t stored, int32_t key,
                                          int32_t wanted, KindOf&& kind_of) {
    int32_t count = 1;
    const int64_t end = std::min<int64_t>(info.frame_count, int64_t{frame} + kMostCodedAfter);
    for (int32_t coded = key; coded < end; ++coded) {
        CodedFrameKind kind;
        if (!kind_of(coded, kind)) return std::nullopt;
        if (coded == stored) continue;
        const int64_t shown = int64_t{coded} + kind.record.temporal_offset;
        if (coded > stored && shown > frame && kind.picture_type == PICTURE_I) break;
        if (shown < frame && kind.picture_type == wanted) ++count;
    }
    return count;
}

Status fail_index(mpegInInfo& info) {
    video_reader_of(info).error = true;
    return kFailed;
}

/// The entry of a frame: past the unset entries in front, and for MXF past the frames before the origin.
int32_t entry_of_frame(mpegInInfo& info, int32_t frame) {
    int32_t entry = video_of(info).timeline.leading_unset_entries + frame;
    if (info.context->source.kind.is_mxf) {
        if (const stream_table_entry* stream = selected_entry(info, StreamKind::video)) {
            entry += static_cast<int32_t>(std::clamp<int64_t>(stream->origin, 0, INT32_MAX / 2));
        }
    }
    return entry;
}

/// Stands the reader on the `ordinal`-th picture that starts in the packet at `position`.
Status position_on_picture(mpegInInfo& info, int64_t position, uint8_t ordinal) {
    stream_reader& reader = video_reader_of(info);
    PictureScan& scan = video_of(info).scan;
    scan.picture_clock = kNoTime;
    scan.gop_time = kNoTime;
    if (!reader.seek_stream_reader(position) && reader.error) return kFailed;
    for (uint8_t skipped = 1; skipped < ordinal; ++skipped) {
        if (next_picture_with_time(info) != kOk) return fail_index(info);
    }
    return kOk;
}

/// SR mode: from the key picture's group on. A frame shown before its key picture needs the group before.
Status seek_frame_index_sr(mpegInInfo& info, int32_t target_number, int32_t key_number) {
    if (target_number < key_number) {
        // The group before is the first that an entry in front of this group's own entries refers to.
        int32_t earlier = key_number;
        for (int32_t number = target_number - 1; number >= 0 && earlier == key_number; --number) {
            earlier = find_reference_entry(info, number);
            if (earlier < 0) return fail_index(info);
        }
        key_number = earlier;
    }
    video_index_entry key;
    if (get_video_entry(info, key_number, key) != kOk) return fail_index(info);
    stream_reader& reader = video_reader_of(info);
    video_of(info).scan.picture_clock = kNoTime;
    if (!reader.seek_stream_reader(key.packet_position) && reader.error) return fail_index(info);
    SeekPlan plan;
    const GopTarget target{.start = key.timestamp,
                           .seek = true,
                           .by_display = true,
                           .display_offset = target_number - key_number};
    if (seek_in_gops(info, target, plan) != kOk) return kFailed;
    return finish_sr_seek(info, plan);
}

Status seek_sr_from_here(mpegInInfo& info, const GopTarget& target) {
    SeekPlan plan;
    if (seek_in_gops(info, target, plan) != kOk) return kFailed;
    return finish_sr_seek(info, plan);
}

}  // namespace

namespace {

/// Where the picture decoded next after those from entry `first` to entry `last` begins, when it begins a
/// packet of its own; -1 otherwise. Up to there the decoder is fed what a seek to `last` needs.
int64_t first_unneeded_position(mpegInInfo& info, int32_t first, int32_t last) {
    constexpr int32_t kLookAhead = 64;
    video_index_entry entry;
    int32_t latest = -1;
    for (int32_t number = first; number <= last; ++number) {
        if (get_video_entry(info, number, entry) != kOk) return -1;
        latest = std::max(latest, entry.decode_number);
    }
    const auto count = static_cast<int32_t>(info.context->video_index.count);
    for (int32_t number = last + 1; number < count && number <= last + kLookAhead; ++number) {
        if (get_video_entry(info, number, entry) != kOk) return -1;
        if (entry.decode_number == int64_t{latest} + 1)
            return entry.picture_in_packet == 1 ? entry.packet_position : -1;
    }
    return -1;
}

/// The run of pictures from the key picture on, in coded order, that a seek to entry `target_number` may let
/// the decoder leave undecoded where nothing refers to them (SeekPlan::pass_over): in MPEG-1/2 those read
/// before the target, whose B pictures are shown before it; in AVC those that are all shown before it.
uint32_t pictures_to_pass_over(mpegInInfo& info, int32_t first, int32_t target_number,
                               const video_index_entry& key, const video_index_entry& target) {
    constexpr int32_t kLookAhead = 64;
    constexpr int32_t kMostPictures = 1024;
    const VideoCodec codec = video_of(info).format.codec;
    if (codec != VideoCodec::mpeg && codec != VideoCodec::avc) return 0;
    const int32_t end = target.decode_number;
    // Numbers read from an index file may lie anywhere in their range.
    if (end <= key.decode_number || int64_t{end} - key.decode_number > kMostPictures) return 0;
    // Which of the pictures coded from the key picture up to the target's are in the index, and where.
    std::vector<int32_t> shown_at(size_t(end - key.decode_number), -1);
    const auto count = static_cast<int32_t>(info.context->video_index.count);
    video_index_entry entry;
    for (int32_t number = first; number < count && number <= target_number + kLookAhead; ++number) {
        if (get_video_entry(info, number, entry) != kOk) return 0;
        if (entry.decode_number >= key.decode_number && entry.decode_number < end)
            shown_at[size_t(entry.decode_number - key.decode_number)] = number;
    }
    uint32_t run = 0;
    for (const int32_t number : shown_at) {
        if (number < 0 || (codec == VideoCodec::avc && number >= target_number)) break;
        ++run;
    }
    return run;
}

}  // namespace

Status seek_frame_index(mpegInInfo& info, int32_t frame) {
    VideoState& video = video_of(info);
    const int32_t target_number = entry_of_frame(info, frame);
    int32_t key_number = find_reference_entry(info, target_number);
    if (key_number < 0) return fail_index(info);
    if (info.avc_present && info.i_frames_are_keys > 1) {
        const int32_t earlier =
            find_reference_entry(info, std::max(target_number - int32_t(info.i_frames_are_keys), 0));
        if (earlier < 0) return fail_index(info);
        key_number = std::min(key_number, earlier);
    }
    video_index_entry key;
    video_index_entry target;
    if (get_video_entry(info, key_number, key) != kOk ||
        get_video_entry(info, target_number, target) != kOk) {
        return fail_index(info);
    }
    SeekPlan plan;
    plan.key = SeekPoint{.time = key.timestamp, .position = key.packet_position};
    plan.target = SeekPoint{.time = target.timestamp, .position = target.packet_position};
    video.playback.key_frame = frame - (target_number - key_number);
    if (info.context->options.sr_mode) return seek_frame_index_sr(info, target_number, key_number);

    // The pictures shown before the key picture but decoded after it come out of the decoder too.
    int32_t first = key_number;
    video_index_entry entry;
    while (first > 0) {
        if (get_video_entry(info, first - 1, entry) != kOk) return fail_index(info);
        if (entry.decode_number <= key.decode_number) break;
        --first;
    }
    const bool by_type = counts_types(video.format.codec);
    const int32_t wanted = by_type ? target.picture_type : target.temporal_reference;
    int32_t count = 1;
    for (int32_t number = first; number < target_number; ++number) {
        if (get_video_entry(info, number, entry) != kOk) return fail_index(info);
        if ((by_type ? entry.picture_type : entry.temporal_reference) == wanted) ++count;
    }
    plan.request = start_request{.count = count, .wanted = wanted};
    if (by_type) plan.needed_end = first_unneeded_position(info, first, target_number);
    plan.pass_over = pictures_to_pass_over(info, first, target_number, key, target);
    video.scan.picture_clock = target.timestamp;
    if (position_on_picture(info, key.packet_position, key.picture_in_packet) != kOk) return kFailed;
    plan.key.position =
        key.picture_in_packet > 1 ? video_reader_of(info).packet_position() : key.packet_position;
    return finish_seek(info, plan);
}

Status locate_frame_index(mpegInInfo& info, int32_t frame) {
    VideoState& video = video_of(info);
    Playback& playback = video.playback;
    const int32_t target_number = entry_of_frame(info, frame);
    video_index_entry target;
    if (get_video_entry(info, target_number, target) != kOk) return fail_index(info);
    info.picture_coding_type = target.picture_type;
    if (position_on_picture(info, target.packet_position, target.picture_in_packet) != kOk) return kFailed;
    playback.target_position = target.packet_position;
    playback.target_time = target.timestamp > 0 ? target.timestamp : frame_time(info, frame);
    // The key entry's number counts from entry 0, as the target's does.
    const int32_t key_number = find_reference_entry(info, target_number);
    if (key_number < 0) return fail_index(info);
    video_index_entry key;
    if (get_video_entry(info, key_number, key) != kOk) return fail_index(info);
    if (position_on_picture(info, key.packet_position, key.picture_in_packet) != kOk) return kFailed;
    playback.key_position = key.packet_position;
    const int32_t key_frame = key_number - video.timeline.leading_unset_entries;
    playback.key_time = key.timestamp > 0 ? key.timestamp : frame_time(info, std::max(key_frame, 0));
    playback.split_time = playback.key_time;
    info.published_target_time = playback.target_time;
    info.published_key_time = playback.key_time;
    return kOk;
}

Status seek_frame_fixed_size(mpegInInfo& info, int32_t frame, int64_t size) {
    VideoState& video = video_of(info);
    int64_t position = video.timeline.video_start_byte;
    if (!info.open_ended && frame != 0) position += video.timeline.fixed_frame_header + int64_t{frame} * size;
    SeekPlan plan;
    const int64_t time = int64_t{frame} * video.timeline.frame_duration;
    plan.key = SeekPoint{.time = time, .position = position, .published_time = time};
    plan.target = plan.key;
    const VideoCodec codec = video.format.codec;
    const bool keyed = codec == VideoCodec::avc || codec == VideoCodec::hevc || codec == VideoCodec::prores;
    plan.request = start_request{.count = 1, .wanted = keyed ? 1 : 0};
    // Each frame of one size is a group of its own, which begins at the frame's time.
    if (info.context->options.sr_mode) {
        stream_reader& reader = video_reader_of(info);
        if (!reader.seek_stream_reader(position) && reader.error) return kFailed;
        return seek_sr_from_here(info, GopTarget{.time = time, .start = time, .seek = true});
    }
    return finish_seek(info, plan);
}

Status seek_frame_external(mpegInInfo& info, int32_t frame) {
    VideoState& video = video_of(info);
    const Host& host = host_of(info);
    externalFrameInfo record{};
    const int32_t stored = coded_frame_for_display(info, frame, record);
    if (stored < 0) {
        host.fail("Unable to find frame %d", int{frame});
        return kNoData;
    }
    externalFrameInfo key_record{};
    const int32_t key = reference_frame_external(info, stored, record, key_record);
    if (key < 0) {
        host.fail("Unable to find ref frame for frame %d", int{frame});
        return kNoData;
    }
    video.scan.key_frame = false;
    if (info.context->options.sr_mode) {
        stream_reader& reader = video_reader_of(info);
        if (!reader.seek_stream_reader(key) && reader.error) return kFailed;
        const GopTarget target{.time = frame_time(info, frame),
                               .start = frame_time(info, key + key_record.temporal_offset),
                               .seek = true};
        return seek_sr_from_here(info, target);
    }
    stream_reader& reader = video_reader_of(info);
    const bool by_type = counts_types(video.format.codec);
    int32_t wanted = 0;
    int32_t count = 1;
    if (stored == key) {
        if (by_type) {
            wanted = 1;
        } else {
            reader.seek_stream_reader(key);
            if (next_picture_header(info) != kOk) return host.fail("Unable to find frame %d", int{frame});
            wanted = info.temporal_reference;
        }
    } else if (by_type) {
        wanted = picture_type_of(record);
        const auto shown_before =
            count_shown_before(info, frame, stored, key, wanted, [&](int32_t coded, CodedFrameKind& kind) {
                const int32_t answer = info.extFrameGetFrameInfo(info.user_handle, coded, &kind.record);
                if (answer != 0) {
                    host.fail("extFrameGetFrameInfo returned %d for frame %d", int{answer}, int{coded});
                    return false;
                }
                kind.picture_type = picture_type_of(kind.record);
                return true;
            });
        if (!shown_before) return kNoData;
        count = *shown_before;
    } else {
        reader.seek_stream_reader(stored);
        if (next_picture_header(info) != kOk) return host.fail("Unable to find frame %d", int{frame});
        wanted = info.temporal_reference;
        reader.seek_stream_reader(key);
        for (int32_t between = key; between < stored; ++between) {
            if (next_picture_header(info) != kOk) break;
            if (info.temporal_reference == wanted) ++count;
        }
    }
    if (!reader.seek_stream_reader(key) && reader.error) return kFailed;
    const start_request request{.count = count, .wanted = wanted};
    if (info.context->functions.start_decode(info, request) != kOk) return kFailed;
    return reader.error ? kFailed : kOk;
}

Status seek_frame_user_io(mpegInInfo& info, int32_t frame) {
    VideoState& video = video_of(info);
    const Host& host = host_of(info);
    if (info.frame_count == 0) return host.fail("Unable to seek to frame %d", int{frame});
    const int64_t bytes_per_frame = info.file_length / info.frame_count;
    externalFrameInfo record{};
    const int32_t stored = coded_frame_for_display(info, frame, record);
    if (stored < 0) return host.fail("Unable to seek to frame %d", int{frame});
    externalFrameInfo key_record{};
    const int32_t key = reference_frame_external(info, stored, record, key_record);
    if (key < 0) return host.fail("External GetFrameInfo returned an error for frame %d", int{stored});
    stream_reader& reader = video_reader_of(info);
    reader.seek_stream_reader(int64_t{stored} * bytes_per_frame);
    if (next_picture_header(info) != kOk) return host.fail("Unable to seek to frame %d", int{stored});
    const bool by_type = counts_types(video.format.codec);
    const int32_t wanted = by_type ? int32_t(info.picture_type) : info.temporal_reference;
    if (info.context->options.sr_mode) {
        // The groups are read from the key frame on, each frame at its place in the host's count.
        if (!reader.seek_stream_reader(int64_t{key} * bytes_per_frame) && reader.error) return kFailed;
        const int64_t duration = video.timeline.frame_duration;
        const GopTarget target{.time = int64_t{frame} * duration,
                               .start = (int64_t{key} + key_record.temporal_offset) * duration,
                               .seek = true};
        return seek_sr_from_here(info, target);
    }
    int32_t count = 1;
    reader.seek_stream_reader(int64_t{key} * bytes_per_frame);
    if (by_type) {
        // The pictures are read one after the other from the key frame on, the display places taken from
        // the host's records.
        bool ended = false;
        int32_t unknown = key;
        const auto shown_before =
            count_shown_before(info, frame, stored, key, wanted, [&](int32_t coded, CodedFrameKind& kind) {
                unknown = coded;
                if (!info.extFrameGetFrameInfo ||
                    info.extFrameGetFrameInfo(info.user_handle, coded, &kind.record))
                    return false;
                ended = ended || next_picture_header(info) != kOk;
                // Past the end of the data nothing more comes out of the decoder.
                kind.picture_type = ended ? 0 : int32_t(info.picture_type);
                return true;
            });
        if (!shown_before)
            return host.fail("External GetFrameInfo returned an error for frame %d", int{unknown});
        count = *shown_before;
    } else {
        for (int32_t between = key; between < stored; ++between) {
            if (next_picture_header(info) != kOk) break;
            if (info.temporal_reference == wanted) ++count;
        }
    }
    SeekPlan plan;
    plan.key = SeekPoint{.time = int64_t{key} * video.timeline.frame_duration,
                         .position = int64_t{key} * bytes_per_frame};
    plan.target = SeekPoint{.time = int64_t{frame} * video.timeline.frame_duration,
                            .position = int64_t{stored} * bytes_per_frame,
                            .published_time = 0};
    plan.request = start_request{.count = count, .wanted = wanted};
    return finish_seek(info, plan);
}

bool holds_anchor_behind_gap(mpegInInfo& info, int32_t frame) {
    const VideoState& video = video_of(info);
    const mpegInContext& context = *info.context;
    if (!context.options.index_mode || context.options.mpeg2_no_reorder || frame < 1 ||
        video.format.codec != VideoCodec::mpeg)
        return false;
    const uint32_t held = video.decoder.held_picture_record.temporal_reference;
    video_index_entry before;
    video_index_entry entry;
    if (get_video_entry(info, entry_of_frame(info, frame - 1), before) != kOk ||
        get_video_entry(info, entry_of_frame(info, frame), entry) != kOk)
        return false;
    return entry.temporal_reference > before.temporal_reference + 1 && held == entry.temporal_reference;
}

}  // namespace trovix
