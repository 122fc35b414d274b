// A host that seeks by sample: opens a file, then seeks to each of the samples given and takes the first
// request there, a few rounds over, so that the seeks alone are timed, without the open (whose index build
// in index mode grows with the file).
//
// usage: sample_seeks FILE --at S,S,... [--mode scan|index] [--coded] [--rounds R]
//   S: the samples sought, in that order; --coded: the audio is passed through (DTS is only passed through),
//   and each seek takes one coded frame, else 512 samples; R: how many times the seeks are made (default 10).
// Prints "read_seconds=S" (the seeks alone) and the seeks made.
#include <trovix/mpegin.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int fail(const char* what) {
    std::fprintf(stderr, "sample_seeks: error: %s\n", what);
    return 1;
}

std::vector<int64_t> samples_of(const char* list) {
    std::vector<int64_t> samples;
    for (const char* at = list; *at != '\0';) {
        char* end = nullptr;
        samples.push_back(std::strtoll(at, &end, 10));
        if (end == at) return {};
        at = *end == ',' ? end + 1 : end;
    }
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: sample_seeks FILE --at S,S,... [--mode scan|index] [--coded] [--rounds R]\n";
    if (argc < 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::vector<int64_t> samples;
    bool index_mode = false;
    bool coded = false;
    uint32_t rounds = 10;
    for (int at = 2; at < argc; ++at) {
        if (std::strcmp(argv[at], "--at") == 0 && at + 1 < argc) {
            samples = samples_of(argv[++at]);
        } else if (std::strcmp(argv[at], "--mode") == 0 && at + 1 < argc) {
            index_mode = std::strcmp(argv[++at], "index") == 0;
        } else if (std::strcmp(argv[at], "--coded") == 0) {
            coded = true;
        } else if (std::strcmp(argv[at], "--rounds") == 0 && at + 1 < argc) {
            rounds = static_cast<uint32_t>(std::strtoul(argv[++at], nullptr, 10));
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (samples.empty()) return fail("no samples to seek to");
    mpegInInfo* info = mpegInCreate(nullptr, nullptr);
    if (!info) return fail("the instance could not be made");
    info->scan_mode = index_mode ? 0 : 1;
    info->audio_passthrough = coded ? 1 : 0;
    info->use_external_frame = 1;
    if (mpegInOpen(info, argv[1]) != 0 || !info->audio_present) return fail("open");

    const int32_t count = coded ? 1 : 512;
    const size_t room =
        coded ? size_t{4} * info->max_audio_frame_bytes : size_t{512} * info->bytes_per_sample_frame;
    std::vector<uint8_t> buffer(room);
    uint64_t seeks = 0;
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t round = 0; round < rounds; ++round) {
        for (const int64_t sample : samples) {
            if (mpegInSeekSample64(info, buffer.data(), sample, count) != count) return fail("a seek");
            ++seeks;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("read_seconds=%.6f\nseeks=%llu\ntotal_samples=%lld\n", seconds,
                static_cast<unsigned long long>(seeks), static_cast<long long>(info->total_samples));
    mpegInClose(info);
    mpegInFree(info);
    return 0;
}
