// Writes decoded pictures into frames that another party describes and owns.
#pragma once

#include <trovix/frame_desc.h>

#include <cstdint>
#include <vector>

extern "C" {
struct AVFrame;
struct SwsContext;
}

namespace trovix::vdec {

struct PixelLayout;

class PictureWriter {
public:
    PictureWriter() = default;
    PictureWriter(const PictureWriter&) = delete;
    PictureWriter& operator=(const PictureWriter&) = delete;
    ~PictureWriter();

    /// Writes `picture` in the FourCC and row order of `frame`, and touches no byte outside the rows that
    /// `frame` describes. A picture of another size is scaled to the frame's. False, with nothing written,
    /// for a frame that cannot be written: an unknown FourCC, no size, a missing plane or a stride shorter
    /// than its row; and when the conversion fails.
    bool write(const AVFrame& picture, const frame_desc& frame);
    /// The threads on which a picture of the frame's size is converted; 0, the default, is all the cores.
    void set_threads(int threads) { threads_ = threads; }

private:
    bool copy_420(const AVFrame& picture, const frame_desc& frame, const PixelLayout& layout);
    bool copy_planes(const AVFrame& picture, const frame_desc& frame, bool swap_chroma) const;
    /// The threads of a conversion in bands of rows.
    int band_threads() const;
    bool convert(const AVFrame& picture, const frame_desc& frame, uint32_t format, uint8_t* const planes[],
                 const int strides[]);
    bool scale(const AVFrame& picture, const frame_desc& frame, uint8_t* const planes[], const int strides[]);
    bool convert_to_vuya(const AVFrame& picture, const frame_desc& frame);
    /// For rows that the scaler writes longer than the frame's: packed 4:2:2 of an odd width ends with a
    /// whole pair of pixels.
    bool convert_through_scratch(const AVFrame& picture, const frame_desc& frame, uint32_t format,
                                 size_t row_bytes);

    /// What the scaler was made for.
    struct ScalerShape {
        int source_width = 0;
        int source_height = 0;
        int source_format = -1;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t format = 0;
        int threads = 1;
        bool operator==(const ScalerShape&) const = default;
    };
    SwsContext* scaler_ = nullptr;
    ScalerShape shape_;
    int threads_ = 0;
    int configured_colorspace_ = -1;
    int configured_range_ = -1;
    std::vector<uint8_t> scratch_;  ///< Whole pictures, for the conversions that cannot write the frame.
};

}  // namespace trovix::vdec
