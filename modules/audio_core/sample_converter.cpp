#include "modules/audio_core/sample_converter.h"

#include <new>

extern "C" {
#include <libswresample/swresample.h>
}

namespace trovix::adec {
namespace {

/// A layout that frees what it holds.
struct OwnedLayout {
    AVChannelLayout layout{};
    OwnedLayout() = default;
    OwnedLayout(const OwnedLayout&) = delete;
    OwnedLayout& operator=(const OwnedLayout&) = delete;
    ~OwnedLayout() { av_channel_layout_uninit(&layout); }
};

/// The channels of a frame in WAVE order, which is the order of their bits in a channel mask: the layout,
/// and for each place the plane that it is read from (none: the planes are already in that order).
struct WaveOrder {
    OwnedLayout native;
    std::vector<int> source;
};

/// A custom order of known channels is put in WAVE order when the samples are planar; channels without
/// names keep their order under the default layout of their count.
void find_wave_order(const AVFrame& frame, WaveOrder& order) {
    const AVChannelLayout& layout = frame.ch_layout;
    if (layout.order == AV_CHANNEL_ORDER_NATIVE) {
        if (av_channel_layout_copy(&order.native.layout, &layout) < 0) throw std::bad_alloc();
        return;
    }
    if (layout.order == AV_CHANNEL_ORDER_CUSTOM && av_sample_fmt_is_planar(AVSampleFormat(frame.format))) {
        uint64_t mask = 0;
        bool named = true;
        for (int index = 0; index < layout.nb_channels && named; ++index) {
            const int channel = layout.u.map[index].id;
            named = channel >= 0 && channel < 64 && !(mask & (uint64_t{1} << channel));
            if (named) mask |= uint64_t{1} << channel;
        }
        if (named && av_channel_layout_from_mask(&order.native.layout, mask) == 0) {
            for (int place = 0; place < layout.nb_channels; ++place) {
                const AVChannel channel = av_channel_layout_channel_from_index(&order.native.layout, place);
                const int plane = av_channel_layout_index_from_channel(&layout, channel);
                if (plane < 0) break;
                order.source.push_back(plane);
            }
            if (order.source.size() == static_cast<size_t>(layout.nb_channels)) return;
            order.source.clear();
            av_channel_layout_uninit(&order.native.layout);
        }
    }
    av_channel_layout_default(&order.native.layout, layout.nb_channels);
}

bool same_layout(const AVChannelLayout& a, const AVChannelLayout& b) {
    return av_channel_layout_compare(&a, &b) == 0;
}

}  // namespace

SampleConverter::~SampleConverter() { free_converter(); }

void SampleConverter::free_converter() {
    swr_free(&converter_);
    av_channel_layout_uninit(&setting_.in_layout);
    av_channel_layout_uninit(&setting_.out_layout);
    setting_ = Setting{};
}

void SampleConverter::reset() { free_converter(); }

bool SampleConverter::configure(const AVChannelLayout& in_layout, const AVFrame& frame,
                                const OutputLayout& out) {
    OwnedLayout out_layout;
    if (static_cast<uint32_t>(in_layout.nb_channels) == out.channels) {
        if (av_channel_layout_copy(&out_layout.layout, &in_layout) < 0) throw std::bad_alloc();
    } else {
        av_channel_layout_default(&out_layout.layout, static_cast<int>(out.channels));
    }
    const auto in_format = AVSampleFormat(frame.format);
    const AVSampleFormat out_format = converted_format(out.kind);
    const auto out_rate = static_cast<int>(out.sample_rate);
    if (converter_ && same_layout(setting_.in_layout, in_layout) && setting_.in_format == in_format &&
        setting_.in_rate == frame.sample_rate && same_layout(setting_.out_layout, out_layout.layout) &&
        setting_.out_format == out_format && setting_.out_rate == out_rate) {
        return true;
    }

    free_converter();
    // FFmpeg 5 takes the layouts without const, and only reads them.
    if (swr_alloc_set_opts2(&converter_, &out_layout.layout, out_format, out_rate,
                            const_cast<AVChannelLayout*>(&in_layout), in_format, frame.sample_rate, 0,
                            nullptr) < 0 ||
        swr_init(converter_) < 0) {
        free_converter();
        return false;
    }
    if (av_channel_layout_copy(&setting_.in_layout, &in_layout) < 0 ||
        av_channel_layout_copy(&setting_.out_layout, &out_layout.layout) < 0) {
        free_converter();
        throw std::bad_alloc();
    }
    setting_.in_format = in_format;
    setting_.in_rate = frame.sample_rate;
    setting_.out_format = out_format;
    setting_.out_rate = out_rate;
    return true;
}

bool SampleConverter::convert(const AVFrame& frame, const OutputLayout& out, Bytes& output) {
    const int channels = frame.ch_layout.nb_channels;
    if (channels <= 0 || frame.nb_samples <= 0 || frame.sample_rate <= 0 || out.channels == 0 ||
        out.sample_rate == 0 || !frame.extended_data) {
        return false;
    }
    WaveOrder order;
    find_wave_order(frame, order);
    if (!configure(order.native.layout, frame, out)) return false;

    const bool planar = av_sample_fmt_is_planar(AVSampleFormat(frame.format));
    std::vector<const uint8_t*> planes(planar ? static_cast<size_t>(channels) : 1);
    for (size_t place = 0; place < planes.size(); ++place) {
        const size_t plane = order.source.empty() ? place : static_cast<size_t>(order.source[place]);
        planes[place] = frame.extended_data[plane];
    }

    const int capacity = swr_get_out_samples(converter_, frame.nb_samples);
    if (capacity < 0) return false;
    const size_t sample_bytes = static_cast<size_t>(av_get_bytes_per_sample(converted_format(out.kind)));
    scratch_.resize(static_cast<size_t>(capacity) * out.channels * sample_bytes);
    uint8_t* written[] = {scratch_.data()};
    const int produced = swr_convert(converter_, written, capacity, planes.data(), frame.nb_samples);
    if (produced < 0) return false;
    append_packed(out.kind,
                  std::span(scratch_).first(static_cast<size_t>(produced) * out.channels * sample_bytes),
                  output);
    return true;
}

}  // namespace trovix::adec
