// The picture search of AVC video (ITU-T H.264): the units of the byte stream (Annex B) from the video
// reader, the parameter sets they carry, the first slice of each picture (7.4.1.2.4) and its picture order
// count.
#include <algorithm>
#include <cmath>

#include "parsers/h264/sei.h"
#include "video/headers/nal_picture_header.h"
#include "video/video_state.h"

namespace trovix {
namespace {

using namespace SPL_H264;

constexpr uint8_t kForbiddenBit = 0x80;
constexpr uint8_t kTypeMask = 0x1F;
/// A slice header, reference list changes and weights included, is far shorter.
constexpr size_t kLongestSliceHeader = 1024;
/// SEI messages past this are not read.
constexpr size_t kLongestSei = 2048;
constexpr size_t kLongestParameterSet = 4096;
/// The rates that a stream may state, in frames per second.
constexpr double kHighestRate = 1000;

/// The picture type of slice_type modulo 5 (Table 7-6): P, B, I, SP, SI.
uint32_t picture_type_of(const H264SliceFields& slice) {
    constexpr uint32_t kTypes[] = {PICTURE_P, PICTURE_B, PICTURE_I, PICTURE_P, PICTURE_I};
    return kTypes[slice.slice_type % 5];
}

const H264HdrSeqParSet* sps_of(const AvcHeaderState& state, uint32_t id) {
    const auto found = state.sps.find(id);
    return found == state.sps.end() ? nullptr : &found->second;
}

/// The SPS that messages are read with: that of the last slice, else any.
const H264HdrSeqParSet& sps_for_messages(const AvcHeaderState& state) {
    static const H264HdrSeqParSet kNone;
    if (state.current_sps) {
        if (const H264HdrSeqParSet* sps = sps_of(state, *state.current_sps)) return *sps;
    }
    return state.sps.empty() ? kNone : state.sps.begin()->second;
}

/// A picture larger than any level allows is damage, not a picture to make buffers for.
bool within_levels(const H264SpsFields& sps) {
    const uint64_t width = (uint64_t{sps.pic_width_in_mbs_minus1} + 1) * 16;
    const uint64_t height =
        (uint64_t{sps.pic_height_in_map_units_minus1} + 1) * 16 * (sps.frame_mbs_only_flag ? 1 : 2);
    return width <= kLargestPictureSide && height <= kLargestPictureSide;
}

/// The frame rate of the VUI timing; 0 when it states none that could be.
double vui_frame_rate(const mpegInInfo& info, const H264SpsFields& sps) {
    if (!sps.timing_info_present_flag || sps.num_units_in_tick == 0 || sps.time_scale == 0) return 0;
    double rate = double(sps.time_scale) / double(sps.num_units_in_tick);
    if (!info.avc_field_rate) rate /= 2;
    return rate <= kHighestRate ? rate : 0;
}

void take_sequence(mpegInInfo& info, AvcHeaderState& state, const H264HdrSeqParSet& sps) {
    VideoState& video = video_of(info);
    info.profile_idc = sps.profile_idc;
    info.level_idc = sps.level_idc;
    // All four sides of the frame cropping (7.4.2.1.1).
    const VisibleRect shown = GetSpsVisibleRect(sps);
    info.width = shown.width();
    info.height = shown.height();
    state.sequence_height = info.height;
    info.progressive_sequence = sps.frame_mbs_only_flag ? 1 : 0;
    info.chroma_format = sps.chroma_format_idc;
    info.aspect_ratio_information = 0;
    info.sar_present = sps.aspect_ratio_info_present_flag;
    if (sps.aspect_ratio_info_present_flag) {
        // Reserved codes (17 to 254) give no ratio.
        info.aspect_ratio_idc = sps.aspect_ratio_idc;
        const SPL::AspectRatio ratio = sps.GetSampleAspectRatio();
        info.sar_width = static_cast<uint16_t>(ratio.width);
        info.sar_height = static_cast<uint16_t>(ratio.height);
    }
    if (sps.video_signal_type_present_flag) {
        info.full_range = sps.video_full_range_flag;
        info.video_format = sps.video_format;
        video.format.vui_video_format = sps.video_format;
        info.colour_description = sps.colour_description_present_flag;
        if (sps.colour_description_present_flag) {
            info.colour_primaries = sps.colour_primaries;
            info.transfer_characteristics = sps.transfer_characteristics;
            info.matrix_coefficients = sps.matrix_coefficients;
        }
    }
    if (const H264HrdParameters* hrd = sps.GetHrd()) {
        const size_t last = std::min<size_t>(hrd->cpb_cnt_minus1, kMaxCpbCount - 1);
        info.video_bit_rate = double(hrd->GetBitRate(last));
        info.vbv_buffer_size = static_cast<uint32_t>(hrd->GetCpbSize(last) / 8 / 2048);
        info.cbr_flag = hrd->cbr_flag[last];
    }
    if (info.frame_rate == 0) {
        const double rate = vui_frame_rate(info, sps);
        if (rate > 0) {
            info.frame_rate = rate;
            video.format.vui_frame_rate = true;
            info.video_frame_rate_code = frame_rate_code(rate);
        }
    }
    info.sequence_found = 1;
}

/// The 27 MHz time of a clock timestamp (ITU-T H.264 D.2.3), counted in fields at the stream's frame rate;
/// kNoTime without a rate.
int64_t clock_timestamp_time(const mpegInInfo& info, const H264SpsFields& sps, int32_t pic_struct,
                             const H264ClockTimestamp& stamp) {
    const double rate = info.frame_rate;
    if (!(rate > 0)) return kNoTime;
    const int64_t seconds =
        (int64_t{stamp.hours_value} * 60 + stamp.minutes_value) * 60 + int64_t{stamp.seconds_value};
    // Field-repeating structures of progressive frames count whole frames at the exact rate.
    const double frames = pic_struct > kPicStructBottomField && sps.frame_mbs_only_flag
                              ? std::floor(double(seconds) * rate + 0.5)
                              : std::floor(std::floor(rate + 0.5) * double(seconds));
    int64_t fields = 2 * (int64_t(frames) + stamp.n_frames);
    if (sps.num_units_in_tick != 0) fields += stamp.time_offset / sps.num_units_in_tick;
    if (stamp.counting_type == 4) {
        // Drop-frame counting leaves out two frame numbers each minute but every tenth.
        const int64_t minutes = stamp.minutes_value;
        const int64_t dropped =
            108 * int64_t{stamp.hours_value} + (minutes ? 2 * (minutes - minutes / 10) : 0);
        fields -= info.video_frame_rate_code == 1 ? dropped : 2 * dropped;
    }
    const double field_ticks = std::floor(double(kTicksPerSecond) / 2 / rate + 0.5);
    return int64_t(field_ticks * double(fields));
}

/// The time of the last clock timestamp of a pic_timing message; kNoTime when it has none.
int64_t pic_timing_time(const mpegInInfo& info, const H264SpsFields& sps, const H264PicTiming& timing) {
    int64_t time = kNoTime;
    const size_t count = std::min<size_t>(timing.NumClockTS, timing.clock_timestamps.size());
    for (size_t i = 0; i < count; ++i) {
        const H264ClockTimestamp& stamp = timing.clock_timestamps[i];
        if (stamp.clock_timestamp_flag) time = clock_timestamp_time(info, sps, timing.pic_struct, stamp);
    }
    return time;
}

/// Without `info` the messages only describe the pictures; the stream's description stays as it is.
void read_sei(const mpegInInfo& context, mpegInInfo* info, AvcHeaderState& state, ByteSpan unit) {
    H264HdrSEI sei;
    const H264HdrSeqParSet& sps = sps_for_messages(state);
    sei.Parse(unit, sps, SPL::Strictness::kLenient);
    if (sei.recovery_point.present && sei.recovery_point.recovery_frame_cnt == 0) state.recovery_key = true;
    if (sei.pic_timing.present) {
        state.pic_struct = sei.pic_timing.pic_struct;
        const int64_t time = pic_timing_time(context, sps, sei.pic_timing);
        if (time >= 0) state.pic_timing_time = time;
    }
    if (!info) return;
    // A camera's field pairs in one coded frame each: the pictures are twice as high as they are coded.
    if (sei.umid.HasSourcePack() && sei.umid.DoublesHeight() && !state.umid) {
        state.umid = true;
        if (info->height == state.sequence_height) {
            info->height *= 2;
            info->sar_height = static_cast<uint16_t>(info->sar_height * 2);
        }
    }
}

/// 7.4.1.2.4, without pic_parameter_set_id, which may change within a picture of some streams.
bool starts_picture(const AvcHeaderState& state, const H264HdrSlice& slice, uint8_t nal_ref_idc,
                    const H264SpsFields& sps) {
    if (!state.previous_slice) return !state.delimiters_present;
    const H264SliceFields& last = *state.previous_slice;
    return slice.frame_num != last.frame_num || slice.field_pic_flag != last.field_pic_flag ||
           (slice.field_pic_flag && slice.bottom_field_flag != last.bottom_field_flag) ||
           ((nal_ref_idc == 0) != (state.previous_nal_ref_idc == 0)) ||
           (sps.pic_order_cnt_type == 0 &&
            (slice.pic_order_cnt_lsb != last.pic_order_cnt_lsb ||
             slice.delta_pic_order_cnt_bottom != last.delta_pic_order_cnt_bottom)) ||
           (sps.pic_order_cnt_type == 1 && slice.delta_pic_order_cnt != last.delta_pic_order_cnt) ||
           slice.IsIdr() != state.previous_idr || (slice.IsIdr() && slice.idr_pic_id != last.idr_pic_id);
}

/// The fields of the picture whose first slice (or first field) this is.
AvcPicture describe_picture(const mpegInInfo& info, AvcHeaderState& state, const H264SliceFields& slice,
                            const H264SpsFields& sps, const AvcPendingField& pending, bool field_pair) {
    AvcPicture picture{.picture_type = pending.picture_type, .key = pending.key, .idr = pending.idr};
    // Temporal references count from the last I picture, so that they stay small and sort its run.
    if (pending.picture_type == PICTURE_I) state.key_order_count = pending.order_count;
    picture.order_count = pending.order_count;
    const int32_t step = std::max(video_of(info).format.poc_step, 1);
    int64_t reference = (pending.order_count - state.key_order_count) / step;
    if (info.avc_field_rate) reference *= 2;
    picture.temporal_reference = static_cast<int32_t>(std::clamp<int64_t>(reference, INT16_MIN, INT16_MAX));
    const bool interlaced =
        !sps.frame_mbs_only_flag && (slice.field_pic_flag || sps.mb_adaptive_frame_field_flag);
    picture.progressive_frame = interlaced ? 0 : 1;
    picture.field_pic = slice.field_pic_flag || field_pair;
    if (picture.field_pic) {
        picture.picture_structure = pending.bottom ? PICTURE_BOTTOM_FIELD : PICTURE_TOP_FIELD;
        picture.top_field_first = pending.bottom ? 0 : 1;
    } else {
        picture.picture_structure = PICTURE_FRAME;
        picture.top_field_first = 1;
        if (sps.pic_struct_present_flag && state.pic_struct >= 0) {
            // Table D-1.
            switch (state.pic_struct) {
                case kPicStructFrame:
                case kPicStructBottomTop: picture.top_field_first = 0; break;
                case kPicStructTopBottomTop:
                case kPicStructFrameTripling: picture.repeat_first_field = 1; break;
                case kPicStructBottomTopBottom:
                case kPicStructFrameDoubling:
                    picture.top_field_first = 0;
                    picture.repeat_first_field = 1;
                    break;
                default: break;
            }
        }
    }
    picture.pic_struct = state.pic_struct;
    state.marks = NalUnitMarks{};
    state.pic_struct = -1;
    state.pending_pts = kNoTime;
    return picture;
}

/// What the parameter sets of the picture's last slice say, for the host.
void publish_avc_info(mpegInInfo& info, const AvcHeaderState& state, const AvcPicture& picture) {
    if (!state.current_sps || !state.previous_slice) return;
    const H264HdrSeqParSet* found = sps_of(state, *state.current_sps);
    const auto pps = state.pps.find(state.previous_slice->pic_parameter_set_id);
    if (!found || pps == state.pps.end()) return;
    const H264SpsFields& sps = *found;
    const H264PpsFields& picture_set = pps->second;
    const H264SliceFields& slice = *state.previous_slice;
    mpegInAvcInfo& out = info.avc_info;
    out.frame_mbs_only_flag = sps.frame_mbs_only_flag;
    out.mb_adaptive_frame_field_flag = sps.mb_adaptive_frame_field_flag;
    out.chroma_format_idc = sps.chroma_format_idc;
    out.pic_struct_present_flag = sps.pic_struct_present_flag;
    out.timing_info_present_flag = sps.timing_info_present_flag;
    out.video_signal_type_present_flag = sps.video_signal_type_present_flag;
    out.video_format = sps.video_format;
    out.num_units_in_tick = sps.num_units_in_tick;
    out.time_scale = sps.time_scale;
    out.fixed_frame_rate_flag = sps.fixed_frame_rate_flag;
    out.pic_struct = static_cast<uint8_t>(std::max(picture.pic_struct, 0));
    out.field_pic_flag = slice.field_pic_flag;
    out.bottom_field_flag = slice.bottom_field_flag;
    out.log2_max_frame_num = sps.log2_max_frame_num_minus4 + 4;
    out.pic_order_cnt_type = sps.pic_order_cnt_type;
    out.log2_max_pic_order_cnt_lsb = sps.log2_max_pic_order_cnt_lsb_minus4 + 4;
    out.max_num_ref_frames = sps.max_num_ref_frames;
    out.num_ref_idx_l0_default_active = picture_set.num_ref_idx_l0_default_active_minus1 + 1;
    out.num_ref_idx_l1_default_active = picture_set.num_ref_idx_l1_default_active_minus1 + 1;
    out.pic_init_qp = static_cast<uint32_t>(picture_set.pic_init_qp_minus26 + 26);
    out.pic_init_qs = static_cast<uint32_t>(picture_set.pic_init_qs_minus26 + 26);
    out.chroma_qp_index_offset = picture_set.chroma_qp_index_offset;
    out.gaps_in_frame_num_value_allowed_flag = sps.gaps_in_frame_num_value_allowed_flag;
    out.signal = mpegInAvcSignal{.video_signal_type_present_flag = sps.video_signal_type_present_flag,
                                 .video_format = sps.video_format,
                                 .video_full_range_flag = sps.video_full_range_flag,
                                 .colour_description_present_flag = sps.colour_description_present_flag,
                                 .colour_primaries = sps.colour_primaries,
                                 .transfer_characteristics = sps.transfer_characteristics,
                                 .matrix_coefficients = sps.matrix_coefficients};
    out.nal_hrd_parameters_present_flag = sps.nal_hrd_parameters_present_flag;
    out.vcl_hrd_parameters_present_flag = sps.vcl_hrd_parameters_present_flag;
}

/// The picture search's view of a picture: the instance's picture fields and the scan's.
void publish_picture(mpegInInfo& info, const AvcPicture& picture, const AvcPendingField& pending) {
    PictureScan& scan = video_of(info).scan;
    info.picture_type = picture.picture_type;
    info.picture_coding_type = picture.picture_type;
    scan.key_frame = picture.key;
    scan.closed_group = false;
    scan.header_pts = pending.header_pts;
    scan.picture_position = pending.picture_position;
    scan.picture_packet_position = pending.picture_packet_position;
    scan.picture_order = static_cast<int32_t>(picture.order_count);
    info.temporal_reference = picture.temporal_reference;
    if (info.temporal_reference == 0) {
        scan.gop_time = pending.header_pts;
        scan.count_until_gop = false;
    }
    info.progressive_frame = picture.progressive_frame;
    info.repeat_first_field = picture.repeat_first_field;
    info.picture_structure = picture.picture_structure;
    info.top_field_first = picture.top_field_first;
}

/// How much of a unit the search reads.
size_t longest_unit(uint8_t header) {
    switch (header & kTypeMask) {
        case kNalSei: return kLongestSei;
        case kNalSps:
        case kNalPps: return kLongestParameterSet;
        default: return kLongestSliceHeader;
    }
}

/// A slice that gives no picture ends its access unit all the same: what came before it says nothing of the
/// next picture.
void forget_access_unit(AvcHeaderState& state) {
    state.marks = NalUnitMarks{};
    state.pending_pts = kNoTime;
}

/// `scan` is the picture search's, which notes where pictures begin; null for units in memory.
AvcUnit take_slice(const mpegInInfo& info, AvcHeaderState& state, ByteSpan unit, uint8_t nal_ref_idc,
                   const PictureScan* scan, AvcPicture& out, AvcPendingField* published) {
    H264HdrSlice slice;
    if (!slice.Parse(unit, state.sps, state.pps, SPL::Strictness::kLenient) || !slice.IsValid())
        return AvcUnit::slice;
    const H264HdrSeqParSet* sps = sps_of(state, slice.seq_parameter_set_id);
    if (!sps) return AvcUnit::slice;
    state.current_sps = slice.seq_parameter_set_id;
    const bool pending = std::exchange(state.new_picture_pending, false);
    const bool starts = pending || starts_picture(state, slice, nal_ref_idc, *sps);
    state.previous_slice = slice;
    state.previous_nal_ref_idc = nal_ref_idc;
    state.previous_idr = slice.IsIdr();
    if (!starts) return AvcUnit::slice;

    const AvcOrderCounts counts = state.order_count.next(slice, *sps, nal_ref_idc, slice.IsIdr());
    const uint32_t type = picture_type_of(slice);
    const bool key = slice.IsIdr() || (info.i_frames_are_keys && type == PICTURE_I) || state.recovery_key;
    state.recovery_key = false;
    AvcPendingField picture{.bottom = slice.field_pic_flag && slice.bottom_field_flag,
                            .frame_num = slice.frame_num,
                            .picture_type = type,
                            .key = key,
                            .idr = slice.IsIdr(),
                            .order_count = counts.picture,
                            .header_pts = state.pending_pts,
                            .picture_position = scan ? scan->picture_position : -1,
                            .picture_packet_position = scan ? scan->picture_packet_position : -1};
    if (slice.field_pic_flag) {
        const bool completes = state.first_field && state.first_field->frame_num == slice.frame_num &&
                               state.first_field->bottom != picture.bottom;
        if (!completes) {
            state.first_field = picture;
            state.marks = NalUnitMarks{};
            state.pending_pts = kNoTime;
            return AvcUnit::first_field;
        }
        picture = *std::exchange(state.first_field, std::nullopt);
    }
    out = describe_picture(info, state, slice, *sps, picture, slice.field_pic_flag);
    if (published) *published = picture;
    return AvcUnit::picture;
}

/// One unit, start code included: the parameter sets are kept, the messages noted, and a slice that begins
/// a picture (or completes a field pair) described. With `info` the stream's description follows the
/// sequence parameter sets, and the scan is told where pictures begin.
AvcUnit take_unit(const mpegInInfo& context, mpegInInfo* info, AvcHeaderState& state, ByteSpan bytes,
                  size_t start_code_length, AvcPicture& picture, AvcPendingField* published) {
    if (bytes.size() <= start_code_length) return AvcUnit::other;
    const uint8_t header = bytes[start_code_length];
    const uint8_t type = header & kTypeMask;
    const uint8_t nal_ref_idc = header >> 5 & 3;
    if ((header & kForbiddenBit) != 0 || type == 0 || type > kNalAccessUnitDelimiter) return AvcUnit::other;
    switch (type) {
        case kNalSei:
            if (state.sps.empty()) return AvcUnit::other;
            state.marks.sei = true;
            read_sei(context, info, state, bytes);
            return AvcUnit::sei;
        case kNalSps: {
            H264HdrSeqParSet sps;
            if (!sps.Parse(bytes, SPL::Strictness::kLenient) || !sps.IsValid() || !within_levels(sps))
                return AvcUnit::other;
            const uint32_t id = sps.seq_parameter_set_id;
            state.sps.insert_or_assign(id, sps);
            if (info) take_sequence(*info, state, sps);
            state.marks.parameter_set = state.marks.sequence = true;
            state.new_picture_pending = true;
            return AvcUnit::sequence;
        }
        case kNalPps: {
            if (state.sps.empty()) return AvcUnit::other;
            H264HdrPictParSet pps;
            if (!pps.Parse(bytes) || !pps.IsValid()) return AvcUnit::other;
            state.pps.insert_or_assign(pps.pic_parameter_set_id, pps);
            state.marks.parameter_set = state.marks.picture_set = true;
            state.new_picture_pending = true;
            return AvcUnit::picture_set;
        }
        case kNalAccessUnitDelimiter:
            state.marks.delimiter = true;
            state.new_picture_pending = true;
            state.delimiters_present = true;
            return AvcUnit::delimiter;
        case kNalSlice:
        case kNalSlicePartitionA:
        case kNalIdrSlice: {
            if (state.sps.empty()) {
                forget_access_unit(state);
                return AvcUnit::slice;
            }
            // A unit of zeros is padding, not a slice.
            const size_t payload = start_code_length + 1;
            if (bytes.size() >= payload + 3 &&
                std::all_of(bytes.begin() + ptrdiff_t(payload), bytes.begin() + ptrdiff_t(payload + 3),
                            [](uint8_t byte) { return byte == 0; })) {
                return AvcUnit::other;
            }
            const PictureScan* scan = info ? &video_of(*info).scan : nullptr;
            const AvcUnit outcome = take_slice(context, state, bytes, nal_ref_idc, scan, picture, published);
            if (outcome == AvcUnit::slice) forget_access_unit(state);
            return outcome;
        }
        default: return AvcUnit::other;
    }
}

}  // namespace

AvcUnit parse_avc_nal_in_memory(const mpegInInfo& info, AvcHeaderState& state, ByteSpan unit,
                                size_t start_code_length, AvcPicture& picture) {
    return take_unit(info, nullptr, state, unit, start_code_length, picture, nullptr);
}

void reset_h264_parser(AvcHeaderState& state, bool full) {
    state.previous_slice.reset();
    state.previous_nal_ref_idc = 0;
    state.previous_idr = false;
    state.new_picture_pending = false;
    state.marks = NalUnitMarks{};
    state.recovery_key = false;
    state.pic_struct = -1;
    state.pending_pts = kNoTime;
    state.pic_timing_time = kNoTime;
    state.order_count.restart();
    state.key_order_count = 0;
    state.first_field.reset();
    if (!full) return;
    state.sps.clear();
    state.pps.clear();
    state.current_sps.reset();
    state.delimiters_present = false;
    state.umid = false;
    state.sequence_height = 0;
}

namespace {

/// Where the picture begins, as the unit that opens its access unit says: in an elementary stream the first
/// parameter set, delimiter or slice of the access unit.
void note_picture_start(const mpegInInfo& info, const AvcHeaderState& state, uint8_t type, int64_t byte,
                        HeaderSearch until) {
    PictureScan& scan = video_of(info).scan;
    const bool multiplexed = has_packets(info);
    const bool first_of_unit = !multiplexed && !state.marks.delimiter;
    switch (type) {
        case kNalSps:
            if (first_of_unit) scan.picture_packet_position = byte;
            break;
        case kNalPps:
            if (!state.sps.empty() && first_of_unit && !state.marks.sequence)
                scan.picture_packet_position = byte;
            break;
        case kNalAccessUnitDelimiter:
            if (!multiplexed && !state.marks.parameter_set) scan.picture_packet_position = byte;
            break;
        case kNalSlice:
        case kNalSlicePartitionA:
        case kNalIdrSlice:
            if (!state.sps.empty() && !multiplexed && !state.marks.any() && until == HeaderSearch::picture)
                scan.picture_packet_position = byte;
            break;
        default: break;
    }
}

/// A first field whose second never came is the last picture.
Status publish_lone_first_field(mpegInInfo& info, AvcHeaderState& state) {
    if (!state.first_field || !state.current_sps) return kFailed;
    const AvcPendingField first = *std::exchange(state.first_field, std::nullopt);
    const H264HdrSeqParSet* sps = sps_of(state, *state.current_sps);
    if (!sps) return kFailed;
    H264SliceFields field{};
    field.field_pic_flag = true;
    field.bottom_field_flag = first.bottom;
    publish_picture(info, describe_picture(info, state, field, *sps, first, true), first);
    return kOk;
}

}  // namespace

Status next_picture_header_h264(mpegInInfo& info, HeaderSearch until) {
    stream_reader& reader = video_reader_of(info);
    AvcHeaderState& state = video_of(info).avc;
    PictureScan& scan = video_of(info).scan;
    const bool multiplexed = has_packets(info);
    info.gop_header_seen = 0;
    if (!multiplexed) state.pic_timing_time = kNoTime;
    for (;;) {
        // Annex B gives the first unit of each access unit a four-byte start code.
        const std::optional<NalUnitView> unit =
            state.units.next(reader, state.marks.any(), [](ByteSpan head) { return longest_unit(head[0]); });
        if (reader.error) return kFailed;
        if (!unit) break;
        // The second field of a pair keeps the time of the first.
        const NalPosition position = note_unit_start(reader, multiplexed, scan, state.marks.any(),
                                                     !state.first_field, state.pending_pts);
        const ByteSpan bytes = unit->bytes;
        const uint8_t header = bytes[unit->start_code_length];
        reader.skip_bytes(unit->start_code_length + 1);
        const uint8_t type = header & kTypeMask;
        if ((header & kForbiddenBit) != 0 || type == 0 || type > kNalAccessUnitDelimiter) continue;
        note_picture_start(info, state, type, position.byte, until);
        AvcPicture picture;
        AvcPendingField published;
        const AvcUnit outcome =
            take_unit(info, &info, state, bytes, unit->start_code_length, picture, &published);
        if (outcome == AvcUnit::sequence) {
            info.gop_header_seen = 1;
            if (until != HeaderSearch::picture) return kOk;
        }
        if (outcome == AvcUnit::picture) {
            // An elementary stream's pictures are timed by their pic_timing messages, when they have any.
            if (!multiplexed) published.header_pts = state.pic_timing_time;
            publish_picture(info, picture, published);
            publish_avc_info(info, state, picture);
            if (until == HeaderSearch::picture) return kOk;
        }
    }
    return publish_lone_first_field(info, state);
}

}  // namespace trovix
