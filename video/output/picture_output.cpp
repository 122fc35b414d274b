// Publishing pictures, the two buffer sets that the MPEG-1/2 decoder writes in turn, and black pictures.
#include <algorithm>
#include <cstring>

#include "video/output/picture_buffers.h"
#include "video/video_state.h"

namespace trovix {
namespace {

constexpr uint16_t kBlackYuyv = 0x8010;  ///< Y 16, then chroma 128, as the bytes lie.
// Chroma comes first in this order, so the bytes in memory are 0x80, 0x10.
constexpr uint16_t kBlackUyvy = 0x1080;
// In memory V and U at 128, Y at 16 and an alpha of 0.
constexpr uint32_t kBlackVuya = 0x00108080;

// The 2x2 size is valid for each known format, so an empty answer means that the FourCC is
// unknown.
std::optional<PixelLayout> layout_of(uint32_t fourcc) {
    const auto geometry = picture_geometry(fourcc, 2, 2);
    if (!geometry) return std::nullopt;
    return geometry->layout;
}

/// Calls `fill` on each row of a plane, with the row's first byte and its length. The last row gets only
/// the bytes that the picture needs, for a frame of the host's may end there.
template <class Fill>
void for_each_row(uint8_t* plane, int32_t stride, uint32_t rows, size_t last_row_bytes, Fill fill) {
    if (!plane || stride == 0) return;
    // Widened before the sign is changed, since the lowest 32-bit value has no positive
    // counterpart.
    const size_t row_bytes = stride < 0 ? size_t(-int64_t{stride}) : size_t(stride);
    for (uint32_t row = 0; row < rows; ++row) {
        // With a stride of 736 and 720 bytes of picture, the rows before the last are filled over
        // all 736 bytes, padding included, and the last over 720.
        fill(plane + int64_t{row} * stride,
             row + 1 == rows ? std::min(row_bytes, last_row_bytes) : row_bytes);
    }
}

/// Fills the whole words of a row with one word: the first is written, then what is written so far is
/// copied behind itself, so that a long row costs a few copies rather than a store per word.
template <class Word>
void fill_words(uint8_t* row, size_t bytes, Word word) {
    // Left-over bytes are not touched: of 10 bytes and a 4-byte word, 8 are written.
    const size_t whole = bytes - bytes % sizeof word;
    if (whole == 0) return;
    std::memcpy(row, &word, sizeof word);
    for (size_t filled = sizeof word; filled < whole; filled *= 2) {
        // Copies no more than is already filled, so source and target do not overlap. For 24 bytes
        // of a 4-byte word the filled part grows from 4 to 8, 16 and 24.
        std::memcpy(row + filled, row, std::min(filled, whole - filled));
    }
}

void publish(mpegInInfo& info, const Planes& planes) {
    for (size_t plane = 0; plane < planes.size(); ++plane) info.planes[plane] = planes[plane];
    // Set for planar pictures too, where it equals plane 0.
    info.packed_plane = planes[0];
}

}  // namespace

void blank_picture(const frame_desc& frame) {
    const auto layout = layout_of(frame.fourcc);
    if (!frame.planes[0] || frame.width == 0 || frame.height == 0) return;
    const uint32_t width = frame.width;
    if (!layout) {
        // ARGB is not among the output formats, so picture_geometry cannot describe it; it is
        // cleared here from the frame's own width and stride.
        if (frame.fourcc != TROVIX_FOURCC('A', 'R', 'G', 'B')) return;
        for_each_row(frame.planes[0], frame.strides[0], frame.height, size_t{width} * 4,
                     [](uint8_t* row, size_t bytes) { std::memset(row, 0, bytes); });
        return;
    }
    // Supplies the bytes needed in the last row and the number of chroma rows. The distance
    // between rows comes from the frame, whose strides may be larger than those of the geometry.
    const auto geometry = picture_geometry(frame.fourcc, width, frame.height);
    if (!geometry) return;
    const size_t row_bytes = size_t(geometry->stride);
    switch (*layout) {
        case PixelLayout::planar_420: {
            for_each_row(frame.planes[0], frame.strides[0], frame.height, row_bytes,
                         [](uint8_t* row, size_t bytes) { std::memset(row, 16, bytes); });
            // Both chroma planes get the same value, so their order, which differs between I420
            // and YV12, does not matter.
            for (int plane = 1; plane < 3; ++plane) {
                for_each_row(frame.planes[plane], frame.strides[plane], uint32_t(geometry->chroma_rows),
                             size_t(geometry->chroma_stride),
                             [](uint8_t* row, size_t bytes) { std::memset(row, 128, bytes); });
            }
            return;
        }
        case PixelLayout::packed_rgb:
            for_each_row(frame.planes[0], frame.strides[0], frame.height, row_bytes,
                         [](uint8_t* row, size_t bytes) { std::memset(row, 0, bytes); });
            return;
        case PixelLayout::packed_yuv:
            for_each_row(frame.planes[0], frame.strides[0], frame.height, row_bytes,
                         [fourcc = frame.fourcc](uint8_t* row, size_t bytes) {
                             if (fourcc == FOURCC_VUYA) {
                                 fill_words(row, bytes, kBlackVuya);
                             } else {
                                 fill_words(row, bytes, fourcc == FOURCC_UYVY ? kBlackUyvy : kBlackYuyv);
                             }
                         });
            return;
    }
}

frame_desc describe_picture(const PictureGeometry& geometry, const Planes& planes, bool flip) {
    frame_desc frame{.width = geometry.width, .height = geometry.height, .fourcc = geometry.fourcc};
    // RGB without `flip` and YUV with it are the two bottom-up cases.
    const bool bottom_up = (geometry.layout == PixelLayout::packed_rgb) != flip;
    const int plane_count = geometry.layout == PixelLayout::planar_420 ? 3 : 1;
    for (int plane = 0; plane < plane_count; ++plane) {
        const int32_t stride = plane == 0 ? geometry.stride : geometry.chroma_stride;
        const int32_t rows = plane == 0 ? geometry.rows : geometry.chroma_rows;
        // A bottom-up plane starts at its last row and steps back: for BGR3 of 4x3 pixels the
        // stride is 12, so the pointer moves on by 24 bytes and the stride becomes -12.
        frame.planes[plane] = bottom_up ? planes[plane] + int64_t{rows - 1} * stride : planes[plane];
        frame.strides[plane] = bottom_up ? -stride : stride;
    }
    return frame;
}

void flip_picture_buffers(mpegInInfo& info) {
    PictureBuffers& buffers = video_of(info).buffers;
    // Switches even when there are no buffers; decoder_frame is then left alone.
    buffers.decode_set = 1 - buffers.decode_set;
    if (!buffers.geometry || !buffers.sets[buffers.decode_set][0]) return;
    const frame_desc described =
        describe_picture(*buffers.geometry, buffers.sets[buffers.decode_set], info.flip != 0);
    frame_desc& frame = buffers.decoder_frame;
    for (int plane = 0; plane < 3; ++plane) {
        frame.planes[plane] = described.planes[plane];
        frame.strides[plane] = described.strides[plane];
    }
}

// The geometry must be present, as it is read without a test; output_picture and alloc_vro_buffer
// check it first.
frame_desc describe_set(const PictureBuffers& buffers, const Planes& planes) {
    const PictureGeometry& geometry = *buffers.geometry;
    frame_desc frame{
        .width = geometry.width, .height = geometry.height, .fourcc = buffers.decoder_frame.fourcc};
    frame.planes[0] = planes[0];
    frame.strides[0] = geometry.stride;
    if (geometry.layout == PixelLayout::planar_420) {
        for (int plane = 1; plane < 3; ++plane) {
            frame.planes[plane] = planes[plane];
            frame.strides[plane] = geometry.chroma_stride;
        }
    }
    return frame;
}

void output_picture(mpegInInfo& info, const Planes* planes) {
    PictureBuffers& buffers = video_of(info).buffers;
    if (!buffers.geometry) return;
    if (planes) {
        if (buffers.vro_resized && buffers.vro_buffer[0] && (*planes)[0]) {
            // Copies the whole block in one go, so plane 0 must be the start of a block laid out
            // by the current geometry, with the chroma planes directly behind it.
            std::memcpy(buffers.vro_buffer[0], (*planes)[0], buffers.geometry->size);
            publish(info, buffers.vro_buffer);
            return;
        }
        publish(info, *planes);
        return;
    }
    // The set on display holds a picture that may still be needed, so the black one goes into the
    // other. display_set itself is not changed here.
    const Planes& blank = buffers.sets[1 - buffers.display_set];
    if (!blank[0]) return;
    blank_picture(describe_set(buffers, blank));
    publish(info, blank);
}

// Without a geometry there are no pictures to hold, and that counts as success. The buffer alone
// does not redirect any output: output_picture also asks for vro_resized.
Status alloc_vro_buffer(mpegInInfo& info) {
    PictureBuffers& buffers = video_of(info).buffers;
    if (!buffers.geometry) return kOk;
    if (!buffers.vro_memory.allocate(host_of(info), buffers.geometry->size)) {
        return host_of(info).fail("vro_buffers[0] malloc failed");
    }
    buffers.vro_buffer = buffers.geometry->planes_of(buffers.vro_memory.data());
    // Black from the start, so that the new memory is not shown with undefined contents.
    blank_picture(describe_set(buffers, buffers.vro_buffer));
    return kOk;
}

}  // namespace trovix
