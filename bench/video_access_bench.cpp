// What a scan-mode open reads, however long the file, and what reading every frame in order holds.
//
// The counters are the point: `bytes_read` of the open is about the same for a clip of 3 seconds and one of
// 120 seconds, and `memory_growth` of reading in order stays near 0 from the first frames to the last.
#include <benchmark/benchmark.h>
#include <trovix/mpegin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "counting_memory.h"

namespace {

// Has the shell run the script with the name in single quotes, and takes the first line it prints
// as the path of the file.
std::string fixture(const std::string& name) {
    const std::string command = "'" TROVIX_SOURCE_DIR "/scripts/make-fixture' '" + name + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot start " + command);
    char line[4096] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    // pclose comes first in the test, so the pipe is closed and the script waited for even when no
    // line was read.
    if (pclose(pipe) != 0 || !read) throw std::runtime_error("no fixture " + name);
    std::string path = line;
    // fgets keeps the newline that ends the line, and it is no part of the path.
    path.pop_back();
    return path;
}

/// The bytes that this process has read from files so far.
int64_t bytes_read_so_far() {
    // Linux lists its counters here as pairs of key and number. rchar counts what read calls
    // return, from the page cache too, so a file that is already cached gives the same figure.
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

using Memory = CountingMemory;

// `memory` has to outlive the instance, whose allocation callbacks reach it through `app`. A file
// that does not open gives null, with the instance already freed.
mpegInInfo* open_file(const std::string& path, Memory& memory) {
    callback_record callbacks{};
    callbacks.app = &memory;
    callbacks.malloc = Memory::allocate;
    callbacks.free = Memory::release;
    mpegInInfo* info = mpegInCreate(&callbacks, nullptr);
    info->output_fourcc = FOURCC_I420;
    if (mpegInOpen(info, path.c_str()) != 0) {
        mpegInFree(info);
        return nullptr;
    }
    return info;
}

void BM_ScanModeOpen(benchmark::State& state, const char* name) {
    const std::string path = fixture(name);
    Memory memory;
    int64_t bytes = 0;
    uint32_t frames = 0;
    for (auto _ : state) {
        const int64_t before = bytes_read_so_far();
        mpegInInfo* info = open_file(path, memory);
        // Taken before the close, so that the open alone is counted. Each iteration overwrites the
        // figure and the last one is reported.
        bytes = bytes_read_so_far() - before;
        if (!info) {
            state.SkipWithError("the file does not open");
            return;
        }
        frames = info->frame_count;
        mpegInClose(info);
        mpegInFree(info);
    }
    // Opened at its end, so the position is the size of the file.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    state.counters["file_bytes"] = double(file.tellg());
    state.counters["bytes_read"] = double(bytes);
    state.counters["frames"] = frames;
}
BENCHMARK_CAPTURE(BM_ScanModeOpen, short_3s, "va_open_gop.mpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanModeOpen, long_120s, "va_long.mpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanModeOpen, longer_360s, "va_longer.mpg")->Unit(benchmark::kMillisecond);

void BM_ReadInOrder(benchmark::State& state) {
    const std::string path = fixture("va_long.mpg");
    Memory memory;
    int64_t growth = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        mpegInInfo* info = open_file(path, memory);
        if (!info || mpegInSeekFrame(info, 0) != 0) {
            state.SkipWithError("the file does not open");
            return;
        }
        int64_t settled = 0;
        frames = 0;
        // The seek has already delivered frame 0, so the first pass counts it without a read. Any
        // result but 0 ends the loop.
        for (uint32_t result = 0; result == 0; result = mpegInGetNextFrame(info)) {
            // The baseline is taken at the 25th frame, once the first buffers are allocated. In a
            // shorter file it would stay 0, and the growth would be all that is held.
            if (++frames == 25) settled = memory.held;
        }
        // Has to come before the close, which would give memory back and hide the growth.
        growth = memory.held - settled;
        mpegInClose(info);
        mpegInFree(info);
    }
    state.counters["frames"] = double(frames);
    state.counters["memory_growth"] = double(growth);
    // This flag multiplies the frames of one pass by the iterations before dividing by the time.
    state.counters["frames_per_second"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadInOrder)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
