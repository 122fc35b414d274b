// Cuts MPEG-4 Visual (ISO/IEC 14496-2) into video object planes, and H.263 (ITU-T H.263), also as the short
// video header of MPEG-4 Visual, into pictures.
#pragma once

#include "modules/video_core/start_code_splitter.h"
#include "parsers/mpeg4v/object_plane.h"

namespace trovix::vdec {

/// A unit holds one VOP with the headers before it, or one H.263 picture. Until a video object layer is
/// known, the short video start marker (22 bits 0000 0000 0000 0000 1000 00, byte-aligned) begins an H.263
/// picture; once one is, those bits can be a resync marker inside a VOP and begin nothing.
class Mpeg4VideoSplitter final : public StartCodeSplitter {
protected:
    size_t find_code(std::span<const uint8_t> bytes, size_t from) const override;
    void handle(std::span<const uint8_t> segment, size_t begin) override;

private:
    void begin_layer(std::span<const uint8_t> segment, size_t begin);
    void begin_gov(std::span<const uint8_t> segment, size_t begin);
    void begin_vop(std::span<const uint8_t> segment, size_t begin);
    void begin_h263_picture(std::span<const uint8_t> segment, size_t begin);

    SPL_MPEG4::MPEG4HdrVisObj visual_object_;
    bool has_visual_object_ = false;
    uint8_t profile_and_level_indication_ = 0;
    SPL_MPEG4::MPEG4HdrVidObjLayer layer_;
    bool has_layer_ = false;
    uint32_t h263_width_ = 0, h263_height_ = 0;  ///< Of the last H.263 picture that gave its size.
};

std::unique_ptr<UnitSplitter> make_mpeg4_video_splitter();

}  // namespace trovix::vdec
