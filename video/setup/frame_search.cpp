// Scan mode: the frame count and the start and end times, found by reading pictures near the start and near
// the end of the file rather than by indexing it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "instance/containers/dvd/dvd_title.h"
#include "instance/containers/mxf/mxf_stream_kinds.h"
#include "instance/context/stream_tables.h"
#include "video/containers/container_video.h"
#include "video/dvd/dvd_video.h"
#include "video/index/video_index.h"
#include "video/video_state.h"

namespace trovix {
namespace {

constexpr int64_t kStartWindow = 0xA00000;
constexpr int64_t kDefaultScanStep = 0x300000;

void reset_picture_times(PictureScan& scan) {
    scan.picture_clock = kNoTime;
    scan.gop_time = kNoTime;
    scan.header_pts = kNoTime;
}

bool seek_video(mpegInInfo& info, int64_t position) {
    reset_picture_times(video_of(info).scan);
    return video_reader_of(info).seek_stream_reader(position, true);
}

int64_t scan_step(const mpegInInfo& info) {
    const int32_t step = info.context->options.scan_step_bytes;
    return step > 0 ? step : kDefaultScanStep;
}

int64_t end_time_of(const mpegInInfo& info, int64_t start, int64_t frames) {
    if (info.delivered_frame_rate <= 0) return start;
    return start +
           static_cast<int64_t>(std::ceil(double(frames) / info.delivered_frame_rate * kTicksPerSecond));
}

/// The leading pictures in front of the first key picture, for `use_all_frames`.
struct LeadingRange {
    int32_t smallest = std::numeric_limits<int32_t>::max();
    int32_t largest = -1;
    int32_t count = 0;

    void add(mpegInInfo& info) {
        ++count;
        largest = std::max(largest, info.temporal_reference);
        if (info.temporal_reference < smallest) {
            smallest = info.temporal_reference;
            info.first_repeat_first_field = info.repeat_first_field;
            info.first_top_field_first = info.top_field_first;
        }
    }
    int32_t positions() const { return count == 0 ? 0 : largest - smallest + 1; }
};

/// Moves the start back over leading pictures that are delivered too.
int64_t start_before_leading(const mpegInInfo& info, int64_t start, int32_t count) {
    const VideoTimeline& timeline = video_of(info).timeline;
    const int64_t d = timeline.frame_duration;
    const int64_t f = timeline.field_duration;
    if (info.frame_rate == info.delivered_frame_rate) return start - count * d;
    const bool pairs = info.video_frame_rate_code == 6 ||
                       (info.video_frame_rate_code == 7 && shows_half_rate(info.pulldown_pattern));
    if (pairs) return start - 2 * count * d;
    const bool code_7 = info.video_frame_rate_code == 7;
    bool extra = code_7 ? !info.top_field_first : !info.first_repeat_first_field;
    for (int32_t picture = 0; picture < count; ++picture) {
        start -= code_7 ? 2 * d : d;
        if (extra) start -= code_7 ? d : f;
        extra = !extra;
    }
    return start;
}

/// Sets a reader's stop position for the length of a scope.
class StopAt {
public:
    StopAt(stream_reader& reader, int64_t position) : reader_(reader) { reader.set_stop_position(position); }
    StopAt(const StopAt&) = delete;
    StopAt& operator=(const StopAt&) = delete;
    ~StopAt() { reader_.set_stop_position(0); }

private:
    stream_reader& reader_;
};

/// The time and position of the last two timed I pictures of the window that ends the file.
struct EndWindow {
    int64_t latest_key = kNoTime;
    int64_t previous_key = kNoTime;
    int64_t latest_position = 0;
    int64_t previous_position = 0;  ///< Where the picture of `previous_key` is read again.
};

std::optional<EndWindow> find_last_keys(mpegInInfo& info) {
    VideoState& video = video_of(info);
    stream_reader& reader = video_reader_of(info);
    const int64_t step = scan_step(info);
    const int64_t start = video.timeline.video_start_byte;
    int64_t window_end = video.timeline.video_end_byte;
    for (int64_t window = std::max(start, window_end - step);; window = std::max(start, window - step)) {
        seek_video(info, window);
        reader.set_stop_position(window_end);
        EndWindow found;
        int64_t first_read = -1;
        while (next_picture_with_time(info) == kOk) {
            if (first_read < 0) first_read = video.scan.picture_packet_position;
            if (info.picture_type == PICTURE_I && video.scan.header_pts >= 0) {
                found.previous_key = found.latest_key;
                found.previous_position = found.latest_position;
                found.latest_key = video.scan.header_pts;
                found.latest_position = video.scan.picture_packet_position;
            }
            video.timeline.video_end_byte = std::max(video.timeline.video_end_byte, reader.byte_position());
        }
        reader.set_stop_position(0);
        if (found.previous_key >= 0) return found;
        if (window <= start) return std::nullopt;
        window_end = first_read > window ? first_read : window + 1;
    }
}

/// The display positions of a group of MPEG-1/2 pictures that its temporal references span from `first` on.
/// A picture lost from the group (a file cut behind the anchor picture that the B pictures before it lead up
/// to) keeps its position, which shows the picture before it.
struct GroupSpan {
    int32_t first = 0;
    int32_t top = -1;  ///< The largest temporal reference from `first` on.

    void take(int32_t temporal_reference) { top = std::max(top, temporal_reference); }
    int64_t positions() const { return top >= first ? int64_t{top} - first + 1 : 0; }
};

/// Counts the pictures shown from the I picture at `key_time` to the end of the file.
int64_t count_pictures_from(mpegInInfo& info, const EndWindow& window, int64_t key_time) {
    VideoState& video = video_of(info);
    seek_video(info, window.previous_position);
    // A DVD title may end before the last of the cells that the demuxer reads: its cell table says where.
    const DvdTitle* title = dvd_of(info);
    const StopAt stop(video_reader_of(info), title && title->cell_count > 0 ? dvd_title_end_byte(*title) : 0);
    int64_t counted = 0;
    bool counting = false;
    int32_t key_reference = 0;
    const bool own_timing = video.format.codec == VideoCodec::avc || video.format.codec == VideoCodec::hevc ||
                            video.format.codec == VideoCodec::prores;
    // MPEG-4 Part 2 VOPs carry no temporal reference: a B-VOP is shown before the anchor that it follows in
    // decode order (ISO/IEC 14496-2 6.1.3.6), so those right behind the key are shown before it.
    const bool vops = video.format.codec == VideoCodec::mpeg4;
    bool behind_key = false;
    // MPEG-1/2 in groups with headers: each group counts the positions that its temporal references span.
    bool by_groups = false;
    GroupSpan group;
    while (next_picture_with_time(info) == kOk) {
        if (!counting) {
            if (info.picture_type != PICTURE_I || video.scan.header_pts != key_time) continue;
            counting = true;
            video.scan.count_until_gop = true;
            key_reference = info.temporal_reference;
            counted = 1;
            behind_key = true;
            by_groups = video.format.codec == VideoCodec::mpeg && info.gop_header_seen != 0;
            group = GroupSpan{.first = key_reference, .top = key_reference};
            continue;
        }
        if (by_groups) {
            if (info.gop_header_seen) {
                counted += group.positions();
                group = GroupSpan{};
            }
            group.take(info.temporal_reference);
            continue;
        }
        if (vops) {
            behind_key = behind_key && info.picture_type == PICTURE_B;
            if (!behind_key) ++counted;
            continue;
        }
        const bool in_key_group = own_timing ? info.picture_type != PICTURE_I : video.scan.count_until_gop;
        if (own_timing && info.picture_type == PICTURE_I) video.scan.count_until_gop = false;
        if (in_key_group && video.scan.count_until_gop && info.temporal_reference <= key_reference) continue;
        ++counted;
    }
    // The key picture itself is among its group's positions.
    return by_groups ? counted - 1 + group.positions() : counted;
}

/// Times must rise through the file; a file whose don't gets no frame count.
void check_times_across(mpegInInfo& info) {
    VideoState& video = video_of(info);
    const int parts = info.context->source.kind.is_vob ? 21 : 6;
    const int64_t start = video.timeline.video_start_byte;
    const int64_t size = video.timeline.video_end_byte - start;
    int64_t previous = info.video_start_time;
    for (int probe = 1; probe < parts; ++probe) {
        seek_video(info, start + size / parts * probe);
        int64_t time = kNoTime;
        while (next_picture_with_time(info) == kOk) {
            if (video.scan.header_pts >= 0) {
                time = video.scan.header_pts;
                break;
            }
        }
        if (time < 0) return;
        // Two probes can meet the same key picture where a GOP is longer than a part, and in AVC and HEVC,
        // whose pictures are read from the next parameter sets on, they often do.
        if (time == previous) continue;
        if (time < previous) {
            info.frame_count = 0;
            return;
        }
        previous = time;
    }
}

/// The scans read sequence headers all through the file; what the open describes is the first one's size,
/// which its buffers are made for, whatever sizes come later.
class KeepFirstPictureSize {
public:
    explicit KeepFirstPictureSize(mpegInInfo& info) : info_(info) {}
    KeepFirstPictureSize(const KeepFirstPictureSize&) = delete;
    KeepFirstPictureSize& operator=(const KeepFirstPictureSize&) = delete;
    ~KeepFirstPictureSize() {
        const VideoFormat& format = video_of(info_).format;
        if (format.sequence_width == 0 || format.sequence_height == 0) return;
        info_.width = format.sequence_width;
        info_.height = format.sequence_height;
    }

private:
    mpegInInfo& info_;
};

Status find_video_frames_in_file(mpegInInfo& info);
Status find_video_frames_in_stream(mpegInInfo& info);

}  // namespace

int64_t end_of_data(const mpegInInfo& info) {
    const SourceFile& source = info.context->source;
    if (const DvdTitle* title = dvd_of(info); title && title->cell_count > 0)
        return dvd_title_end_byte(*title);
    if (source.last_data_byte > 0) return source.last_data_byte;
    if (source.file_data_length > 0) return source.file_data_length;
    return info.file_length;
}

Status setup_video(mpegInInfo& info) {
    if (info.context->options.sr_mode) return build_video_index_sr(info);
    const KeepFirstPictureSize keep(info);
    if (init_video(info) != kOk) return kFailed;
    return build_video_index(info);
}

Status find_video_frames(mpegInInfo& info) {
    const KeepFirstPictureSize keep(info);
    return find_video_frames_in_file(info);
}

Status find_video_frames_es(mpegInInfo& info) {
    const KeepFirstPictureSize keep(info);
    return find_video_frames_in_stream(info);
}

void lengthen_video_front(mpegInInfo& info, int64_t lead) {
    VideoTimeline& timeline = video_of(info).timeline;
    const int64_t d = timeline.frame_duration;
    const int64_t f = timeline.field_duration;
    if (d <= 0 || lead <= 0) return;
    int64_t moved = 0;
    int64_t frames = 0;
    if (info.frame_rate == info.delivered_frame_rate || info.video_frame_rate_code == 6) {
        // Whole periods that do not reach past the audio's start.
        const int64_t period = info.frame_rate == info.delivered_frame_rate ? d : 2 * d;
        frames = lead / period;
        moved = frames * period;
    } else {
        // Pulldown shows frames for alternately two and three fields (or, at 59.94 Hz, frames); the longer
        // comes first unless the first picture repeats its first field.
        const bool code_7 = info.video_frame_rate_code == 7;
        const int64_t shorter = code_7 ? 2 * d : d;
        const int64_t longer = code_7 ? 3 * d : d + f;
        bool long_step = info.first_repeat_first_field == 0;
        while (moved < lead) {
            moved += long_step ? longer : shorter;
            long_step = !long_step;
            ++frames;
        }
    }
    if (frames == 0) return;
    info.video_start_time -= moved;
    info.frame_count += static_cast<uint32_t>(frames);
    timeline.added_video_frames += static_cast<int32_t>(frames);
}

namespace {

/// A DVD title's video, or any other file's.
Status open_file_video(mpegInInfo& info) {
    if (info.context->source.kind.is_ifo) {
        if (open_dvd_title(info) != kOk || init_dvd_title_video(info) != kOk) return kFailed;
    } else if (init_video(info) != kOk) {
        return kFailed;
    }
    // The title's first cell, and not the first that the demuxer reads, is where its pictures start.
    if (const DvdTitle* title = dvd_of(info); title && title->cell_count > 0) {
        VideoTimeline& timeline = video_of(info).timeline;
        timeline.video_start_byte = std::max(timeline.video_start_byte, title->cells[0].first_vobu);
    }
    return kOk;
}

/// An MXF file that says how many frames it has: by its index table, or by its fixed frame size.
Status take_known_frame_count(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    const stream_table_entry* entry = selected_entry(info, StreamKind::video);
    const bool mxf_indexed = is_mxf_indexed_kind(info.stream_kind);
    const bool fixed_size = is_mxf_fixed_size_kind(info.stream_kind);
    if (!entry || (mxf_indexed && entry->index.entry_count == 0) ||
        (fixed_size && context.source.coded_frame_bytes == 0) || (!mxf_indexed && !fixed_size)) {
        return kFailed;
    }
    info.frame_count = static_cast<uint32_t>(std::clamp<int64_t>(entry->sample_count, 0, INT32_MAX));
    info.video_start_time = 0;
    info.video_end_time = end_time_of(info, 0, info.frame_count);
    if (!mxf_indexed) return kOk;
    context.options.index_mode = true;
    return build_index_from_mxf_table(info);
}

/// The time of the first I picture near the start, moved back over the B pictures shown before it.
Status find_start_time(mpegInInfo& info) {
    VideoState& video = video_of(info);
    VideoTimeline& timeline = video.timeline;
    stream_reader& reader = video_reader_of(info);
    seek_video(info, timeline.video_start_byte);
    const int64_t window_end = timeline.video_start_byte + kStartWindow;
    LeadingRange leading;
    bool found_start = false;
    while (reader.byte_position() < window_end && next_picture_with_time(info) == kOk) {
        if (info.picture_type == PICTURE_I && video.scan.picture_clock >= 0) {
            info.video_start_time = video.scan.picture_clock;
            found_start = true;
            break;
        }
        leading.add(info);
    }
    if (!found_start) return kFailed;
    if (info.open_ended) return kOk;
    // A DVD title starts at the key picture of its first cell: the pictures that an open group shows in front
    // of it need the cell before, which the title does not play.
    while (!info.context->source.kind.is_ifo && next_picture_with_time(info) == kOk &&
           info.picture_type == PICTURE_B) {
        if (video.scan.picture_clock >= 0 && video.scan.picture_clock < info.video_start_time) {
            info.video_start_time = video.scan.picture_clock;
            info.first_repeat_first_field = info.repeat_first_field;
            info.first_top_field_first = info.top_field_first;
        }
    }
    if (info.use_all_frames && leading.count > 0) {
        info.video_start_time = start_before_leading(info, info.video_start_time, leading.positions());
    }
    return kOk;
}

/// No jump of more than a second between the time stamps of the first second's pictures.
bool continuous_over_first_second(mpegInInfo& info) {
    const VideoState& video = video_of(info);
    seek_video(info, video.timeline.video_start_byte);
    int64_t previous = kNoTime;
    for (int64_t picture = 0; picture < rounded(info.frame_rate); ++picture) {
        if (next_picture_with_time(info) != kOk) break;
        const int64_t time = video.scan.header_pts;
        if (time >= 0 && previous >= 0 && std::abs(time - previous) > kTicksPerSecond) return false;
        if (time >= 0) previous = time;
    }
    return true;
}

/// The frame count and end time, from the last key pictures near the end.
Status count_frames_to_end(mpegInInfo& info) {
    VideoTimeline& timeline = video_of(info).timeline;
    timeline.video_end_byte = end_of_data(info);
    const auto window = find_last_keys(info);
    if (!window) return kFailed;
    const int64_t end = window->previous_key;
    info.video_end_time = end;
    const int64_t counted = count_pictures_from(info, *window, end);
    if (end < info.video_start_time) {
        info.frame_count = 0;
        return kOk;
    }
    const double seconds = double(end - info.video_start_time) / kTicksPerSecond;
    const int64_t frames = truncated(std::floor(seconds * info.delivered_frame_rate + 0.5)) + counted;
    if (frames >= timeline.scanned_pictures && frames <= INT32_MAX) {
        info.frame_count = static_cast<uint32_t>(frames);
        info.video_end_time = end_time_of(info, info.video_start_time, frames);
    } else {
        info.frame_count = 0;
    }
    // The demuxer joins the times of a DVD title's cells into one time line.
    if (!info.context->source.kind.is_ifo) check_times_across(info);
    return kOk;
}

Status find_video_frames_in_file(mpegInInfo& info) {
    const mpegInContext& context = *info.context;
    if (!info.quiet_search) context.host.inform("Searching for video frames...");
    if (context.source.kind.is_mp4) return init_video_range_mp4(info);
    if (open_file_video(info) != kOk) return kFailed;
    if (context.source.kind.is_dmf) return init_video_range_dmf(info);
    if (context.source.kind.is_asf) return init_video_range_asf(info);
    if (context.source.is_raw_dv) return init_video_range_raw_dv(info);
    if (context.source.frame_count_known) return take_known_frame_count(info);
    seek_video(info, video_of(info).timeline.video_start_byte);
    detect_decode_order_times(info);
    if (find_start_time(info) != kOk) return kFailed;
    if (info.open_ended) return kOk;
    if (!continuous_over_first_second(info)) return kFailed;
    return count_frames_to_end(info);
}

/// AVC-Intra (SMPTE RP 2027): 1 for its class 50, 2 for class 100; 0 for other AVC streams.
uint8_t avc_intra_class(const mpegInInfo& info) {
    const AvcHeaderState& avc = video_of(info).avc;
    if (!avc.current_sps) return 0;
    const auto found = avc.sps.find(*avc.current_sps);
    if (found == avc.sps.end()) return 0;
    const SPL_H264::H264SpsFields& sps = found->second;
    if (!sps.constraint_set_flag[3]) return 0;
    if (sps.profile_idc == 110 && ((info.width == 960 && info.height == 720 && sps.level_idc == 32) ||
                                   (info.width == 1440 && info.height == 1080 && sps.level_idc == 40)))
        return 1;
    if (sps.profile_idc == 122 && sps.level_idc == 41 && sps.chroma_format_idc == 2 &&
        sps.bit_depth_luma_minus8 == 2 && sps.bit_depth_chroma_minus8 == 2)
        return 2;
    return 0;
}

/// AVC-Intra frames all have one size, by class, lines and rate, after a block of parameter sets before the
/// first: they are counted from the length of the data.
Status init_video_range_avc_intra(mpegInInfo& info, uint8_t intra_class) {
    VideoTimeline& timeline = video_of(info).timeline;
    constexpr int64_t kFrameBytes[2][2][2] = {{{140288, 116224}, {280576, 232448}},
                                              {{284160, 236032}, {568320, 472064}}};
    const bool lines_1080 = info.height > 720;
    const bool rate_25_or_50 = info.video_frame_rate_code == 3 || info.video_frame_rate_code == 6;
    timeline.fixed_frame_stream = intra_class;
    timeline.fixed_frame_size = kFrameBytes[intra_class - 1][lines_1080 ? 1 : 0][rate_25_or_50 ? 0 : 1];
    timeline.fixed_frame_header = kAvcIntraHeaderBytes;
    info.video_start_time = 0;
    timeline.video_start_byte = 0;
    timeline.video_end_byte = end_of_data(info);
    if (info.open_ended) return kOk;
    // The header and whole frames.
    const int64_t frame_data = timeline.video_end_byte - kAvcIntraHeaderBytes;
    if (frame_data <= 0 || frame_data % timeline.fixed_frame_size != 0) return kFailed;
    const int64_t frames = frame_data / timeline.fixed_frame_size;
    if (frames > INT32_MAX) return kFailed;
    info.frame_count = static_cast<uint32_t>(frames);
    info.video_end_time = end_time_of(info, 0, frames);
    return kOk;
}

/// A host that reads the stream itself may say how many frames it has.
Status take_host_frame_count(mpegInInfo& info) {
    info.frame_count = static_cast<uint32_t>(std::max(info.host_frame_count, 0));
    info.video_start_time = 0;
    info.video_end_time = end_time_of(info, 0, info.frame_count);
    video_of(info).timeline.video_end_byte = info.file_length;
    return kOk;
}

/// The host's frames start at time 0, and are as many as it said: the reader's positions count frames.
Status take_external_frame_count(mpegInInfo& info) {
    const int64_t frames = std::clamp<int64_t>(info.context->source.external_frame_count, 0, INT32_MAX);
    info.frame_count = static_cast<uint32_t>(frames);
    info.video_start_time = 0;
    info.video_end_time = end_time_of(info, 0, frames);
    video_of(info).timeline.video_end_byte = frames;
    return kOk;
}

/// The time code of the first GOP near the start, moved back over the leading pictures delivered too. Answers
/// the result of the search where the start decides it: a failure, an open end, or AVC-Intra frames.
std::optional<Status> find_stream_start_time(mpegInInfo& info) {
    VideoState& video = video_of(info);
    const VideoTimeline& timeline = video.timeline;
    stream_reader& reader = video_reader_of(info);
    seek_video(info, timeline.video_start_byte);
    if (info.external_frames) {
        info.video_start_time = 0;
        return std::nullopt;
    }
    LeadingRange leading;
    const int64_t window_end = timeline.video_start_byte + kStartWindow;
    while (video.scan.gop_time < 0) {
        if (reader.byte_position() >= window_end) break;
        if (next_picture_with_time(info) != kOk) {
            if (!reader.end_of_stream) return kFailed;
            break;
        }
        if (video.scan.gop_time < 0) leading.add(info);
    }
    const VideoCodec codec = video.format.codec;
    if (codec == VideoCodec::avc) {
        if (const uint8_t intra_class = avc_intra_class(info))
            return init_video_range_avc_intra(info, intra_class);
    }
    // AVC pictures are timed by their pic_timing messages, when they have any.
    const bool own_timing =
        codec == VideoCodec::hevc || codec == VideoCodec::prores || codec == VideoCodec::mpeg4;
    if (own_timing || video.scan.gop_time < 0) return info.open_ended ? kOk : kFailed;
    info.video_start_time = video.scan.gop_time;
    if (info.use_all_frames && leading.count > 0) {
        info.video_start_time = start_before_leading(info, info.video_start_time, leading.positions());
    }
    if (info.video_start_time < 0) return kFailed;
    return std::nullopt;
}

/// The last GOP time code's I picture, and the pictures after it.
struct StreamEnd {
    int64_t key_time = kNoTime;
    int64_t after_key = 0;
};

/// Reads windows back from the end until one has a timed I picture; none where the time codes go back.
std::optional<StreamEnd> find_stream_end(mpegInInfo& info) {
    const VideoState& video = video_of(info);
    VideoTimeline& timeline = video_of(info).timeline;
    stream_reader& reader = video_reader_of(info);
    timeline.video_end_byte = end_of_data(info);
    const int64_t step = scan_step(info);
    StreamEnd end;
    int64_t window_end = timeline.video_end_byte;
    for (int64_t window = std::max(timeline.video_start_byte, window_end - step);;
         window = std::max(timeline.video_start_byte, window - step)) {
        seek_video(info, window);
        reader.set_stop_position(window_end);
        int64_t last_gop_time = kNoTime;
        while (next_picture_with_time(info) == kOk) {
            if (info.gop_header_seen) {
                if (last_gop_time >= 0 && video.scan.gop_time < last_gop_time) {
                    reader.set_stop_position(0);
                    return std::nullopt;
                }
                last_gop_time = video.scan.gop_time;
            }
            if (info.picture_type == PICTURE_I && video.scan.header_pts >= 0) {
                end.key_time = std::max(end.key_time, video.scan.header_pts);
                end.after_key = -int64_t{info.temporal_reference};
            } else {
                ++end.after_key;
            }
            timeline.video_end_byte = std::max(timeline.video_end_byte, reader.byte_position());
        }
        reader.set_stop_position(0);
        if (end.key_time >= 0 || window <= timeline.video_start_byte) break;
        window_end = window + 1;
    }
    return end;
}

/// An MPEG stream's size is near what its bit rate gives for its length, unless its rate is variable.
bool size_fits_bit_rate(const mpegInInfo& info, double seconds) {
    // ISO/IEC 11172-2 2.4.3.2 and ISO/IEC 13818-2 6.3.3: bit_rate counts 400 bit/s, 50 bytes; all ones is
    // a variable rate in MPEG-1, and a vbv_delay of all ones one in MPEG-2.
    constexpr uint32_t kVariableBitRateValue = 0x3FFFF;
    constexpr uint32_t kVariableVbvDelay = 0xFFFF;
    constexpr double kBytesPerSecondPerBitRateValue = 400.0 / 8;
    const bool variable_mpeg1 = !info.mpeg2_video && info.bit_rate_value == kVariableBitRateValue;
    if (video_of(info).format.codec != VideoCodec::mpeg || info.user_io || variable_mpeg1) return true;
    const double size = double(video_of(info).timeline.video_end_byte);
    const double expected = double(info.bit_rate_value) * kBytesPerSecondPerBitRateValue * seconds;
    const double margin = info.vbv_delay == kVariableVbvDelay ? 16 : 2;
    return !(expected < size / margin || expected > size * margin);
}

Status find_video_frames_in_stream(mpegInInfo& info) {
    const mpegInContext& context = *info.context;
    if (!info.quiet_search) context.host.inform("Searching for video frames...");
    if (init_video(info) != kOk) return kFailed;
    if (context.options.user_io_sized) return take_host_frame_count(info);
    if (const std::optional<Status> decided = find_stream_start_time(info)) return *decided;
    if (info.open_ended) return kOk;
    if (info.external_frames) return take_external_frame_count(info);

    const std::optional<StreamEnd> end = find_stream_end(info);
    if (!end || end->key_time < info.video_start_time) return kFailed;
    const double seconds = double(end->key_time - info.video_start_time) / kTicksPerSecond +
                           double(end->after_key + 1) / info.delivered_frame_rate;
    if (!size_fits_bit_rate(info, seconds)) {
        info.frame_count = 0;
        return kFailed;
    }
    const int64_t frames = std::max<int64_t>(truncated(info.delivered_frame_rate * seconds + 0.5), 0);
    info.frame_count = static_cast<uint32_t>(std::min<int64_t>(frames, INT32_MAX));
    info.video_end_time = end_time_of(info, info.video_start_time, info.frame_count);
    return kOk;
}

}  // namespace
}  // namespace trovix
