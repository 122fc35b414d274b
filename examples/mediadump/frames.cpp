#include "frames.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#if !defined(_WIN32)
#include <sys/uio.h>
#include <unistd.h>

#include <climits>
#endif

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

/// Writes the rows of `rows` top-down. Where the system gathers the rows of one write, they go to the file
/// as they lie in memory; stdio would copy most of each row of a whole picture into its buffer first.
bool write_rows(const PlaneRows& rows, std::FILE* out) {
    const auto line_of = [&](uint32_t row) {
        const uint32_t in_memory = rows.bottom_up ? rows.rows - 1 - row : row;
        return rows.first_row + int64_t{in_memory} * rows.stride;
    };
#if !defined(_WIN32)
    if (std::fflush(out) != 0) return false;
    const int file = fileno(out);
    constexpr uint32_t kRowsAWrite = IOV_MAX < 1024 ? IOV_MAX : 1024;
    iovec parts[kRowsAWrite];
    for (uint32_t row = 0; row < rows.rows;) {
        const uint32_t count = rows.rows - row < kRowsAWrite ? rows.rows - row : kRowsAWrite;
        for (uint32_t part = 0; part < count; ++part) {
            parts[part] = {const_cast<uint8_t*>(line_of(row + part)), rows.row_bytes};
        }
        iovec* next = parts;
        uint32_t left = count;
        while (left > 0) {
            const ssize_t written = ::writev(file, next, int(left));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            // A write that stopped early goes on from the byte where it stopped.
            auto done = size_t(written);
            while (left > 0 && done >= next->iov_len) {
                done -= next->iov_len;
                ++next;
                --left;
            }
            if (left > 0) {
                next->iov_base = static_cast<uint8_t*>(next->iov_base) + done;
                next->iov_len -= done;
            }
        }
        row += count;
    }
    return true;
#else
    for (uint32_t row = 0; row < rows.rows; ++row) {
        if (std::fwrite(line_of(row), 1, rows.row_bytes, out) != rows.row_bytes) return false;
    }
    return true;
#endif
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
        // Rows that lie top-down one after the other go out in one write, which stdio passes straight on.
        if (!rows.bottom_up && rows.stride == int32_t(rows.row_bytes)) {
            const size_t bytes = size_t{rows.row_bytes} * rows.rows;
            if (std::fwrite(rows.first_row, 1, bytes, out) != bytes) return false;
            continue;
        }
        if (!write_rows(rows, out)) return false;
    }
    return true;
}

/// The codecs whose pictures the library delivers only into a frame of the host's.
bool needs_host_frame(const mpegInInfo& info) {
    return info.avc_present || info.hevc_present || info.prores_present || info.mpeg4_present ||
           info.vc1_present || info.mj2_present || info.dv_present;
}

/// A picture of the host's in the output format, top row first, rows without padding.
class HostFrame {
public:
    void allocate(const mpegInInfo& info) {
        const uint32_t fourcc = info.output_fourcc;
        const uint32_t width = info.width;
        const uint32_t height = info.height;
        frame_ = frame_desc{};
        frame_.width = width;
        frame_.height = height;
        frame_.fourcc = fourcc;
        const bool planar = fourcc == FOURCC_I420 || fourcc == FOURCC_YV12;
        const size_t chroma = size_t{(width + 1) / 2} * ((height + 1) / 2);
        const size_t luma =
            planar ? size_t{width} * height : size_t{width} * bytes_per_pixel(fourcc) * height;
        bytes_.assign(luma + (planar ? 2 * chroma : 0), 0);
        frame_.planes[0] = bytes_.data();
        frame_.strides[0] = static_cast<int32_t>(planar ? width : width * bytes_per_pixel(fourcc));
        if (planar) {
            frame_.planes[1] = bytes_.data() + luma;
            frame_.planes[2] = frame_.planes[1] + chroma;
            frame_.strides[1] = frame_.strides[2] = static_cast<int32_t>((width + 1) / 2);
        }
    }
    frame_desc* desc() { return &frame_; }
    bool write(std::FILE* out) const {
        return std::fwrite(bytes_.data(), 1, bytes_.size(), out) == bytes_.size();
    }

private:
    frame_desc frame_{};
    std::vector<uint8_t> bytes_;
};

}  // namespace

int run_frames(ImporterHost& host, const Options& options) {
    mpegInInfo& info = *host.info();
    if (!options.fourcc.empty()) {
        const auto& c = options.fourcc;
        info.output_fourcc = uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 |
                             uint32_t(uint8_t(c[2])) << 16 | uint32_t(uint8_t(c[3])) << 24;
    }
    // Which codec it is, to know where its pictures can go; SR mode puts them into the library's buffers.
    const bool probed = host.probe(options.file.c_str());
    const bool own_frame = probed && options.mode != Mode::sr && needs_host_frame(info);
    mpegInClose(&info);
    info.use_external_frame = own_frame ? 1 : 0;
    info.subpic_render = options.subpictures ? 1 : 0;
    if (!host.open(options.file.c_str(), options.mode)) return 1;
    HostFrame own_picture;
    if (own_frame) {
        own_picture.allocate(info);
        info.external_frame_desc = own_picture.desc();
    }
    const auto write = [&] { return own_frame ? own_picture.write(stdout) : write_picture(info, stdout); };
    int result = 0;
    if (options.frames.empty()) {
        for (uint32_t step = mpegInSeekFrame(&info, 0); step != 2; step = mpegInGetNextFrame(&info)) {
            if (step != 0 || !write()) {
                result = 1;
                break;
            }
        }
    } else {
        for (const SampleRange& run : options.frames) {
            const int64_t frame = run.first;
            bool done =
                frame >= 0 && frame <= UINT32_MAX && mpegInSeekFrame(&info, uint32_t(frame)) == 0 && write();
            for (int64_t next = 1; done && next < run.count; ++next)
                done = mpegInGetNextFrame(&info) == 0 && write();
            if (!done) {
                result = 1;
                break;
            }
        }
    }
    std::fflush(stdout);
    mpegInClose(&info);
    info.external_frame_desc = nullptr;
    return result;
}

}  // namespace mediadump
