/*
 * Describes an output whose planes follow one another, decodes a single coded frame into an
 * output, and checks a JPEG image by walking its markers. Decoding runs through the backend and
 * then the writer, which is reached once the picture has shown no error. The JPEG check reads
 * structure alone and decodes nothing.
 */
#include "modules/video_core/still_frames.h"

#include "modules/video_core/pixel_formats.h"

namespace trovix::vdec {

std::optional<frame_desc> describe_following_planes(uint8_t* plane, int32_t stride, uint32_t width,
                                                    uint32_t height, uint32_t fourcc) {
    const PixelLayout* layout = find_pixel_layout(fourcc);
    // A negative stride passes here for packed formats, whose rows may run bottom-up; sizes and
    // short strides are left to PictureWriter::write to refuse.
    if (!layout || !plane || stride == 0) return std::nullopt;
    frame_desc frame{.width = width, .height = height, .fourcc = fourcc};
    frame.planes[0] = plane;
    frame.strides[0] = stride;
    if (layout->packing == Packing::planar_420) {
        if (stride < 0) return std::nullopt;
        const int32_t chroma_stride = (stride + 1) / 2;
        // Stride 7 and height 5 put plane 1 at byte 35 and, with chroma rows of 4 bytes, plane 2
        // at 35 + 4 * 3 = 47.
        frame.planes[1] = plane + size_t(stride) * height;
        frame.planes[2] = frame.planes[1] + size_t(chroma_stride) * ((height + 1) / 2);
        frame.strides[1] = frame.strides[2] = chroma_stride;
    }
    return frame;
}

bool StillDecoder::decode(std::span<const uint8_t> frame, const frame_desc& output) {
    const FramePtr picture = backend_.decode({}, frame);
    // A decoder may hand out a damaged picture with flags set, so a non-null result is not enough;
    // refusing it here leaves the output untouched.
    if (!picture || picture->decode_error_flags != 0 || (picture->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
        return false;
    }
    return writer_.write(*picture, output);
}

bool is_whole_jpeg(std::span<const uint8_t> image) {
    constexpr uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kTem = 0x01, kRst0 = 0xD0, kRst7 = 0xD7;
    const auto is_frame_header = [](uint8_t marker) {
        // SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC).
        return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    };
    const auto is_standalone = [&](uint8_t marker) {
        return marker == kTem || (marker >= kRst0 && marker <= kRst7);
    };
    if (image.size() < 4 || image[0] != 0xFF || image[1] != kSoi) return false;
    bool frame = false, scan = false;
    size_t at = 2;
    while (at + 2 <= image.size()) {
        if (image[at] != 0xFF) return false;
        const uint8_t marker = image[at + 1];
        if (marker == 0xFF) {  // A fill byte.
            // One byte on, since the second FF may itself begin the marker: FF FF D9 is read as FF
            // D9.
            ++at;
            continue;
        }
        // Bytes after EOI are not looked at.
        if (marker == kEoi) return frame && scan;
        if (is_standalone(marker)) {
            at += 2;
            continue;
        }
        if (at + 4 > image.size()) return false;
        // Big-endian: 00 11 is 17, so with the two marker bytes the walk moves on by 19.
        const size_t length = size_t{image[at + 2]} << 8 | image[at + 3];
        if (length < 2 || at + 2 + length > image.size()) return false;  // The length counts itself.
        frame |= is_frame_header(marker);
        at += 2 + length;
        if (marker != kSos) continue;
        // The data has no length of its own and is searched for its end. The outer loop then goes
        // on at the marker found, so tables and further scans of a progressive image are walked
        // too.
        scan = true;
        // The entropy-coded data: FF is followed by a stuffed 00 or a restart marker, else a marker ends it.
        while (at + 1 < image.size() &&
               !(image[at] == 0xFF && image[at + 1] != 0 && !is_standalone(image[at + 1]))) {
            ++at;
        }
    }
    return false;  // Cut short.
}

}  // namespace trovix::vdec
