#include "frames.h"

#include <cstdio>

namespace mediadump {
namespace {

/// One plane of the delivered picture as the record describes it.
struct PlaneRows {
    const uint8_t* first_row;  ///< In memory.
    int32_t stride;
    uint32_t row_bytes;
    uint32_t rows;
    bool bottom_up;  ///< Its rows lie in memory from the bottom of the picture up.
};

uint32_t bytes_per_pixel(uint32_t fourcc) {
    switch (fourcc) {
        case FOURCC_BGRA:
        case FOURCC_BGR4:
        case FOURCC_R32C:
        case FOURCC_VUYA: return 4;
        case FOURCC_BGR3: return 3;
        default: return 2;
    }
}

bool is_rgb(uint32_t fourcc) {
    return fourcc == FOURCC_BGRA || fourcc == FOURCC_BGR4 || fourcc == FOURCC_R32C || fourcc == FOURCC_BGR3 ||
           fourcc == FOURCC_R565 || fourcc == FOURCC_R555;
}

/// RGB rows lie bottom-up in the library's buffers and YUV rows top-down,
/// unless `flip` is set.
bool write_picture(const mpegInInfo& info, std::FILE* out) {
    const uint32_t fourcc = info.output_fourcc;
    const bool bottom_up = is_rgb(fourcc) != (info.flip != 0);
    const uint32_t width = info.width;
    const uint32_t height = info.height;
    PlaneRows planes[3]{};
    int plane_count = 1;
    if (fourcc == FOURCC_I420 || fourcc == FOURCC_YV12) {
        const uint32_t chroma_width = (width + 1) / 2;
        planes[0] = {info.planes[0], info.luma_stride, width, height, bottom_up};
        planes[1] = {info.planes[1], info.chroma_stride, chroma_width, uint32_t(info.chroma_rows), bottom_up};
        planes[2] = {info.planes[2], info.chroma_stride, chroma_width, uint32_t(info.chroma_rows), bottom_up};
        plane_count = 3;
    } else {
        const int32_t stride = is_rgb(fourcc) ? info.packed_stride : info.luma_stride;
        planes[0] = {info.packed_plane, stride, width * bytes_per_pixel(fourcc), height, bottom_up};
    }
    for (int plane = 0; plane < plane_count; ++plane) {
        const PlaneRows& rows = planes[plane];
        if (!rows.first_row) return false;
        for (uint32_t row = 0; row < rows.rows; ++row) {
            const uint32_t in_memory = rows.bottom_up ? rows.rows - 1 - row : row;
            const uint8_t* line = rows.first_row + int64_t{in_memory} * rows.stride;
            if (std::fwrite(line, 1, rows.row_bytes, out) != rows.row_bytes) return false;
        }
    }
    return true;
}

}  // namespace

int run_frames(ImporterHost& host, const Options& options) {
    mpegInInfo& info = *host.info();
    if (!options.fourcc.empty()) {
        const auto& c = options.fourcc;
        info.output_fourcc = uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 |
                             uint32_t(uint8_t(c[2])) << 16 | uint32_t(uint8_t(c[3])) << 24;
    }
    if (!host.open(options.file.c_str(), options.mode)) return 1;
    int result = 0;
    if (options.frames.empty()) {
        for (uint32_t step = mpegInSeekFrame(&info, 0); step != 2; step = mpegInGetNextFrame(&info)) {
            if (step != 0 || !write_picture(info, stdout)) {
                result = 1;
                break;
            }
        }
    } else {
        for (const int64_t frame : options.frames) {
            if (frame < 0 || frame > UINT32_MAX || mpegInSeekFrame(&info, uint32_t(frame)) != 0 ||
                !write_picture(info, stdout)) {
                result = 1;
                break;
            }
        }
    }
    std::fflush(stdout);
    mpegInClose(&info);
    return result;
}

}  // namespace mediadump
