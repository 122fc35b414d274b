// The whole-frame entries of the Motion JPEG and DV modules (trovix/module/decoder.h): one coded frame in,
// one picture written into planes that follow one another.
#pragma once

#include <optional>
#include <span>

#include "modules/video_core/backend_decoder.h"
#include "modules/video_core/picture_writer.h"

namespace trovix::vdec {

/// The frame that an entry's plane, stride and size describe. A planar format's chroma planes lie behind the
/// luma plane, each (stride + 1) / 2 bytes a row and (height + 1) / 2 rows; planar rows run top-down. None
/// for an unknown FourCC, a missing plane or a planar stride that is not positive.
std::optional<frame_desc> describe_following_planes(uint8_t* plane, int32_t stride, uint32_t width,
                                                    uint32_t height, uint32_t fourcc);

/// Decodes coded frames that each stand alone. Throws std::bad_alloc.
class StillDecoder {
public:
    explicit StillDecoder(AVCodecID codec) : backend_(codec, 1) {}

    /// False, with nothing written, for a frame that does not decode whole or a frame that cannot be
    /// written.
    bool decode(std::span<const uint8_t> frame, const frame_desc& output);

private:
    BackendDecoder backend_;
    PictureWriter writer_;
};

/// Whether a JPEG image (ISO/IEC 10918-1 B.2) is whole: SOI, marker segments of sound lengths, a frame
/// header, a scan and EOI, all within `image`.
bool is_whole_jpeg(std::span<const uint8_t> image);

}  // namespace trovix::vdec
