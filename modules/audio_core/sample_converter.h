// Decoded samples into the format, channel count and rate that the host has been told, in WAVE channel
// order.
#pragma once

#include "modules/audio_core/sample_format.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
struct SwrContext;
}

namespace trovix::adec {

struct OutputLayout {
    SampleKind kind = SampleKind::s16le;
    uint32_t channels = 0;
    uint32_t sample_rate = 0;

    uint32_t sample_frame_bytes() const { return bytes_per_sample(kind) * channels; }
    bool operator==(const OutputLayout&) const = default;
};

class SampleConverter {
public:
    SampleConverter() = default;
    SampleConverter(const SampleConverter&) = delete;
    SampleConverter& operator=(const SampleConverter&) = delete;
    ~SampleConverter();

    /// Appends the frame's samples. The channels keep their places when their count stays; otherwise they
    /// are mixed as FFmpeg's tools mix them. False, with nothing appended, for a frame that cannot be
    /// converted. Throws std::bad_alloc.
    bool convert(const AVFrame& frame, const OutputLayout& out, Bytes& output);
    /// Forgets the samples held back by a rate conversion.
    void reset();

private:
    /// The parameters that the converter was made for.
    struct Setting {
        AVChannelLayout in_layout{};
        AVSampleFormat in_format = AV_SAMPLE_FMT_NONE;
        int in_rate = 0;
        AVChannelLayout out_layout{};
        AVSampleFormat out_format = AV_SAMPLE_FMT_NONE;
        int out_rate = 0;
    };

    bool configure(const AVChannelLayout& in_layout, const AVFrame& frame, const OutputLayout& out);
    void free_converter();

    SwrContext* converter_ = nullptr;
    Setting setting_;
    Bytes scratch_;
};

}  // namespace trovix::adec
