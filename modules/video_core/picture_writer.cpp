#include "modules/video_core/picture_writer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "modules/video_core/decoder_thread_pool.h"
#include "modules/video_core/pixel_formats.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace trovix::vdec {
namespace {

/// Exact and repeatable: the same picture converts to the same bytes wherever it is converted.
constexpr int kScalerFlags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT;

/// A field of an enumeration that libavcodec fills with the number that the bitstream gave, which may lie
/// outside the enumeration (matrix_coefficients 255): read as that number.
template <class Enumeration>
int number_in(const Enumeration& field) {
    static_assert(sizeof field == sizeof(int));
    int number = 0;
    std::memcpy(&number, &field, sizeof number);
    return number;
}

uint8_t* row_of(uint8_t* plane, int32_t stride, size_t row) {
    return plane + static_cast<ptrdiff_t>(stride) * static_cast<ptrdiff_t>(row);
}

/// Beyond the sizes of every codec: a description this large is a mistake, not a picture.
constexpr uint32_t kMaxDimension = 1 << 14;

bool describes_writable_frame(const PixelLayout& layout, const frame_desc& frame) {
    if (frame.width == 0 || frame.height == 0) return false;
    if (frame.width > kMaxDimension || frame.height > kMaxDimension) return false;
    const auto extents = plane_extents(layout, frame.width, frame.height);
    for (size_t plane = 0; plane < extents.size(); ++plane) {
        if (extents[plane].rows == 0) continue;
        const int64_t stride = std::llabs(static_cast<int64_t>(frame.strides[plane]));
        if (!frame.planes[plane] || stride < static_cast<int64_t>(extents[plane].row_bytes)) return false;
    }
    return true;
}

bool is_planar_420(int format) { return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P; }

/// Whether a picture can be converted in bands of rows on several threads, which then give the bytes that one
/// thread gives: only without a change of size (the bands of a scaled picture differ at their edges), and
/// only where no row can spill into the next one's band (a width of whole 64-pixel blocks, strides of whole
/// 64-byte blocks), as the vector code may write the last pixels of a row in a whole block.
bool converts_in_bands(const AVFrame& picture, const frame_desc& frame, const int strides[]) {
    constexpr uint32_t kBlock = 64;
    if (static_cast<uint32_t>(picture.width) != frame.width ||
        static_cast<uint32_t>(picture.height) != frame.height)
        return false;
    if (frame.width % kBlock != 0) return false;
    for (int plane = 0; plane < 4; ++plane) {
        if (std::abs(strides[plane]) % static_cast<int>(kBlock) != 0) return false;
    }
    return true;
}

SwsContext* make_scaler(const AVFrame& picture, const frame_desc& frame, uint32_t format, int threads) {
    SwsContext* scaler = sws_alloc_context();
    if (!scaler) return nullptr;
    const bool set = av_opt_set_int(scaler, "srcw", picture.width, 0) >= 0 &&
                     av_opt_set_int(scaler, "srch", picture.height, 0) >= 0 &&
                     av_opt_set_int(scaler, "src_format", picture.format, 0) >= 0 &&
                     av_opt_set_int(scaler, "dstw", frame.width, 0) >= 0 &&
                     av_opt_set_int(scaler, "dsth", frame.height, 0) >= 0 &&
                     av_opt_set_int(scaler, "dst_format", format, 0) >= 0 &&
                     av_opt_set_int(scaler, "sws_flags", kScalerFlags, 0) >= 0 &&
                     av_opt_set_int(scaler, "threads", threads, 0) >= 0;
    if (!set || sws_init_context(scaler, nullptr, nullptr) < 0) {
        sws_freeContext(scaler);
        return nullptr;
    }
    return scaler;
}

void keep_memory(void*, uint8_t*) {}

}  // namespace

PictureWriter::~PictureWriter() { sws_freeContext(scaler_); }

bool PictureWriter::write(const AVFrame& picture, const frame_desc& frame) {
    const PixelLayout* layout = find_pixel_layout(frame.fourcc);
    if (!layout || !describes_writable_frame(*layout, frame)) return false;
    if (picture.width <= 0 || picture.height <= 0 || !picture.data[0]) return false;

    const bool same_size = static_cast<uint32_t>(picture.width) == frame.width &&
                           static_cast<uint32_t>(picture.height) == frame.height;
    if (layout->packing == Packing::planar_420 && same_size && is_planar_420(picture.format)) {
        return copy_420(picture, frame, *layout);
    }
    if (layout->packing == Packing::packed_vuya) return convert_to_vuya(picture, frame);

    const size_t row_bytes = plane_extents(*layout, frame.width, frame.height)[0].row_bytes;
    // At an odd width the scaler writes a whole last pair of pixels, or a whole last word.
    if (layout->packing == Packing::packed && frame.width % 2 != 0) {
        return convert_through_scratch(picture, frame, layout->format, row_bytes);
    }

    uint8_t* planes[4] = {frame.planes[0], frame.planes[1], frame.planes[2], nullptr};
    int strides[4] = {frame.strides[0], frame.strides[1], frame.strides[2], 0};
    if (layout->chroma_swapped) {
        std::swap(planes[1], planes[2]);
        std::swap(strides[1], strides[2]);
    }
    return convert(picture, frame, layout->format, planes, strides);
}

// The scaler's copy of a picture into its own format and size moves the bytes as they are; it takes the
// planes in bands of rows on several threads, where a copy here would take one thread while the others wait
// for the next picture. Full-range pictures and those of the JPEG format are copied here, as the scaler would
// convert their range.
bool PictureWriter::copy_420(const AVFrame& picture, const frame_desc& frame, const PixelLayout& layout) {
    uint8_t* planes[4] = {frame.planes[0], frame.planes[1], frame.planes[2], nullptr};
    int strides[4] = {frame.strides[0], frame.strides[1], frame.strides[2], 0};
    if (layout.chroma_swapped) {
        std::swap(planes[1], planes[2]);
        std::swap(strides[1], strides[2]);
    }
    const bool moves_bytes_as_they_are =
        picture.format == layout.format && number_in(picture.color_range) != AVCOL_RANGE_JPEG;
    if (moves_bytes_as_they_are && band_threads() > 1 && converts_in_bands(picture, frame, strides)) {
        return convert(picture, frame, layout.format, planes, strides);
    }
    return copy_planes(picture, frame, layout.chroma_swapped);
}

int PictureWriter::band_threads() const { return threads_ > 0 ? threads_ : default_decoder_threads(); }

bool PictureWriter::copy_planes(const AVFrame& picture, const frame_desc& frame, bool swap_chroma) const {
    const PixelLayout& layout = *find_pixel_layout(FOURCC_I420);
    const auto extents = plane_extents(layout, frame.width, frame.height);
    for (size_t plane = 0; plane < extents.size(); ++plane) {
        const size_t source = swap_chroma && plane > 0 ? 3 - plane : plane;
        for (size_t row = 0; row < extents[plane].rows; ++row) {
            std::memcpy(row_of(frame.planes[plane], frame.strides[plane], row),
                        row_of(picture.data[source], picture.linesize[source], row),
                        extents[plane].row_bytes);
        }
    }
    return true;
}

bool PictureWriter::convert(const AVFrame& picture, const frame_desc& frame, uint32_t format,
                            uint8_t* const planes[], const int strides[]) {
    const int threads = converts_in_bands(picture, frame, strides) ? band_threads() : 1;
    const ScalerShape shape{picture.width, picture.height, picture.format, frame.width,
                            frame.height,  format,         threads};
    if (!scaler_ || shape_ != shape) {
        sws_freeContext(scaler_);
        scaler_ = make_scaler(picture, frame, format, threads);
        if (!scaler_) return false;
        shape_ = shape;
        configured_colorspace_ = configured_range_ = -1;
    }

    // The matrix that the stream names (BT.601 when it names none or one unknown), from its range to the
    // output's.
    const int colorspace = number_in(picture.colorspace);
    const int range = number_in(picture.color_range) == AVCOL_RANGE_JPEG;
    if (colorspace != configured_colorspace_ || range != configured_range_) {
        int *inverse_table = nullptr, *table = nullptr;
        int source_range = 0, output_range = 0, brightness = 0, contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(scaler_, &inverse_table, &source_range, &table, &output_range,
                                     &brightness, &contrast, &saturation) < 0) {
            return false;
        }
        const int* coefficients = sws_getCoefficients(colorspace);
        sws_setColorspaceDetails(scaler_, coefficients, range, coefficients, output_range, brightness,
                                 contrast, saturation);
        configured_colorspace_ = colorspace;
        configured_range_ = range;
    }
    return scale(picture, frame, planes, strides);
}

bool PictureWriter::scale(const AVFrame& picture, const frame_desc& frame, uint8_t* const planes[],
                          const int strides[]) {
    // The scaler writes into a frame that holds a reference; this one lends the caller's rows.
    AVFrame* target = av_frame_alloc();
    if (!target) return false;
    target->buf[0] = av_buffer_create(planes[0], 1, keep_memory, nullptr, 0);
    target->width = static_cast<int>(frame.width);
    target->height = static_cast<int>(frame.height);
    target->format = static_cast<int>(shape_.format);
    for (int plane = 0; plane < 4; ++plane) {
        target->data[plane] = planes[plane];
        target->linesize[plane] = strides[plane];
    }
    const bool scaled = target->buf[0] && sws_scale_frame(scaler_, target, &picture) >= 0;
    av_frame_free(&target);
    return scaled;
}

bool PictureWriter::convert_to_vuya(const AVFrame& picture, const frame_desc& frame) {
    const size_t plane_bytes = size_t{frame.width} * frame.height;
    scratch_.resize(plane_bytes * 3);
    uint8_t* planes[4] = {scratch_.data(), scratch_.data() + plane_bytes, scratch_.data() + 2 * plane_bytes,
                          nullptr};
    const int width = static_cast<int>(frame.width);
    const int strides[4] = {width, width, width, 0};
    if (!convert(picture, frame, AV_PIX_FMT_YUV444P, planes, strides)) return false;

    for (size_t row = 0; row < frame.height; ++row) {
        uint8_t* out = row_of(frame.planes[0], frame.strides[0], row);
        const size_t at = row * frame.width;
        for (size_t x = 0; x < frame.width; ++x, out += 4) {
            out[0] = planes[2][at + x];
            out[1] = planes[1][at + x];
            out[2] = planes[0][at + x];
            out[3] = 0xFF;  // Opaque.
        }
    }
    return true;
}

bool PictureWriter::convert_through_scratch(const AVFrame& picture, const frame_desc& frame, uint32_t format,
                                            size_t row_bytes) {
    constexpr int kAlignment = 64;
    const int even_line =
        av_image_get_linesize(static_cast<AVPixelFormat>(format), static_cast<int>(frame.width) + 1, 0);
    if (even_line <= 0) return false;
    const int line = (even_line + kAlignment - 1) / kAlignment * kAlignment;
    scratch_.resize(static_cast<size_t>(line) * frame.height);
    uint8_t* planes[4] = {scratch_.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {line, 0, 0, 0};
    if (!convert(picture, frame, format, planes, strides)) return false;
    for (size_t row = 0; row < frame.height; ++row) {
        std::memcpy(row_of(frame.planes[0], frame.strides[0], row), scratch_.data() + row * size_t(line),
                    row_bytes);
    }
    return true;
}

}  // namespace trovix::vdec
