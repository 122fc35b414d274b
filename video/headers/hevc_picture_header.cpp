// The picture search of HEVC video (ITU-T H.265): the units of the byte stream (Annex B) from the video
// reader, the parameter sets, the first slice segment of each picture and its picture order count (8.3.1).
#include <algorithm>

#include "parsers/hevc/sei.h"
#include "parsers/hevc/slice.h"
#include "video/headers/nal_picture_header.h"
#include "video/video_state.h"

namespace trovix {
namespace {

using namespace SPL_HEVC;

// Searches an HEVC byte stream unit by unit until it has a picture header, or the sequence headers
// if that is what the caller asked for. Each unit passes through one dispatcher, which stores
// parameter sets by id, takes display timing from SEI messages and turns the first slice segment
// of a picture into the published picture fields. Slices can be read only after a sequence set has
// been stored, so earlier ones are dropped. What has been learnt lives in the HevcHeaderState of
// the video state and carries over from one search to the next. Marks in that state tell which
// kinds of unit the current access unit has already shown, and so which unit opened it.
constexpr uint8_t kForbiddenBit = 0x80;
// Types above the suffix SEI, 41 to 63, are reserved or unspecified in H.265; the search passes
// over them.
constexpr uint8_t kLastType = kNalSuffixSei;
constexpr size_t kLongestSliceHeader = 512;
constexpr size_t kLongestSei = 2048;
constexpr size_t kLongestParameterSet = 4096;
// A VUI rate above this is taken as not stated.
constexpr double kHighestRate = 1000;
constexpr uint32_t kPicTimingMessage = 1;

size_t longest_unit(uint8_t type) {
    // The SEI types lie above the VPS type, so they have to be tested before the comparison below,
    // which would give them the parameter set limit.
    if (type == kNalPrefixSei || type == kNalSuffixSei) return kLongestSei;
    return type >= kNalVps ? kLongestParameterSet : kLongestSliceHeader;
}

// The reserved types between the two ranges (10 to 15), and those after CRA, are not slices and
// fall through the dispatcher without effect.
bool is_slice(uint8_t type) { return type <= kNalRaslR || (type >= kNalBlaWLp && type <= kNalCra); }

/// Sub-layer non-reference pictures, and the leading pictures: none of them is prevTid0Pic (8.3.1).
bool may_anchor_order(uint8_t type, uint8_t temporal_id) {
    // Among types 0 to 14 the even ones are the sub-layer non-reference pictures: TRAIL_N is 0 and
    // TRAIL_R is 1, so of the two only TRAIL_R can be an anchor.
    const bool sub_layer_non_reference = type <= 14 && type % 2 == 0;
    return temporal_id == 0 && !sub_layer_non_reference && (type < kNalRadlN || type > kNalRaslR);
}

uint32_t picture_type_of(uint32_t slice_type) {
    switch (slice_type) {
        case kSliceB: return PICTURE_B;
        case kSliceP: return PICTURE_P;
        case kSliceI: return PICTURE_I;
        default: return 0;
    }
}

// Runs only while sequence_found is unset, and sets it, so a later parameter set does not change
// the size or rate given here.
void take_sequence(mpegInInfo& info, HevcHeaderState& state, const THEVCHdrSPS& sps) {
    const HEVCProfileTierLevel& profile = sps.profile_tier_level;
    // Assumed progressive at first; take_sei_unit takes this back when the awaited pic timing
    // message says otherwise.
    info.progressive_sequence = 1;
    // While this is set, a search for sequence headers goes on past the PPS until a pic timing
    // message or a first slice settles the matter.
    state.pic_timing_expected = sps.frame_field_info_present_flag;
    info.sequence_found = 1;
    info.profile_idc = profile.general_profile_idc;
    info.level_idc = profile.general_level_idc;
    const SPL_H264::VisibleRect shown = sps.GetVisibleRect();
    info.width = shown.width();
    info.height = shown.height();
    info.chroma_format = sps.chroma_format_idc;
    info.aspect_ratio_information = 0;
    info.sar_present = sps.aspect_ratio_info_present_flag;
    if (sps.aspect_ratio_info_present_flag) {
        // Reserved codes (17 to 254) give no ratio.
        const SPL::AspectRatio ratio = sps.GetSampleAspectRatio();
        info.aspect_ratio_idc = sps.aspect_ratio_idc;
        info.sar_width = static_cast<uint16_t>(ratio.width);
        info.sar_height = static_cast<uint16_t>(ratio.height);
    }
    if (sps.video_signal_type_present_flag) {
        info.full_range = sps.video_full_range_flag;
        info.video_format = sps.video_format;
        video_of(info).format.vui_video_format = sps.video_format;
    }
    // The last sub-layer and its last entry are used. The NAL parameters are preferred, and the
    // VCL ones serve only where there are none.
    if (sps.vui_hrd_parameters_present_flag && !sps.hrd.sub_layers.empty()) {
        const HEVCSubLayerHrd& layer = sps.hrd.sub_layers.back();
        const std::vector<HEVCCpbEntry>& entries = layer.nal.empty() ? layer.vcl : layer.nal;
        if (!entries.empty()) {
            info.video_bit_rate = double(sps.hrd.GetBitRate(entries.back()));
            // From bits to bytes, then to units of 2048 bytes as in the MPEG-2 field: 6,000,000
            // bits are 750,000 bytes, which gives 366.
            info.vbv_buffer_size = static_cast<uint32_t>(sps.hrd.GetCpbSize(entries.back()) / 8 / 2048);
        }
    }
    // A frame rate that is already known wins over the VUI; only a zero is filled in.
    if (info.frame_rate == 0) {
        VideoFormat& format = video_of(info).format;
        format.vui_frame_rate = false;
        // A missing or zero time scale leaves the rate at 0, which the range test below turns
        // away.
        double rate = sps.vui_timing_info_present_flag && sps.vui_time_scale != 0 ? sps.GetPictureRate() : 0;
        // In a field sequence each coded picture is one field, so 50 pictures a second make 25
        // frames.
        if (sps.field_seq_flag) rate /= 2;
        if (rate > 0 && rate <= kHighestRate) {
            info.frame_rate = rate;
            format.vui_frame_rate = true;
            info.video_frame_rate_code = frame_rate_code(rate);
        }
    }
}

/// The messages of a prefix unit that say how the next picture is shown and whether it starts decoding.
/// Answers whether a pic_timing message was read.
bool read_sei(HevcHeaderState& state, ByteSpan unit, uint8_t type, uint32_t active_sps) {
    // Suffix units are left unread: they follow the slices of their picture, while the state
    // filled here is for the next one.
    if (type != kNalPrefixSei) return false;
    THEVCHdrSEI sei;
    sei.ParseBuffer(unit, state.sps, active_sps);
    // Only the last message of the unit is looked at for a recovery point (payload type 6). A
    // count of 0 means that output is correct from this very picture, so it can serve as a key
    // frame.
    if (!sei.payload_types.empty() && sei.payload_types.back() == 6 &&
        sei.recovery_point.recovery_poc_cnt == 0)
        state.recovery_key = true;
    if (!sei.HasPayloadType(kPicTimingMessage)) return false;
    // Stays in force for later pictures until another message replaces it or a full reset clears
    // it.
    state.pic_struct = sei.pic_timing.pic_struct;
    return true;
}

/// 8.3.1: the whole picture order count from its least significant bits.
int64_t order_count_of(HevcHeaderState& state, const THEVCHdrSlice& slice, const THEVCHdrSPS& sps,
                       uint8_t temporal_id) {
    const uint32_t lsb = slice.slice_pic_order_cnt_lsb;
    // The field is stored less 4: a value of 4 gives 8 bits, so the low part wraps at 256.
    const int64_t max_lsb = int64_t{1} << (sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
    // At these pictures the high part starts again from 0. A CRA picture does so only when it is
    // the first since a reset; later ones continue the count.
    const bool restarts = slice.IsIdr() || (slice.nal_unit_type >= kNalBlaWLp && slice.nal_unit_type <= 18) ||
                          (slice.nal_unit_type == kNalCra && !state.order_started);
    int64_t msb = 0;
    if (!restarts) {
        // Held as a signed 64-bit value so that neither subtraction below can wrap around.
        const int64_t previous_lsb = state.previous_lsb;
        msb = state.previous_msb;
        // A drop of half the range or more means that the low part wrapped. With a range of 256, a
        // previous 250 and a new 2, the high part grows by 256 and the count goes from 250 to 258.
        // The other way round, after 258 a low part of 250 is a jump up by 248, so the high part
        // falls back to 0 and the count is 250.
        if (lsb < previous_lsb && previous_lsb - lsb >= max_lsb / 2) {
            msb += max_lsb;
        } else if (lsb > previous_lsb && lsb - previous_lsb > max_lsb / 2) {
            msb -= max_lsb;
        }
    }
    // Other pictures get a count but leave the anchor alone, as the standard predicts only from
    // prevTid0Pic. Moving it for them too would make the next wrap be judged against the wrong
    // picture.
    if (may_anchor_order(slice.nal_unit_type, temporal_id) || restarts) {
        state.order_started = true;
        state.previous_msb = msb;
        state.previous_lsb = lsb;
    }
    return msb + lsb;
}

/// A slice segment that gives no picture ends its access unit all the same.
void forget_access_unit(HevcHeaderState& state) {
    state.marks = NalUnitMarks{};
    // Otherwise the time noted for the dropped unit would go to the next picture.
    state.pending_pts = kNoTime;
}

/// Table D.2: how the picture is shown.
void show_picture(mpegInInfo& info, int32_t pic_struct) {
    struct Shown {
        uint32_t structure, top_field_first, repeat_first_field;
        int progressive;  ///< -1: as the sequence.
    };
    // Indexed by pic_struct, with structure 1 for a top field, 2 for a bottom field and 3 for a
    // frame. A pic_struct of 5 (top, bottom, top again) gives a frame with the top field first and
    // a repeated first field, progressive only if the sequence is.
    constexpr Shown kShown[] = {{3, 0, 0, 1},  {1, 1, 0, 0},  {2, 0, 0, 0}, {3, 1, 0, 0}, {3, 0, 0, 0},
                                {3, 1, 1, -1}, {3, 0, 1, -1}, {3, 0, 1, 1}, {3, 1, 1, 1}, {3, 1, 0, 0},
                                {3, 0, 0, 0},  {3, 1, 0, 0},  {3, 0, 0, 0}};
    // A value outside the table, negative ones included, is shown as row 0, a plain progressive
    // frame.
    const Shown& shown =
        pic_struct >= 0 && size_t(pic_struct) < std::size(kShown) ? kShown[pic_struct] : kShown[0];
    info.picture_structure = shown.structure;
    info.top_field_first = shown.top_field_first;
    info.repeat_first_field = shown.repeat_first_field;
    info.progressive_frame = shown.progressive < 0 ? info.progressive_sequence : uint32_t(shown.progressive);
}

/// The active sequence parameter set, for the host.
void publish_hevc_info(mpegInInfo& info, const HEVCSpsFields& sps, int32_t pic_struct) {
    mpegInHevcInfo& out = info.hevc_info;
    const HEVCProfileTierLevel& profile = sps.profile_tier_level;
    out.general_progressive_source_flag = profile.general_progressive_source_flag;
    out.general_interlaced_source_flag = profile.general_interlaced_source_flag;
    out.general_frame_only_constraint_flag = profile.general_frame_only_constraint_flag;
    out.chroma_format_idc = sps.chroma_format_idc;
    out.frame_field_info_present_flag = sps.frame_field_info_present_flag;
    out.video_signal_type_present_flag = sps.video_signal_type_present_flag;
    out.video_format = sps.video_format;
    out.vui_timing_info_present_flag = sps.vui_timing_info_present_flag;
    out.num_units_in_tick = sps.vui_num_units_in_tick;
    out.time_scale = sps.vui_time_scale;
    // The host's field is unsigned, so a negative value is given as 0.
    out.pic_struct = static_cast<uint8_t>(std::max(pic_struct, 0));
    out.vui_parameters_present_flag = sps.vui_parameters_present_flag;
    // The colour description of the VUI (ITU-T H.265 E.2.1), as the AVC search gives it.
    info.colour_description = sps.vui_parameters_present_flag && sps.video_signal_type_present_flag &&
                              sps.colour_description_present_flag;
    // Without a description the three codes keep what they held; colour_description tells whether
    // they apply.
    if (info.colour_description) {
        info.colour_primaries = sps.colour_primaries;
        info.transfer_characteristics = sps.transfer_characteristics;
        info.matrix_coefficients = sps.matrix_coefficients;
    }
    // The nested VUI copy is then left as it was, and the flag set just above tells the host that
    // there is none.
    if (!sps.vui_parameters_present_flag) return;
    mpegInHevcVui& vui = out.vui;
    vui.aspect_ratio_info_present_flag = sps.aspect_ratio_info_present_flag;
    vui.aspect_ratio_idc = sps.aspect_ratio_idc;
    vui.sar_width = sps.sar_width;
    vui.sar_height = sps.sar_height;
    vui.overscan_info_present_flag = sps.overscan_info_present_flag;
    vui.overscan_appropriate_flag = sps.overscan_appropriate_flag;
    vui.video_signal_type_present_flag = sps.video_signal_type_present_flag;
    vui.video_format = sps.video_format;
    vui.video_full_range_flag = sps.video_full_range_flag;
    vui.colour_description_present_flag = sps.colour_description_present_flag;
    vui.colour_primaries = sps.colour_primaries;
    vui.transfer_characteristics = sps.transfer_characteristics;
    vui.matrix_coeffs = sps.matrix_coefficients;
    vui.neutral_chroma_indication_flag = sps.neutral_chroma_indication_flag;
    vui.field_seq_flag = sps.field_seq_flag;
    vui.frame_field_info_present_flag = sps.frame_field_info_present_flag;
    vui.default_display_window_flag = sps.default_display_window_flag;
    vui.def_disp_win_left_offset = sps.def_disp_win_offset.left;
    vui.def_disp_win_right_offset = sps.def_disp_win_offset.right;
    vui.def_disp_win_top_offset = sps.def_disp_win_offset.top;
    vui.def_disp_win_bottom_offset = sps.def_disp_win_offset.bottom;
    vui.vui_timing_info_present_flag = sps.vui_timing_info_present_flag;
    vui.vui_num_units_in_tick = sps.vui_num_units_in_tick;
    vui.vui_time_scale = sps.vui_time_scale;
    vui.vui_poc_proportional_to_timing_flag = sps.vui_poc_proportional_to_timing_flag;
    vui.vui_num_ticks_poc_diff_one_minus1 = sps.vui_num_ticks_poc_diff_one_minus1;
    vui.vui_hrd_parameters_present_flag = sps.vui_hrd_parameters_present_flag;
    vui.bit_rate_scale = sps.hrd.bit_rate_scale;
    vui.cpb_size_scale = sps.hrd.cpb_size_scale;
    vui.bitstream_restriction_flag = sps.bitstream_restriction_flag;
    vui.tiles_fixed_structure_flag = sps.tiles_fixed_structure_flag;
    vui.motion_vectors_over_pic_boundaries_flag = sps.motion_vectors_over_pic_boundaries_flag;
    vui.restricted_ref_pic_lists_flag = sps.restricted_ref_pic_lists_flag;
    vui.min_spatial_segmentation_idc = sps.min_spatial_segmentation_idc;
    vui.max_bytes_per_pic_denom = sps.max_bytes_per_pic_denom;
    vui.max_bits_per_min_cu_denom = sps.max_bits_per_min_cu_denom;
    vui.log2_max_mv_length_horizontal = sps.log2_max_mv_length_horizontal;
    vui.log2_max_mv_length_vertical = sps.log2_max_mv_length_vertical;
}

/// The picture begins where the unit that opened its access unit began, as the search noted.
void publish_picture(mpegInInfo& info, HevcHeaderState& state, const THEVCHdrSlice& slice,
                     int64_t order_count) {
    VideoState& video = video_of(info);
    PictureScan& scan = video.scan;
    const uint32_t type = picture_type_of(slice.slice_type);
    info.picture_type = type;
    info.picture_coding_type = type;
    // A picture also counts as a key frame if a recovery point came before it. That flag is used
    // up here, so it marks one picture only.
    const bool irap_key = slice.IsIdr() || slice.nal_unit_type == kNalCra;
    scan.key_frame = irap_key || state.recovery_key;
    state.recovery_key = false;
    scan.closed_group = false;
    // Has to be taken before pending_pts is cleared at the end.
    scan.header_pts = state.pending_pts;
    // Temporal references count from the last I picture, so that they stay small and sort its run.
    if (type == PICTURE_I) state.key_order_count = order_count;
    scan.picture_order = static_cast<int32_t>(order_count);
    info.temporal_reference =
        static_cast<int32_t>(std::clamp<int64_t>(order_count - state.key_order_count, INT16_MIN, INT16_MAX));
    if (info.temporal_reference == 0) {
        scan.gop_time = scan.header_pts;
        scan.count_until_gop = false;
    }
    show_picture(info, state.pic_struct);
    // With no marks left, the next unit counts as the start of a new access unit.
    state.marks = NalUnitMarks{};
    state.pending_pts = kNoTime;
}

}  // namespace

// A partial reset forgets the place in the stream but keeps the parameter sets, so slices that
// refer to them can still be read. A full one also drops the sets, and then nothing but an SPS, a
// VPS or a delimiter has any effect until a new SPS has been parsed.
void reset_hevc_parser(HevcHeaderState& state, bool full) {
    state.marks = NalUnitMarks{};
    state.recovery_key = false;
    state.pending_pts = kNoTime;
    // Makes the next CRA picture restart the order count, as the pictures before it are no longer
    // known.
    state.order_started = false;
    state.previous_msb = 0;
    state.previous_lsb = 0;
    state.key_order_count = 0;
    if (!full) return;
    state.sps.clear();
    state.pps.clear();
    state.sps_parsed = false;
    state.pic_struct = 0;
}

namespace {

/// A unit of the search, after its two-byte header (ITU-T H.265 7.3.1.2).
struct HevcUnit {
    // The whole view from the search, with start code and unit header still in front; the parsers
    // are given it in this form.
    ByteSpan bytes;
    uint8_t type = 0;
    uint8_t temporal_id = 0;
    int64_t byte_position = 0;  ///< Of the packet or start code where it starts.
    bool elementary = false;    ///< Not in packets: the picture starts where its first unit does.
};

void take_sps_unit(mpegInInfo& info, HevcHeaderState& state, const HevcUnit& unit) {
    NalUnitMarks& marks = state.marks;
    // The SPS is the start of the picture only if no delimiter or parameter set came before it in
    // the access unit. The marks are set further down, so this test sees just the earlier units.
    if (unit.elementary && !marks.delimiter && !marks.parameter_set)
        video_of(info).scan.picture_packet_position = unit.byte_position;
    THEVCHdrSPS sps;
    // A picture larger than any level allows is damage, not a picture to make buffers for.
    if (!sps.ParseBuffer(unit.bytes, SPL::Strictness::kLenient) || !sps.IsValid() ||
        sps.pic_width_in_luma_samples > kLargestPictureSide ||
        sps.pic_height_in_luma_samples > kLargestPictureSide) {
        return;
    }
    // A set that is sent again replaces the one with the same id.
    state.sps.insert_or_assign(sps.sps_seq_parameter_set_id, sps);
    state.sps_parsed = true;
    // The first sequence of the stream sets the picture size that the buffers are made for.
    if (!info.sequence_found) take_sequence(info, state, sps);
    // The sequence mark keeps a following PPS from moving the start of the picture to itself.
    marks.parameter_set = marks.sequence = true;
    info.gop_header_seen = 1;
}

/// True when the search for sequence headers ends with it.
bool take_pps_unit(mpegInInfo& info, HevcHeaderState& state, const HevcUnit& unit, HeaderSearch until) {
    NalUnitMarks& marks = state.marks;
    // Without any SPS a PPS is passed over and leaves no mark.
    if (!state.sps_parsed) return false;
    if (unit.elementary && !marks.sequence && !marks.delimiter)
        video_of(info).scan.picture_packet_position = unit.byte_position;
    THEVCHdrPPS pps;
    if (!pps.ParseBuffer(unit.bytes, SPL::Strictness::kLenient) || !pps.IsValid()) return false;
    state.pps.insert_or_assign(pps.pps_pic_parameter_set_id, pps);
    marks.parameter_set = marks.picture_set = true;
    // A search for sequence headers is complete here unless the SPS announced pic timing; then it
    // goes on to the SEI message or the first slice. A picture search always goes on.
    return until != HeaderSearch::picture && !state.pic_timing_expected;
}

/// True when the search for sequence headers ends with the pic timing message that it waited for.
bool take_sei_unit(mpegInInfo& info, HevcHeaderState& state, const HevcUnit& unit, uint32_t active_sps,
                   HeaderSearch until) {
    if (!state.sps_parsed) return false;
    state.marks.sei = true;
    // read_sei stands first in the condition on purpose: its pic_struct and recovery point must be
    // stored even when no message is awaited.
    if (!read_sei(state, unit.bytes, unit.type, active_sps) || !state.pic_timing_expected) return false;
    // Cleared before the height is touched, so later messages cannot double it again: 540 lines
    // become 1080 once.
    state.pic_timing_expected = false;
    // Each picture is a field: the frames are twice as high.
    if (state.pic_struct != 0) {
        info.progressive_sequence = 0;
        info.height *= 2;
    }
    return until != HeaderSearch::picture;
}

/// True when the search ends with the picture of this slice.
bool take_slice_unit(mpegInInfo& info, HevcHeaderState& state, const HevcUnit& unit, uint32_t& active_sps,
                     HeaderSearch until) {
    if (!state.sps_parsed) {
        forget_access_unit(state);
        return false;
    }
    // A slice opens the access unit only if nothing was marked before it. A search for sequence
    // headers leaves the position alone.
    if (unit.elementary && !state.marks.any() && until == HeaderSearch::picture)
        video_of(info).scan.picture_packet_position = unit.byte_position;
    THEVCHdrSlice slice;
    // The further slice segments of a picture already published end up here too, so one picture is
    // not reported twice.
    if (!slice.ParseBuffer(unit.bytes, state.sps, state.pps) || !slice.IsValid() ||
        !slice.first_slice_segment_in_pic_flag) {
        forget_access_unit(state);
        return false;
    }
    const auto sps = state.sps.find(slice.seq_parameter_set_id);
    if (sps == state.sps.end()) {
        forget_access_unit(state);
        return false;
    }
    // Handed back to the search loop, so that SEI units later in the same search are parsed
    // against this set.
    active_sps = slice.seq_parameter_set_id;
    publish_hevc_info(info, sps->second, state.pic_struct);
    // order_count_of also moves the anchor of the order count, so it is called just once for each
    // picture, and only after the slice and its set are known to be usable.
    publish_picture(info, state, slice, order_count_of(state, slice, sps->second, unit.temporal_id));
    if (until == HeaderSearch::picture) return true;
    // A search for sequence headers ends at a slice only if it was still waiting for pic timing.
    // The message belongs before the slices of its picture, so the wait is given up here with a
    // warning.
    if (!state.pic_timing_expected) return false;
    state.pic_timing_expected = false;
    host_of(info).warn("there is no pic timing SEI message in the HEVC frame");
    return true;
}

/// True when the search ends with the unit.
bool take_unit(mpegInInfo& info, HevcHeaderState& state, const HevcUnit& unit, uint32_t& active_sps,
               HeaderSearch until) {
    NalUnitMarks& marks = state.marks;
    switch (unit.type) {
        case kNalVps:
            // Only a delimiter may stand before the VPS in its access unit, so it is the only mark
            // tested.
            if (unit.elementary && !marks.delimiter)
                video_of(info).scan.picture_packet_position = unit.byte_position;
            marks.parameter_set = true;
            return false;
        case kNalSps: take_sps_unit(info, state, unit); return false;
        case kNalPps: return take_pps_unit(info, state, unit, until);
        case kNalAccessUnitDelimiter:
            if (unit.elementary && !marks.parameter_set)
                video_of(info).scan.picture_packet_position = unit.byte_position;
            marks.delimiter = true;
            return false;
        case kNalPrefixSei:
        case kNalSuffixSei: return take_sei_unit(info, state, unit, active_sps, until);
        // Types that are neither handled above nor slices, such as filler data or end of sequence,
        // are passed over and leave no mark.
        default: return is_slice(unit.type) && take_slice_unit(info, state, unit, active_sps, until);
    }
}

}  // namespace

// Returns kOk with the reader just behind the header of the unit that ended the search, and
// kFailed on a read error or when the units run out. Sets and marks gathered before a failure stay
// in the state.
Status next_picture_header_hevc(mpegInInfo& info, HeaderSearch until) {
    stream_reader& reader = video_reader_of(info);
    HevcHeaderState& state = video_of(info).hevc;
    PictureScan& scan = video_of(info).scan;
    const bool multiplexed = has_packets(info);
    info.gop_header_seen = 0;
    // Starts at set 0 in each search; SEI units before the first slice are parsed against that id.
    uint32_t active_sps = 0;
    for (;;) {
        const std::optional<NalUnitView> unit = state.units.next(
            reader, state.marks.any(), [](ByteSpan head) { return longest_unit(head[0] >> 1 & 0x3F); });
        if (reader.error) return kFailed;
        if (!unit) break;
        const ByteSpan bytes = unit->bytes;
        const size_t start = unit->start_code_length;
        // Too short to hold the two-byte header. Passing the start code still moves the reader on,
        // so the loop cannot stay on the same unit.
        if (bytes.size() < start + 2) {
            reader.skip_bytes(start);
            continue;
        }
        // Has to come before the skip below, while the reader still stands at the start code whose
        // position and time are noted.
        const NalPosition position =
            note_unit_start(reader, multiplexed, scan, state.marks.any(), true, state.pending_pts);
        // Only the start code and header are passed, and the next search runs on from there. The
        // view is still read after this, so it has to stay valid across the skip.
        reader.skip_bytes(start + 2);
        // forbidden_zero_bit, nal_unit_type (6 bits), nuh_layer_id (6 bits), nuh_temporal_id_plus1 (3 bits).
        const uint8_t type = bytes[start] >> 1 & 0x3F;
        const int temporal_id_plus1 = bytes[start + 1] & 7;
        // A zero in the last field is forbidden, and taking 1 from it would turn into temporal id
        // 255. Such units are dropped before they can set a mark.
        if ((bytes[start] & kForbiddenBit) != 0 || type > kLastType || temporal_id_plus1 == 0) continue;
        const HevcUnit read{.bytes = bytes,
                            .type = type,
                            .temporal_id = static_cast<uint8_t>(temporal_id_plus1 - 1),
                            .byte_position = position.byte,
                            .elementary = !multiplexed};
        if (take_unit(info, state, read, active_sps, until)) return kOk;
    }
    return kFailed;
}

}  // namespace trovix
