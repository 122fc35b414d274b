#include "samples.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace mediadump {
namespace {

constexpr int kDone = 0;
constexpr int kLibraryFailed = 1;
/// Samples of one request while reading in order.
constexpr int32_t kRequestSamples = 4096;

/// 32-bit integer and float samples narrowed to 16 bits, for --s16.
void narrow_to_s16(const mpegInInfo& info, std::vector<uint8_t>& bytes, size_t size) {
    const uint32_t bits = info.bits_per_sample;
    if (bits == 16 || (bits != 32 && bits != 24)) return;
    const size_t width = bits / 8;
    size_t out = 0;
    for (size_t at = 0; at + width <= size; at += width) {
        int32_t value = 0;
        if (info.float_samples && bits == 32) {
            float sample;
            std::copy_n(&bytes[at], 4, reinterpret_cast<uint8_t*>(&sample));
            value = static_cast<int32_t>(std::clamp(sample * 32768.0f, -32768.0f, 32767.0f));
        } else {
            uint32_t word = 0;
            for (size_t i = 0; i < width; ++i) word |= uint32_t{bytes[at + i]} << (8 * (i + 4 - width));
            value = static_cast<int32_t>(word) >> 16;
        }
        bytes[out++] = static_cast<uint8_t>(value & 0xFF);
        bytes[out++] = static_cast<uint8_t>((value >> 8) & 0xFF);
    }
    bytes.resize(out);
}

bool write_samples(const mpegInInfo& info, const Options& options, std::vector<uint8_t>& bytes,
                   int32_t samples) {
    size_t size = static_cast<size_t>(samples) * info.bytes_per_sample_frame;
    if (options.s16) {
        narrow_to_s16(info, bytes, size);
        size = std::min(size, bytes.size());
    }
    return std::fwrite(bytes.data(), 1, size, stdout) == size;
}

/// Reads `count` samples (all the rest for a negative count), starting with those the first call gave.
bool read_on(mpegInInfo& info, const Options& options, int64_t count) {
    std::vector<uint8_t> buffer;
    while (count != 0 && info.current_sample < info.total_samples) {
        const int64_t left = info.total_samples - info.current_sample;
        const int32_t wanted = static_cast<int32_t>(
            std::min<int64_t>(count < 0 ? left : std::min(count, left), kRequestSamples));
        buffer.assign(static_cast<size_t>(wanted) * info.bytes_per_sample_frame, 0);
        const int32_t got = mpegInGetNextSample(&info, buffer.data(), wanted);
        if (got < 1 || !write_samples(info, options, buffer, got)) return false;
        if (count > 0) count -= got;
    }
    return true;
}

/// The largest coded frame: a DTS-HD access unit may hold a core frame of up to 16 KiB and extension
/// substreams of up to 64 KiB.
constexpr size_t kLargestCodedFrame = (16 + 64) << 10;
constexpr int32_t kRequestFrames = 16;

/// Writes the `got` frames in `buffer`, then those that hold the `count` samples after them (all the rest for
/// a negative count).
bool pass_on(mpegInInfo& info, std::vector<uint8_t>& buffer, int32_t got, int64_t count) {
    const int64_t per_frame = std::max(info.samples_per_frame, 1);
    for (bool first = true;; first = false) {
        if (got < 0) return false;
        if (std::fwrite(buffer.data(), 1, info.coded_bytes_returned, stdout) != info.coded_bytes_returned)
            return false;
        if (!first && count > 0) count = std::max<int64_t>(count - int64_t{got} * per_frame, 0);
        if (got == 0 || count == 0) return true;
        const auto frames = static_cast<int32_t>(
            count < 0 ? kRequestFrames
                      : std::min<int64_t>((count + per_frame - 1) / per_frame, kRequestFrames));
        got = mpegInGetNextSample(&info, buffer.data(), frames);
    }
}

/// DTS: the samples are its coded frames, whole, as the file holds them. A range gives the frames that hold
/// its samples.
bool pass_through(mpegInInfo& info, const Options& options) {
    std::vector<uint8_t> buffer(kLargestCodedFrame * kRequestFrames);
    if (options.ranges.empty())
        return pass_on(info, buffer, mpegInGetNextSample(&info, buffer.data(), 1), -1);
    for (const SampleRange& range : options.ranges) {
        const int64_t per_frame = std::max(info.samples_per_frame, 1);
        const int64_t in_first = per_frame - range.first % per_frame;
        const int32_t first = range.count > 0 ? 1 : 0;
        const int32_t got = mpegInSeekSample64(&info, buffer.data(), range.first, first);
        if (got != first || !pass_on(info, buffer, got, std::max<int64_t>(range.count - in_first, 0)))
            return false;
    }
    return true;
}

}  // namespace

int run_samples(ImporterHost& host, const Options& options) {
    mpegInInfo& info = *host.info();
    // Which audio it is, to know whether it can be decoded.
    host.probe(options.file.c_str());
    const bool coded = info.audio_passthrough != 0;
    mpegInClose(&info);
    if (coded && options.s16) {
        std::fprintf(stderr, "mediadump: error: DTS is handed out coded; --s16 does not apply\n");
        return kLibraryFailed;
    }
    // No picture is fetched, so every codec may be opened for pictures into a frame of the host's.
    info.use_external_frame = 1;
    if (!host.open(options.file.c_str(), options.mode)) return kLibraryFailed;
    bool ok = info.audio_present != 0;
    if (!ok) std::fprintf(stderr, "mediadump: error: the file has no audio that can be read\n");
    if (ok && coded) {
        ok = pass_through(info, options);
        std::fflush(stdout);
        mpegInClose(&info);
        return ok ? kDone : kLibraryFailed;
    }
    if (ok && options.ranges.empty()) ok = read_on(info, options, -1);
    for (const SampleRange& range : options.ranges) {
        if (!ok) break;
        const int64_t available = std::max<int64_t>(info.total_samples - range.first, 0);
        const int32_t first =
            static_cast<int32_t>(std::min<int64_t>({range.count, available, kRequestSamples}));
        std::vector<uint8_t> buffer(static_cast<size_t>(first) * info.bytes_per_sample_frame);
        const int32_t got = mpegInSeekSample64(&info, buffer.data(), range.first, first);
        ok = got == first && write_samples(info, options, buffer, got) &&
             read_on(info, options, range.count - got);
    }
    std::fflush(stdout);
    mpegInClose(&info);
    return ok ? kDone : kLibraryFailed;
}

}  // namespace mediadump
