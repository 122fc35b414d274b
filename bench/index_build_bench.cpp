// Building the index of a 1 GB transport stream in index mode, against ffmpeg reading the same file through
// its demuxer (`ffmpeg -i FILE -map 0 -c copy -f null -`) in the same run.
//
// `ratio` is the library's time over ffmpeg's (the aim is at most 1.0); `peak_host_bytes` is the most of the
// host's memory that the library held at once, `peak_rss_bytes` the process's peak resident size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <trovix/mpegin.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "counting_memory.h"

namespace {

constexpr int64_t kTargetBytes = int64_t{1} << 30;

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

/// A transport stream of about 1 GB: a clip of MPEG-2 video and MPEG audio, repeated with continuous times.
/// Made once beside the build and kept.
std::string large_stream() {
    const std::string folder = TROVIX_BIN_DIR "/../bench_media";
    const std::string clip = folder + "/clip.ts";
    const std::string path = folder + "/large.ts";
    if (std::filesystem::exists(path) && std::filesystem::file_size(path) >= uint64_t(kTargetBytes))
        return path;
    std::filesystem::create_directories(folder);
    run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=720x576:r=25:d=20 -f lavfi -i "
        "sine=frequency=440:sample_rate=48000:d=20 -c:v mpeg2video -g 12 -bf 2 -q:v 2 -c:a mp2 -b:a 256k "
        "-f mpegts '" +
        clip + "'");
    const auto clip_bytes = static_cast<int64_t>(std::filesystem::file_size(clip));
    const int64_t loops = (kTargetBytes + clip_bytes - 1) / clip_bytes - 1;
    run("ffmpeg -nostdin -v error -y -stream_loop " + std::to_string(loops) + " -i '" + clip +
        "' -map 0 -c copy -f mpegts '" + path + "'");
    return path;
}

using Memory = CountingMemory;

double seconds_of(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_IndexLargeTransportStream(benchmark::State& state) {
    const std::string path = large_stream();
    Memory memory;
    uint32_t frames = 0;
    double library = 0;
    double reference = 0;
    for (auto _ : state) {
        reference =
            seconds_of([&] { run("ffmpeg -nostdin -v error -i '" + path + "' -map 0 -c copy -f null -"); });
        library = seconds_of([&] {
            callback_record callbacks{};
            callbacks.app = &memory;
            callbacks.malloc = Memory::allocate;
            callbacks.free = Memory::release;
            mpegInInfo* info = mpegInCreate(&callbacks, nullptr);
            mpegInSetComponentPath(info, 0, 0, TROVIX_BIN_DIR "/");
            info->output_fourcc = FOURCC_I420;
            info->scan_mode = 0;
            info->quiet_search = 1;
            if (mpegInOpen(info, path.c_str()) != 0) state.SkipWithError("the file does not open");
            frames = info->frame_count;
            mpegInFree(info);
        });
        state.SetIterationTime(library);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
    state.counters["frames"] = frames;
    state.counters["library_s"] = library;
    state.counters["ffmpeg_s"] = reference;
    state.counters["ratio"] = reference > 0 ? library / reference : 0;
    state.counters["peak_host_bytes"] = double(memory.peak);
    state.counters["peak_rss_bytes"] = double(usage.ru_maxrss) * 1024;
}
BENCHMARK(BM_IndexLargeTransportStream)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
