#include "parsers/h264/order_count.h"

#include <algorithm>
#include <numeric>

namespace trovix::SPL_H264 {

namespace {

int64_t max_frame_num(const H264SpsFields& sps) { return int64_t{1} << (sps.log2_max_frame_num_minus4 + 4); }

bool is_bottom_field(const H264SliceFields& slice) { return slice.field_pic_flag && slice.bottom_field_flag; }

AvcOrderCounts finish(const H264SliceFields& slice, AvcOrderCounts counts) {
    if (!slice.field_pic_flag) {
        counts.picture = std::min(counts.top, counts.bottom);
    } else {
        counts.picture = slice.bottom_field_flag ? counts.bottom : counts.top;
    }
    return counts;
}

}  // namespace

AvcOrderCounts AvcOrderCount::next(const H264SliceFields& slice, const H264SpsFields& sps,
                                   uint8_t nal_ref_idc, bool idr) {
    if (!started_) {
        // Where the stream is entered, its counts stand as if the pictures before had led up to them.
        started_ = true;
        previous_msb_ = 0;
        previous_lsb_ = slice.pic_order_cnt_lsb;
        previous_frame_num_offset_ = 0;
        previous_frame_num_ = slice.frame_num;
        previous_had_reset_ = false;
    }
    const bool reset = slice.has_memory_management_5;
    AvcOrderCounts counts;
    if (sps.pic_order_cnt_type == 0) {
        counts = finish(slice, type_0(slice, sps, idr));
        if (nal_ref_idc != 0) {
            previous_msb_ = counts.top - static_cast<int64_t>(slice.pic_order_cnt_lsb);
            if (is_bottom_field(slice))
                previous_msb_ = counts.bottom - static_cast<int64_t>(slice.pic_order_cnt_lsb);
            previous_lsb_ = slice.pic_order_cnt_lsb;
        }
    } else {
        const int64_t offset = frame_num_offset(slice, sps, idr);
        counts = finish(slice, sps.pic_order_cnt_type == 1 ? type_1(slice, sps, nal_ref_idc, offset)
                                                           : type_2(slice, nal_ref_idc, offset, idr));
        previous_frame_num_offset_ = offset;
        previous_frame_num_ = slice.frame_num;
    }
    if (reset) {
        // 8.2.1: the picture's counts become relative to tempPicOrderCnt, and so do those after it.
        const int64_t temporary = counts.picture;
        counts.top -= temporary;
        counts.bottom -= temporary;
        counts.picture = 0;
        previous_msb_ = 0;
        previous_lsb_ = is_bottom_field(slice) ? 0 : counts.top;
        previous_frame_num_offset_ = 0;
        previous_frame_num_ = 0;
    }
    previous_had_reset_ = reset;
    return counts;
}

int64_t AvcOrderCount::frame_num_offset(const H264SliceFields& slice, const H264SpsFields& sps,
                                        bool idr) const {
    if (idr) return 0;
    const int64_t previous = previous_had_reset_ ? 0 : previous_frame_num_offset_;
    return previous_frame_num_ > slice.frame_num ? previous + max_frame_num(sps) : previous;
}

// 8.2.1.1
AvcOrderCounts AvcOrderCount::type_0(const H264SliceFields& slice, const H264SpsFields& sps, bool idr) const {
    const int64_t max_lsb = int64_t{1} << (sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
    const int64_t previous_msb = idr ? 0 : previous_msb_;
    const int64_t previous_lsb = idr ? 0 : previous_lsb_;
    const int64_t lsb = slice.pic_order_cnt_lsb;
    int64_t msb = previous_msb;
    if (lsb < previous_lsb && previous_lsb - lsb >= max_lsb / 2) {
        msb = previous_msb + max_lsb;
    } else if (lsb > previous_lsb && lsb - previous_lsb > max_lsb / 2) {
        msb = previous_msb - max_lsb;
    }
    AvcOrderCounts counts;
    counts.top = counts.bottom = msb + lsb;
    if (!slice.field_pic_flag) counts.bottom = counts.top + slice.delta_pic_order_cnt_bottom;
    return counts;
}

// 8.2.1.2
AvcOrderCounts AvcOrderCount::type_1(const H264SliceFields& slice, const H264SpsFields& sps,
                                     uint8_t nal_ref_idc, int64_t offset) const {
    const auto& cycle = sps.offset_for_ref_frame;
    const int64_t cycle_length =
        static_cast<int64_t>(std::min<size_t>(sps.num_ref_frames_in_pic_order_cnt_cycle, cycle.size()));
    int64_t absolute = cycle_length != 0 ? offset + slice.frame_num : 0;
    if (nal_ref_idc == 0 && absolute > 0) --absolute;
    int64_t expected = 0;
    if (absolute > 0) {
        const int64_t per_cycle = std::accumulate(cycle.begin(), cycle.begin() + cycle_length, int64_t{0});
        const int64_t in_cycle = (absolute - 1) % cycle_length;
        expected = (absolute - 1) / cycle_length * per_cycle +
                   std::accumulate(cycle.begin(), cycle.begin() + in_cycle + 1, int64_t{0});
    }
    if (nal_ref_idc == 0) expected += sps.offset_for_non_ref_pic;
    AvcOrderCounts counts;
    if (!slice.field_pic_flag) {
        counts.top = expected + slice.delta_pic_order_cnt[0];
        counts.bottom = counts.top + sps.offset_for_top_to_bottom_field + slice.delta_pic_order_cnt[1];
    } else if (!slice.bottom_field_flag) {
        counts.top = counts.bottom = expected + slice.delta_pic_order_cnt[0];
    } else {
        counts.top = counts.bottom =
            expected + sps.offset_for_top_to_bottom_field + slice.delta_pic_order_cnt[0];
    }
    return counts;
}

// 8.2.1.3
AvcOrderCounts AvcOrderCount::type_2(const H264SliceFields& slice, uint8_t nal_ref_idc, int64_t offset,
                                     bool idr) {
    int64_t count = 0;
    if (!idr) count = 2 * (offset + slice.frame_num) - (nal_ref_idc == 0 ? 1 : 0);
    return {.top = count, .bottom = count};
}

}  // namespace trovix::SPL_H264
