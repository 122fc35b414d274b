// The picture order count of H.264 pictures (ITU-T H.264 8.2.1).
#pragma once

#include <cstdint>

#include "parsers/h264/slice.h"

namespace trovix::SPL_H264 {

struct AvcOrderCounts {
    int64_t top = 0;
    int64_t bottom = 0;
    /// Of a frame the smaller, of a field its own.
    int64_t picture = 0;
};

class AvcOrderCount {
public:
    /// The counts of the picture whose first slice this is; call it once for each picture, in coded order.
    /// After memory_management_control_operation 5 they are those after it (8.2.1: tempPicOrderCnt).
    AvcOrderCounts next(const H264SliceFields& slice, const H264SpsFields& sps, uint8_t nal_ref_idc,
                        bool idr);
    /// After a restart the first picture counts from its own values.
    void restart() { started_ = false; }

private:
    int64_t frame_num_offset(const H264SliceFields& slice, const H264SpsFields& sps, bool idr) const;
    AvcOrderCounts type_0(const H264SliceFields& slice, const H264SpsFields& sps, bool idr) const;
    AvcOrderCounts type_1(const H264SliceFields& slice, const H264SpsFields& sps, uint8_t nal_ref_idc,
                          int64_t offset) const;
    static AvcOrderCounts type_2(const H264SliceFields& slice, uint8_t nal_ref_idc, int64_t offset, bool idr);

    bool started_ = false;
    // Of the previous reference picture (type 0).
    int64_t previous_msb_ = 0;
    int64_t previous_lsb_ = 0;
    // Of the previous picture (types 1 and 2).
    int64_t previous_frame_num_offset_ = 0;
    uint32_t previous_frame_num_ = 0;
    bool previous_had_reset_ = false;  ///< memory_management_control_operation 5.
};

}  // namespace trovix::SPL_H264
