// The video set-up of an open: the first headers, the codec, the rate, the first key picture and the
// frames that stand in front of it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "instance/context/stream_tables.h"
#include "video/containers/container_video.h"
#include "video/video_state.h"

namespace trovix {
namespace {

constexpr int kRatePictures = 20;
/// The container states frame periods in units of 100 ns.
constexpr int64_t kUnitsPer100nsSecond = 10'000'000;
constexpr int64_t kQuarterSecond = kTicksPerSecond / 4;

bool has_own_timing(VideoCodec codec) {
    return codec == VideoCodec::avc || codec == VideoCodec::hevc || codec == VideoCodec::prores ||
           codec == VideoCodec::mpeg4;
}

Status lose_video(mpegInInfo& info) {
    info.video_present = 0;
    return kFailed;
}

bool seek_video(mpegInInfo& info, int64_t position) {
    PictureScan& scan = video_of(info).scan;
    scan.picture_clock = kNoTime;
    scan.gop_time = kNoTime;
    return video_reader_of(info).seek_stream_reader(position, true);
}

/// The first sequence-level header of a codec whose pictures carry their own timing: the rate comes from it.
Status read_codec_header(mpegInInfo& info) {
    info.video_bit_rate = 0;
    info.frame_rate = 0;
    info.video_frame_rate_code = 0;
    return next_picture_header(info, HeaderSearch::sequence_header);
}

/// A stream whose type the container does not name is MPEG-1/2 video when a sequence header and a picture
/// follow; else, read again from its start, AVC, HEVC or MPEG-4 Part 2 (with a video object layer, or with
/// short video headers) when the first header of that codec parses. Its entry takes the type found.
Status probe_first_header(mpegInInfo& info, stream_table_entry* entry) {
    // What a header that is not MPEG-1/2 video wrote, read as one, is forgotten.
    const mpegInInfo before = info;
    set_video_codec(info, VideoCodec::mpeg);
    // The group of VOP start code of MPEG-4 Part 2 is that of the MPEG-1/2 sequence header, and its video
    // object start codes are picture start codes: a sequence header whose aspect ratio or frame rate is of
    // the forbidden code 0 (ISO/IEC 13818-2 6.3.3) is not one.
    const auto is_sequence_header = [&] {
        return next_picture_header(info, HeaderSearch::sequence_header) == kOk &&
               info.aspect_ratio_information != 0 && info.video_frame_rate_code != 0;
    };
    if (is_sequence_header() && next_picture_header(info) == kOk) {
        if (entry) entry->stream_type = info.mpeg2_video ? STREAM_MPEG2_VIDEO : STREAM_MPEG1_VIDEO;
        return kOk;
    }
    info = before;
    struct Probe {
        VideoCodec codec;
        uint32_t stream_type;
        bool short_header;
    };
    constexpr Probe kProbes[] = {{VideoCodec::avc, STREAM_AVC, false},
                                 {VideoCodec::hevc, STREAM_HEVC, false},
                                 {VideoCodec::mpeg4, STREAM_MPEG4_VIDEO, false},
                                 {VideoCodec::mpeg4, STREAM_H263, true}};
    for (const Probe& probe : kProbes) {
        info.sequence_found = 0;
        if (!seek_video(info, 0)) return kFailed;
        set_video_codec(info, probe.codec);
        video_of(info).format.mpeg4_short_header = probe.short_header;
        if (read_codec_header(info) == kOk && info.sequence_found) {
            if (entry) entry->stream_type = probe.stream_type;
            return kOk;
        }
    }
    video_of(info).format.mpeg4_short_header = false;
    return kFailed;
}

/// Reads the first sequence header of MPEG-1/2 video, and of a stream of unknown type probes for one.
Status read_first_header(mpegInInfo& info, stream_table_entry* entry) {
    const uint32_t type = entry ? entry->stream_type : uint32_t{STREAM_UNKNOWN};
    switch (type) {
        case STREAM_MPEG1_VIDEO:
        case STREAM_MPEG2_VIDEO:
            set_video_codec(info, VideoCodec::mpeg);
            return next_picture_header(info, HeaderSearch::sequence_header);
        case STREAM_MPEG4_VIDEO:
        case STREAM_H263:
            set_video_codec(info, VideoCodec::mpeg4);
            // H.263 has no video object layer: its pictures begin with the short video start marker.
            video_of(info).format.mpeg4_short_header = type == STREAM_H263;
            break;
        case STREAM_AVC: set_video_codec(info, VideoCodec::avc); break;
        case STREAM_HEVC: set_video_codec(info, VideoCodec::hevc); break;
        case STREAM_PRORES: set_video_codec(info, VideoCodec::prores); break;
        case STREAM_DV: set_video_codec(info, VideoCodec::dv); break;
        case STREAM_J2K: set_video_codec(info, VideoCodec::j2k); break;
        case STREAM_MJPEG: set_video_codec(info, VideoCodec::mjpeg); break;
        default: return probe_first_header(info, entry);
    }
    return read_codec_header(info);
}

/// The smallest distance between the time stamps of a run of timed pictures.
double rate_from_time_stamps(mpegInInfo& info) {
    stream_reader& reader = video_reader_of(info);
    if (!seek_video(info, 0)) return 0;
    int64_t first = kNoTime;
    int64_t smallest = std::numeric_limits<int64_t>::max();
    for (int picture = 0; picture < kRatePictures && reader.good(); ++picture) {
        if (next_picture_header(info) != kOk) break;
        const int64_t time = video_of(info).scan.header_pts;
        if (time < 0) {
            first = kNoTime;
            continue;
        }
        if (first < 0) {
            first = time;
        } else if (time != first) {
            smallest = std::min(smallest, time > first ? time - first : first - time);
        }
    }
    return smallest == std::numeric_limits<int64_t>::max() ? 0 : double(kTicksPerSecond) / double(smallest);
}

struct LeadingPictures {
    int32_t count = 0;
    int32_t smallest = std::numeric_limits<int32_t>::max();
    int32_t largest = -1;

    /// The one shown first gives the phase of the pulldown cadence.
    void add(mpegInInfo& info) {
        ++count;
        largest = std::max(largest, info.temporal_reference);
        if (info.temporal_reference < smallest) {
            smallest = info.temporal_reference;
            info.first_repeat_first_field = info.repeat_first_field;
            info.first_top_field_first = info.top_field_first;
        }
    }
};

/// Reads up to the first I picture; fails at the end or on an error of the reader.
Status read_to_first_key(mpegInInfo& info, LeadingPictures& leading) {
    VideoState& video = video_of(info);
    stream_reader& reader = video_reader_of(info);
    for (;;) {
        if (info.context->abort_flag != 0 || reader.error) return kFailed;
        if (next_picture_header(info) != kOk) return kFailed;
        if (info.picture_type == PICTURE_I) break;
        leading.add(info);
    }
    video.timeline.first_picture_position = video.scan.picture_packet_position;
    if (leading.count == 0) {
        info.first_repeat_first_field = info.repeat_first_field;
        info.first_top_field_first = info.top_field_first;
    }
    return kOk;
}

/// A VOB can repeat its first I picture at the start of the next VOBU; the second one is the first.
Status skip_repeated_first_key(mpegInInfo& info, LeadingPictures& leading) {
    VideoState& video = video_of(info);
    const int64_t first_time = video.scan.header_pts;
    const int64_t first_position = video.timeline.first_picture_position;
    for (;;) {
        if (next_picture_header(info) != kOk) break;
        if (info.picture_type != PICTURE_I) continue;
        if (video.scan.header_pts == first_time) {
            leading = LeadingPictures{};
            return read_to_first_key(info, leading);
        }
        break;
    }
    seek_video(info, first_position);
    return next_picture_header(info) == kOk ? kOk : kFailed;
}

}  // namespace

void set_frame_durations(mpegInInfo& info) {
    VideoTimeline& timeline = video_of(info).timeline;
    timeline.frame_duration = info.frame_rate > 0 ? truncated(double(kTicksPerSecond) / info.frame_rate) : 0;
    timeline.field_duration = timeline.frame_duration / 2;
}

namespace {

/// The rate of the picture clock of short video headers (ITU-T H.263 5.1.2): 30000/1001.
constexpr double kShortHeaderClock = 30000.0 / 1001;
constexpr int kIncrementVops = 8;

void take_rate(mpegInInfo& info, double rate, uint32_t code) {
    info.frame_rate = rate;
    info.video_frame_rate_code = code;
}

/// Short video headers count their temporal references at the picture clock: the first two pictures step by
/// one at the full clock, else the stream runs at half of it.
void rate_from_temporal_references(mpegInInfo& info) {
    constexpr uint32_t kTemporalReferenceModulus = 256;
    if (!seek_video(info, 0) || next_picture_header(info) != kOk) return;
    const uint32_t first = static_cast<uint32_t>(info.temporal_reference);
    bool full_clock = true;  // A single picture.
    if (next_picture_header(info) == kOk) {
        full_clock =
            static_cast<uint32_t>(info.temporal_reference) == (first + 1) % kTemporalReferenceModulus;
    } else if (!video_reader_of(info).end_of_stream) {
        return;
    }
    info.frame_rate = full_clock ? kShortHeaderClock : kShortHeaderClock / 2;
}

/// ISO/IEC 14496-2 6.3.5: each VOP's vop_time_increment counts ticks of vop_time_increment_resolution within
/// its second. The step between consecutive frames is the smallest distance between the increments of the
/// first VOPs (with B-VOPs the first two in coded order lie several frames apart). Answers false when the
/// VOPs give none.
bool rate_from_vop_increments(mpegInInfo& info) {
    if (!seek_video(info, 0)) return false;
    std::vector<int32_t> increments;
    for (int vop = 0; vop < kIncrementVops && next_picture_header(info) == kOk; ++vop) {
        increments.push_back(video_of(info).scan.vop_time_increment);
    }
    // The video object layer before the first VOP.
    const uint32_t resolution = video_of(info).format.vop_time_increment_resolution;
    if (resolution == 0) return false;
    std::sort(increments.begin(), increments.end());
    int32_t step = 0;
    for (size_t i = 1; i < increments.size(); ++i) {
        const int32_t distance = increments[i] - increments[i - 1];
        if (distance > 0 && (step == 0 || distance < step)) step = distance;
    }
    if (step == 0) return false;
    info.frame_rate = double(resolution) / double(step);
    return true;
}

/// Table 5 of the ProRes frame header: the codes 1 to 11.
constexpr double kProResRates[] = {24000.0 / 1001, 24, 25,  30000.0 / 1001,  30, 50,
                                   60000.0 / 1001, 60, 100, 120000.0 / 1001, 120};

}  // namespace

Status guess_frame_rate(mpegInInfo& info) {
    // ITU-T H.264 and H.265 Table E-2: video_format 2 is NTSC.
    constexpr int32_t kNtscVideoFormat = 2;
    const VideoFormat& format = video_of(info).format;
    Status result = kOk;
    switch (format.codec) {
        case VideoCodec::mpeg4:
            if (format.mpeg4_short_header) {
                rate_from_temporal_references(info);
            } else if (!rate_from_vop_increments(info)) {
                result = kFailed;
            }
            break;
        case VideoCodec::avc:
        case VideoCodec::hevc:
            if (format.vui_video_format >= 0) {
                const bool ntsc = format.vui_video_format == kNtscVideoFormat;
                take_rate(info, ntsc ? 30000.0 / 1001 : 25.0, ntsc ? 4 : 3);
            }
            break;
        case VideoCodec::prores:
            if (format.prores_rate_code >= 1 && format.prores_rate_code <= std::size(kProResRates)) {
                take_rate(info, kProResRates[format.prores_rate_code - 1], format.prores_rate_code);
            }
            break;
        default: break;
    }
    if (info.frame_rate <= 0) {
        const bool pal = info.height == 288 || info.height == 576;
        take_rate(info, pal ? 25.0 : 30000.0 / 1001, pal ? 3 : 4);
    }
    return result;
}

Status init_frame_rate(mpegInInfo& info, bool prefer_container) {
    const double c = info.container_frame_rate;
    const double h = info.header_frame_rate;
    VideoFormat& format = video_of(info).format;
    if (h > 0 && c > 0) {
        bool take_container;
        if (info.frame_rate_choice == 1) {
            take_container = true;
        } else if (info.frame_rate_choice == 2) {
            take_container = false;
        } else {
            take_container =
                prefer_container || truncated<int64_t>(2 * h + 0.5) < truncated<int64_t>(c + 0.5);
        }
        info.frame_rate = take_container ? c : h;
        if (take_container) format.vui_frame_rate = false;
    } else if (h > 0) {
        info.frame_rate = h;
    } else if (c > 0) {
        info.frame_rate = c;
    } else if (info.frame_rate <= 0) {
        if (has_packets(info)) info.frame_rate = rate_from_time_stamps(info);
        if (info.frame_rate <= 0) guess_frame_rate(info);
    }
    if (info.frame_rate <= 0) return kFailed;
    info.video_frame_rate_code = frame_rate_code(info.frame_rate);
    return kOk;
}

void measure_avc_poc_step(mpegInInfo& info) {
    constexpr int kMostPictures = 50;
    VideoState& video = video_of(info);
    video.format.poc_step = 2;
    if (!seek_video(info, video.timeline.video_start_byte)) return;
    // The order counts from the first I picture up to the second P picture after it.
    std::vector<int32_t> counts;
    int p_pictures = 0;
    for (int picture = 0; picture < kMostPictures && p_pictures < 2; ++picture) {
        if (next_picture_header(info) != kOk) break;
        if (counts.empty() && info.picture_type != PICTURE_I) {
            --picture;
            continue;
        }
        counts.push_back(video.scan.picture_order);
        if (info.picture_type == PICTURE_P) ++p_pictures;
    }
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    if (p_pictures < 2 || counts.size() < 2) return;
    int32_t step = std::numeric_limits<int32_t>::max();
    for (size_t i = 1; i < counts.size(); ++i) step = std::min(step, counts[i] - counts[i - 1]);
    if (step > 0) video.format.poc_step = step;
}

Status init_video(mpegInInfo& info) {
    if (info.context->source.kind.is_mp4) return init_video_stream(info);
    if (info.context->source.kind.is_asf) return init_video_asf(info);
    return init_video_from_headers(info);
}

/// Reads the first sequence header, and takes what it and the container say of the picture and its rate.
Status read_sequence(mpegInInfo& info) {
    VideoState& video = video_of(info);
    VideoTimeline& timeline = video.timeline;
    video.scan.count_until_gop = false;
    info.sequence_found = 0;
    timeline.scanned_pictures = 0;
    timeline.added_video_frames = 0;
    timeline.leading_repeat_frames = 0;
    stream_table_entry* entry = selected_entry(info, StreamKind::video);
    set_video_codec(info, VideoCodec::mpeg);
    if (!seek_video(info, 0)) return kFailed;
    set_header_search_limit(info);
    const Status first = read_first_header(info, entry);
    video_reader_of(info).set_stop_position(0);
    if (first != kOk || !info.sequence_found) return kFailed;

    timeline.first_header_position = video.scan.picture_packet_position;
    if (video.format.codec == VideoCodec::avc) measure_avc_poc_step(info);
    video.format.sequence_frame_rate_code = info.video_frame_rate_code;
    video.format.sequence_width = info.width;
    video.format.sequence_height = info.height;
    if (entry) {
        info.container_aspect_x = entry->video.aspect_x;
        info.container_aspect_y = entry->video.aspect_y;
        info.container_display_width = entry->display_width;
        info.container_display_height = entry->display_height;
        info.container_frame_rate = entry->video.frame_period > 0
                                        ? double(kUnitsPer100nsSecond) / double(entry->video.frame_period)
                                        : 0;
        if (info.video_bit_rate == 0) info.video_bit_rate = entry->video.bit_rate;
    }
    info.header_frame_rate = info.frame_rate;
    if (init_frame_rate(info, false) != kOk) return kFailed;
    set_frame_durations(info);
    return kOk;
}

/// The first key picture, and the leading pictures before it.
Status read_first_key(mpegInInfo& info, LeadingPictures& leading) {
    VideoState& video = video_of(info);
    VideoTimeline& timeline = video.timeline;
    seek_video(info, 0);
    set_header_search_limit(info);
    timeline.first_picture_position = -1;
    const Status key = read_to_first_key(info, leading);
    video_reader_of(info).set_stop_position(0);
    if (key != kOk) return kFailed;
    if (info.context->source.kind.is_vob && skip_repeated_first_key(info, leading) != kOk) return kFailed;
    return kOk;
}

/// AVC, HEVC and ProRes count temporal references from the key picture: the pictures stored after it and
/// shown before it have negative ones.
bool counts_from_key(VideoCodec codec) {
    return codec == VideoCodec::avc || codec == VideoCodec::hevc || codec == VideoCodec::prores;
}

/// The pictures stored after a key picture and shown before it (an open group cut at its key picture) give
/// the phase of the cadence: the one shown first has the smallest temporal reference. Fails where a picture
/// cannot be read before the end of the data.
Status walk_to_first_shown(mpegInInfo& info) {
    const stream_reader& reader = video_reader_of(info);
    if (next_picture_header(info) != kOk) return reader.end_of_stream ? kOk : kFailed;
    int32_t smallest = 0;
    while (info.temporal_reference < 0) {
        if (info.temporal_reference < smallest) {
            smallest = info.temporal_reference;
            info.first_repeat_first_field = info.repeat_first_field;
            info.first_top_field_first = info.top_field_first;
        }
        if (next_picture_header(info) != kOk) break;
    }
    info.temporal_reference = 0;
    return kOk;
}

/// Counts the leading pictures that are delivered, or reads those shown before the key picture for the phase
/// of the cadence. Answers the display positions in front of the key picture that an open GOP leaves.
int32_t count_leading_pictures(mpegInInfo& info, const LeadingPictures& leading) {
    VideoState& video = video_of(info);
    VideoTimeline& timeline = video.timeline;
    const int32_t key_reference = info.temporal_reference;
    const bool gop_open = !info.gop_header_seen || !info.tc_closed_gop;
    if (!info.use_all_frames) timeline.video_start_byte = timeline.first_picture_position;
    if (info.use_all_frames && leading.count > 0) {
        timeline.added_video_frames = std::max(leading.largest - leading.smallest + 1, leading.count);
    } else if (key_reference != 0 && !has_own_timing(video.format.codec)) {
        // The pictures stored after the I picture and shown before it give the phase of the cadence.
        LeadingPictures shown_before;
        while (next_picture_header(info) == kOk) {
            if (info.temporal_reference >= key_reference || info.temporal_reference == 0) {
                if (info.temporal_reference == 0) shown_before.add(info);
                break;
            }
            shown_before.add(info);
        }
        info.temporal_reference = key_reference;
    } else if (key_reference == 0 && counts_from_key(video.format.codec)) {
        if (walk_to_first_shown(info) != kOk) return -1;
    }
    return key_reference != 0 && gop_open ? key_reference : 0;
}

/// The rate that the frames are delivered at: half the field rate for Motion JPEG 2000 fields, else what
/// the pulldown gives.
Status set_delivered_rate(mpegInInfo& info) {
    VideoState& video = video_of(info);
    VideoTimeline& timeline = video.timeline;
    if (video.format.codec != VideoCodec::j2k || (video.format.mj2_flags & SCAN_INTERLACED) == 0)
        return detect_pulldown(info);
    // ISO/IEC 13818-2 table 6-4: codes 6 to 9 (25, 30000/1001, 30 and 50 frames) halve to 3, 4, 5 and 2.
    constexpr uint32_t kHalvedCodes[] = {3, 4, 5, 2};
    info.delivered_frame_rate = info.frame_rate / 2;
    timeline.field_duration = timeline.frame_duration;
    timeline.frame_duration *= 2;
    const uint32_t code = info.video_frame_rate_code;
    timeline.delivered_rate_code = code >= 6 && code <= 9 ? kHalvedCodes[code - 6] : code;
    return kOk;
}

/// Frames added in front for the display positions that an open first GOP leaves before its key picture.
void add_leading_frames(mpegInInfo& info, int32_t leading_positions) {
    VideoTimeline& timeline = video_of(info).timeline;
    if (info.context->options.user_io_sized) {
        timeline.added_video_frames = 0;
        timeline.leading_repeat_frames = 0;
    } else if (leading_positions != 0) {
        if (info.anchor_distance < 1) {
            timeline.added_video_frames += leading_positions;
            timeline.leading_repeat_frames = leading_positions;
        } else {
            const int32_t frames = std::min(leading_positions, info.anchor_distance);
            timeline.added_video_frames = frames;
            timeline.leading_repeat_frames = frames;
        }
    }
}

Status init_video_from_headers(mpegInInfo& info) {
    if (read_sequence(info) != kOk) return lose_video(info);
    VideoState& video = video_of(info);
    if (info.use_all_frames) {
        if (!seek_video(info, 0) || next_picture_header(info) != kOk) return kFailed;
        video.timeline.video_start_byte = video.scan.picture_packet_position;
    }
    LeadingPictures leading;
    if (read_first_key(info, leading) != kOk) return lose_video(info);
    const int32_t leading_positions = count_leading_pictures(info, leading);
    if (leading_positions < 0) return lose_video(info);
    if (set_delivered_rate(info) != kOk) return kFailed;
    add_leading_frames(info, leading_positions);
    return kOk;
}

namespace {

/// What the GOPs at the start show of the cadence.
struct Cadence {
    bool pulldown = false;          ///< Some picture repeats its first field.
    bool alternating = false;       ///< Frames shown three and two times in turn, with either field first.
    int64_t span = kQuarterSecond;  ///< The display time of the pictures read, with a margin.
};

/// Adds the display time of the picture just read to the cadence's span.
void add_shown_time(const mpegInInfo& info, const VideoTimeline& timeline, Cadence& cadence) {
    const int64_t d = timeline.frame_duration;
    const int64_t f = timeline.field_duration;
    if (info.progressive_sequence) {
        cadence.span += d + (info.repeat_first_field ? (cadence.alternating ? 2 * d : d) : 0);
    } else if (info.picture_structure == VIDEO_FRAME_PICTURE) {
        cadence.span += d + (info.progressive_frame && info.repeat_first_field ? d + f : 0);
    } else {
        cadence.span += f;
    }
}

/// Reads the first GOPs for their length, their anchor distance and the fields they repeat. Fails where a
/// key picture's time lies further ahead than the pictures before it can show.
Status read_cadence(mpegInInfo& info, Cadence& cadence) {
    mpegInContext& context = *info.context;
    VideoState& video = video_of(info);
    VideoTimeline& timeline = video.timeline;
    stream_reader& reader = video_reader_of(info);
    const bool limited = info.gop_length >= 1 && info.extra_gop_scan == 0;
    int budget = limited ? 16 : std::numeric_limits<int>::max();
    if (!limited) info.gop_length = -1;
    info.anchor_distance = -1;
    info.irregular_gop = 0;
    int keys_to_see = info.extra_gop_scan + 2;
    seek_video(info, timeline.video_start_byte);

    const bool check_times = !context.options.index_mode && has_packets(info) &&
                             !context.source.kind.is_ifo && !has_own_timing(video.format.codec);
    int64_t smallest_time = std::numeric_limits<int64_t>::max();
    int keys_seen = 0;
    int32_t group_length = 0;
    int32_t first_group_length = 0;
    int32_t run = 0;
    while (budget-- > 0 && context.abort_flag == 0 && !reader.error) {
        if (next_picture_with_time(info) != kOk) break;
        ++timeline.scanned_pictures;
        if (info.repeat_first_field) {
            cadence.pulldown = true;
            if (info.top_field_first != info.first_top_field_first) cadence.alternating = true;
        }
        const int64_t time = video.scan.picture_clock;
        if (time >= 0) smallest_time = std::min(smallest_time, time);
        add_shown_time(info, timeline, cadence);
        if (info.picture_type == PICTURE_I) {
            if (check_times && keys_seen > 0 && time >= 0 &&
                smallest_time != std::numeric_limits<int64_t>::max() &&
                time > smallest_time + cadence.span + kTicksPerSecond) {
                return kFailed;
            }
            if (keys_seen > 0) info.gop_length = std::max(info.gop_length, group_length);
            if (keys_seen == 1) first_group_length = group_length;
            ++keys_seen;
            if (keys_seen == 2 && first_group_length < 30 && !context.options.user_io_sized &&
                info.extra_gop_scan == 0) {
                keys_to_see += 2;
            }
            group_length = 1;
            run = 1;
            if (keys_seen >= keys_to_see) break;
            continue;
        }
        if (keys_seen == 0) continue;
        ++group_length;
        run = info.picture_type == PICTURE_B ? run + 1 : 1;
        info.anchor_distance = std::max(info.anchor_distance, run);
    }
    if (info.anchor_distance < 1) info.anchor_distance = 1;
    if (info.gop_length < 1) info.gop_length = 1;
    info.irregular_gop = info.gop_length % info.anchor_distance != 0;
    return kOk;
}

/// The rate of the frames without the fields that the pulldown repeats, by the frame_rate_code of ISO/IEC
/// 13818-2 table 6-4 (4 is 30000/1001, 5 is 30, 6 is 50 and 7 is 60000/1001).
void undo_pulldown(mpegInInfo& info, bool alternating) {
    VideoTimeline& timeline = video_of(info).timeline;
    const bool progressive = info.progressive_sequence != 0;
    const bool tff = info.first_top_field_first != 0;
    const uint32_t half_rate = progressive ? kPulldownHalfRateProgressive : kPulldownHalfRate;
    switch (info.video_frame_rate_code) {
        case 7:
            if (!alternating) {
                info.delivered_frame_rate = 30000.0 / 1001;
                timeline.delivered_rate_code = 4;
                info.pulldown_pattern = half_rate;
                break;
            }
            [[fallthrough]];
        case 4:
            info.delivered_frame_rate = 24000.0 / 1001;
            timeline.delivered_rate_code = 1;
            info.pulldown_pattern =
                progressive ? (tff ? kPulldown32ProgressiveTopFirst : kPulldown32ProgressiveBottomFirst)
                            : (tff ? kPulldown32TopFirst : kPulldown32BottomFirst);
            break;
        case 5:
            info.delivered_frame_rate = 24;
            timeline.delivered_rate_code = 2;
            break;
        case 6:
            info.delivered_frame_rate = 25;
            timeline.delivered_rate_code = 3;
            info.pulldown_pattern = half_rate;
            break;
        default: break;
    }
}

}  // namespace

Status detect_pulldown(mpegInInfo& info) {
    Cadence cadence;
    if (read_cadence(info, cadence) != kOk) return kFailed;
    info.delivered_frame_rate = info.frame_rate;
    video_of(info).timeline.delivered_rate_code = info.video_frame_rate_code;
    if (cadence.pulldown) undo_pulldown(info, cadence.alternating);
    return kOk;
}

}  // namespace trovix
