// What the container family's tests share: a context that keeps the last failure text it was told.
#pragma once

#include <gtest/gtest.h>
#include <trovix/container.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/media.h"

namespace trovix::test {

struct ContextCloser {
    void operator()(trovixContext* context) const { trovixFree(context); }
};
using ContextPtr = std::unique_ptr<trovixContext, ContextCloser>;

/// The text of the last failure that a context of make_context reported.
inline std::string last_error;

inline int record_error(void*, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    char text[2048];
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    last_error = text;
    return 0;
}

/// The warnings that contexts of make_context told, since the last make_context.
inline std::vector<std::string> told_warnings;

inline int record_warning(void*, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    char text[2048];
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    told_warnings.emplace_back(text);
    return 0;
}

inline ContextPtr make_context() {
    callback_record callbacks{};
    callbacks.err_printf = record_error;
    callbacks.wrn_printf = record_warning;
    last_error.clear();
    told_warnings.clear();
    return ContextPtr(trovixCreate(&callbacks, nullptr));
}

/// Every coded sample of an instance from where it stands, joined, and how the reading ended.
struct CodedSamples {
    std::vector<uint8_t> bytes;
    std::vector<int64_t> times;  ///< 27 MHz ticks, one a sample.
    int64_t count = 0;
    uint32_t end = TVX_OK;  ///< The result that ended the reading: TVX_END when it reached the end.
};

inline CodedSamples read_coded_samples(stream_instance* stream) {
    CodedSamples read;
    tvx_sample_settings_t sample{};
    sample.num_samples = 1;
    tvx_sample_info_t out{};
    while ((read.end = trovixStreamGetNext(stream, &sample, &out)) == TVX_OK) {
        read.bytes.insert(read.bytes.end(), out.data, out.data + out.size);
        read.times.push_back(out.time);
        ++read.count;
    }
    return read;
}

/// The presentation (or, with "dts_time", decoding) times of a stream's packets in seconds, in the file's
/// order; NaN where a packet has none.
inline std::vector<double> packet_times(const std::string& path, const std::string& selector,
                                        const std::string& field = "pts_time") {
    const Bytes text = output_of("ffprobe -v fatal -select_streams " + selector +
                                 " -show_entries packet=" + field + " -of csv=p=0 '" + path + "'");
    std::vector<double> times;
    std::string line;
    for (const uint8_t c : text) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (line.empty()) continue;
        times.push_back(line.rfind("N/A", 0) == 0 ? std::nan("") : std::stod(line));
        line.clear();
    }
    return times;
}

/// Each coded sample carries its packet's time, to the millisecond that the containers round to.
inline void expect_packet_times(const CodedSamples& read, const std::vector<double>& times) {
    ASSERT_EQ(read.times.size(), times.size());
    for (size_t i = 0; i < times.size(); ++i) {
        if (std::isnan(times[i])) continue;
        EXPECT_NEAR(static_cast<double>(read.times[i]) / TROVIX_TICKS_PER_SECOND, times[i], 1e-3)
            << "sample " << i;
    }
}

/// For a container without presentation times (AVI, elementary streams): the samples' times, which the
/// demuxer derives from the frame order, are the frames' places on the file's frame grid, each once.
inline void expect_frame_grid(const CodedSamples& read, const std::string& path,
                              const std::string& selector) {
    CodedSamples shown = read;
    std::sort(shown.times.begin(), shown.times.end());
    expect_packet_times(shown, packet_times(path, selector, "dts_time"));
}

/// Seeks by frame number in a shuffled order over the video stream `index` of the open file: each lands on
/// the sample shown as that frame, the one with the number's place among the times of a reading from the
/// start, with that sample's bytes. Answers how many landed elsewhere.
inline int wrong_coded_seeks(trovixContext* context, uint32_t title, uint32_t index) {
    tvx_stream_settings_t settings{};
    settings.title_idx = title;
    settings.stream_idx = index;
    settings.flags = TVX_STREAM_CODED;
    stream_instance* stream = trovixStreamNew(context, &settings, nullptr);
    EXPECT_NE(stream, nullptr) << last_error;
    if (!stream) return -1;
    // Every sample from the start: its time and bytes.
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> samples;
    tvx_sample_settings_t sample{};
    sample.num_samples = 1;
    tvx_sample_info_t out{};
    while (trovixStreamGetNext(stream, &sample, &out) == TVX_OK)
        samples.emplace_back(out.time, std::vector<uint8_t>(out.data, out.data + out.size));
    std::sort(samples.begin(), samples.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<size_t> frames(samples.size());
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = i;
    // A fixed shuffle, the same on every run.
    for (size_t i = frames.size(); i > 1; --i) std::swap(frames[i - 1], frames[(i * 7919) % i]);
    int wrong = 0;
    for (const size_t frame : frames) {
        tvx_seek_settings_t seek{};
        seek.position = static_cast<int64_t>(frame);
        out = tvx_sample_info_t{};
        const uint32_t result = trovixStreamSeek(stream, &seek, &sample, &out);
        const bool right = result == TVX_OK && out.time == samples[frame].first &&
                           std::equal(out.data, out.data + out.size, samples[frame].second.begin(),
                                      samples[frame].second.end());
        if (!right) {
            ADD_FAILURE() << "seek to frame " << frame << ": result " << result << ", time " << out.time
                          << " for " << samples[frame].first;
            ++wrong;
        }
    }
    trovixStreamFree(stream);
    return wrong;
}

/// A test's name from a fixture's file name: its letters and digits, every other character an underscore.
inline std::string fixture_test_name(std::string name) {
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

}  // namespace trovix::test
