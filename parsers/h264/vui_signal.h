// The first elements of vui_parameters(), which are the same in ITU-T H.264 E.1.1 and ITU-T H.265 E.2.1.
#pragma once

#include "parsers/base/video_header.h"
#include "parsers/base/video_tables.h"

namespace trovix::SPL_H264 {

struct VuiSignal {
    static constexpr uint8_t kExtendedSar = 255;

    bool aspect_ratio_info_present_flag;
    uint8_t aspect_ratio_idc;
    uint16_t sar_width;
    uint16_t sar_height;
    bool overscan_info_present_flag;
    bool overscan_appropriate_flag;
    bool video_signal_type_present_flag;
    uint8_t video_format;
    bool video_full_range_flag;
    bool colour_description_present_flag;
    uint8_t colour_primaries;
    uint8_t transfer_characteristics;
    uint8_t matrix_coefficients;  ///< matrix_coeffs in HEVC.
    bool chroma_loc_info_present_flag;
    uint32_t chroma_sample_loc_type_top_field;
    uint32_t chroma_sample_loc_type_bottom_field;

    SPL::AspectRatio GetSampleAspectRatio() const {
        return aspect_ratio_idc == kExtendedSar ? SPL::AspectRatio{sar_width, sar_height}
                                                : SPL::sample_aspect_ratio(aspect_ratio_idc);
    }
};

void read_vui_signal(SPL::BitstreamReader& reader, VuiSignal& vui);

}  // namespace trovix::SPL_H264
