// Cropping, which H.264 and HEVC do alike.
#pragma once

#include "parsers/base/bitstream_reader.h"

namespace trovix::SPL_H264 {

/// The luma samples that one chroma sample covers (Table 6-1 of both standards).
constexpr uint32_t sub_width_c(uint32_t chroma_format_idc) {
    return chroma_format_idc == 1 || chroma_format_idc == 2 ? 2 : 1;
}
constexpr uint32_t sub_height_c(uint32_t chroma_format_idc) { return chroma_format_idc == 1 ? 2 : 1; }

constexpr uint32_t kChromaFormat444 = 3;

/// The part of a coded picture that is shown, in luma samples.
struct VisibleRect {
    uint32_t top;
    uint32_t left;
    uint32_t bottom;
    uint32_t right;

    uint32_t width() const { return right - left; }
    uint32_t height() const { return bottom - top; }
};

struct CropOffsets {
    uint32_t left;
    uint32_t right;
    uint32_t top;
    uint32_t bottom;
};

inline CropOffsets read_crop_offsets(SPL::BitstreamReader& reader) {
    return {
        .left = reader.ReadUE(), .right = reader.ReadUE(), .top = reader.ReadUE(), .bottom = reader.ReadUE()};
}

/// An offset that would leave nothing of the picture is not applied.
inline VisibleRect crop(uint32_t width, uint32_t height, const CropOffsets& offsets, uint32_t unit_x,
                        uint32_t unit_y) {
    const auto cut = [](uint64_t offset, uint32_t unit, uint32_t available) {
        return static_cast<uint32_t>(offset * unit < available ? offset * unit : 0);
    };
    VisibleRect rect{};
    rect.left = cut(offsets.left, unit_x, width);
    rect.right = width - cut(offsets.right, unit_x, width - rect.left);
    rect.top = cut(offsets.top, unit_y, height);
    rect.bottom = height - cut(offsets.bottom, unit_y, height - rect.top);
    return rect;
}

}  // namespace trovix::SPL_H264
