/*
 * Reads the leading VUI elements in bitstream order, each optional group behind its own presence
 * flag. A group whose flag is clear takes no further bits and its fields are not assigned, so the
 * caller must have put the defaults in place beforehand.
 */
#include "parsers/h264/vui_signal.h"

namespace trovix::SPL_H264 {

void read_vui_signal(SPL::BitstreamReader& reader, VuiSignal& vui) {
    if (read_flag(reader, vui.aspect_ratio_info_present_flag)) {
        vui.aspect_ratio_idc = reader.ReadBits(8);
        // Only this index is followed by an explicit width and height; GetSampleAspectRatio looks
        // the others up in a table.
        if (vui.aspect_ratio_idc == VuiSignal::kExtendedSar) {
            vui.sar_width = reader.ReadBits(16);
            vui.sar_height = reader.ReadBits(16);
        }
    }
    if (read_flag(reader, vui.overscan_info_present_flag)) vui.overscan_appropriate_flag = reader.ReadFlag();
    if (read_flag(reader, vui.video_signal_type_present_flag)) {
        vui.video_format = reader.ReadBits(3);
        vui.video_full_range_flag = reader.ReadFlag();
        if (read_flag(reader, vui.colour_description_present_flag)) {
            vui.colour_primaries = reader.ReadBits(8);
            vui.transfer_characteristics = reader.ReadBits(8);
            vui.matrix_coefficients = reader.ReadBits(8);
        }
    }
    if (read_flag(reader, vui.chroma_loc_info_present_flag)) {
        vui.chroma_sample_loc_type_top_field = reader.ReadUE();
        vui.chroma_sample_loc_type_bottom_field = reader.ReadUE();
    }
}

}  // namespace trovix::SPL_H264
