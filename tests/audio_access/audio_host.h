// An importer instance for the audio tests, whose host keeps the error texts.
#pragma once

#include <gtest/gtest.h>
#include <trovix/mpegin.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace trovix::test {

class AudioHost {
public:
    AudioHost() {
        callback_record callbacks{};
        callbacks.app = this;
        callbacks.err_printf = &AudioHost::error;
        info_ = mpegInCreate(&callbacks, nullptr);
        // The modules of the build, wherever the library's code is linked.
        if (info_) mpegInSetComponentPath(info_, 0, 0, TROVIX_BIN_DIR "/");
        // AVC and HEVC video opens only with a frame of the host's, which these tests never ask to fill.
        if (info_) info_->use_external_frame = 1;
    }
    ~AudioHost() {
        if (info_) mpegInFree(info_);
    }
    AudioHost(const AudioHost&) = delete;
    AudioHost& operator=(const AudioHost&) = delete;

    mpegInInfo& info() { return *info_; }
    /// With `whole_audio` the audio that begins before the video is kept, as ffmpeg decodes it.
    bool open(const std::string& path, bool index_mode, bool whole_audio = true) {
        info_->scan_mode = index_mode ? 0 : 1;
        info_->keep_audio_start = whole_audio ? 1 : 0;
        return mpegInOpen(info_, path.c_str()) == 0;
    }
    std::string last_error() const { return errors.empty() ? std::string() : errors.back(); }

    std::vector<std::string> errors;

private:
    static int error(void* app, const char* format, ...) {
        char text[1024];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        static_cast<AudioHost*>(app)->errors.emplace_back(text);
        return 0;
    }

    mpegInInfo* info_ = nullptr;
};

/// The name of a case of a table whose rows begin with a fixture, for the test's name.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& info) {
    std::string name = info.param.fixture;
    for (char& c : name) {
        if (c == '.') c = '_';
    }
    return name;
}

/// Every sample from the first, in requests of changing sizes that cut frames and packets anywhere; `even`
/// keeps the requests even, as 20- and 24-bit DVD LPCM wants them. Empty when a request is not answered in
/// full.
inline std::vector<uint8_t> read_in_requests(mpegInInfo& info, bool even = false) {
    const size_t frame_bytes = info.bytes_per_sample_frame;
    std::vector<uint8_t> read(static_cast<size_t>(info.total_samples) * frame_bytes);
    const int32_t sizes[] = {1, 333, 4096, 1152, 7, 2000, 80};
    for (int64_t at = 0, request = 0; at < info.total_samples; ++request) {
        int32_t count = sizes[request % 7];
        if (even) count = std::max(count & ~1, 2);
        count = static_cast<int32_t>(std::min<int64_t>(count, info.total_samples - at));
        if (mpegInGetNextSample(&info, &read[static_cast<size_t>(at) * frame_bytes], count) != count)
            return {};
        at += count;
    }
    return read;
}

/// Interleaved 16-bit samples.
inline std::vector<int16_t> as_samples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

}  // namespace trovix::test
