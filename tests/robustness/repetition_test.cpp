// A thousand rounds of open, seek and close leave the process's memory, threads and file handles where the
// first rounds left them.
#include <gtest/gtest.h>
#include <trovix/container.h>
#include <trovix/mpegin.h>

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/media.h"

namespace trovix::test {
namespace {

constexpr int kRounds = 1000;
/// Rounds before the measure is taken, in which caches and pools fill.
constexpr int kWarmRounds = 50;
/// Growth of the resident set over the remaining rounds that counts as flat: far less than one leaked
/// picture buffer a round would add.
constexpr long kFlatKib = 16 * 1024;
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer holds freed blocks back, so the resident set grows anyway; its leak checker, which
// runs at the program's end, takes the place of this measure.
constexpr bool kResidentSetTells = false;
#else
constexpr bool kResidentSetTells = true;
#endif

/// Entries of a folder of /proc/self, without "." and "..", and without `own` entries that the listing adds.
int entries_of(const char* folder, int own) {
    DIR* directory = opendir(folder);
    if (!directory) return -1;
    int count = 0;
    while (const dirent* entry = readdir(directory)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(directory);
    return count - own;
}

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

struct Usage {
    int handles = 0;
    int threads = 0;
    long resident = 0;
};

// The listing of the file handles holds one itself.
Usage usage() { return {entries_of("/proc/self/fd", 1), entries_of("/proc/self/task", 0), resident_kib()}; }

struct HostCount {
    long allocations = 0;
    long releases = 0;
};

void* count_malloc(void* app, uint64_t size) {
    ++static_cast<HostCount*>(app)->allocations;
    return std::malloc(static_cast<size_t>(size));
}
void count_free(void* app, void* block) {
    if (!block) return;
    ++static_cast<HostCount*>(app)->releases;
    std::free(block);
}

callback_record counting(HostCount& count) {
    callback_record callbacks{};
    callbacks.app = &count;
    callbacks.malloc = count_malloc;
    callbacks.free = count_free;
    return callbacks;
}

void importer_round(const std::string& path, HostCount& count, int round) {
    const callback_record callbacks = counting(count);
    mpegInInfo* info = mpegInCreate(&callbacks, nullptr);
    ASSERT_NE(info, nullptr);
    info->output_fourcc = FOURCC_I420;
    ASSERT_EQ(mpegInOpen(info, path.c_str()), 0);
    ASSERT_EQ(mpegInSeekFrame(info, static_cast<uint32_t>(round) % info->frame_count), 0u);
    std::vector<uint8_t> samples(256 * size_t{info->bytes_per_sample_frame});
    ASSERT_GT(mpegInSeekSample64(info, samples.data(), (round * 331) % (info->total_samples - 256), 256), 0);
    mpegInClose(info);
    mpegInFree(info);
}

void container_round(const std::string& path, HostCount& count, int round) {
    const callback_record callbacks = counting(count);
    trovixContext* context = trovixCreate(&callbacks, nullptr);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(trovixFileOpen(context, path.c_str(), nullptr), TVX_OK);
    tvx_stream_info_t info{};
    ASSERT_EQ(trovixGetStreamInfo(context, 0, 0, &info), TVX_OK);
    tvx_stream_settings_t settings{};
    stream_instance* stream = trovixStreamNew(context, &settings, nullptr);  // decoded
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> picture(size_t{info.width} * info.height * 2);
    frame_desc frame{};
    frame.width = info.width;
    frame.height = info.height;
    frame.fourcc = FOURCC_YUY2;
    frame.planes[0] = picture.data();
    frame.strides[0] = static_cast<int32_t>(info.width * 2);
    tvx_sample_settings_t sample{};
    sample.num_samples = 1;
    sample.p_frame = &frame;
    tvx_seek_settings_t seek{};
    seek.position = round % info.sample_count;
    tvx_sample_info_t out{};
    ASSERT_EQ(trovixStreamSeek(stream, &seek, &sample, &out), TVX_OK);
    // Left for the file's close to free: the context releases what the host did not.
    if (round % 2) trovixStreamFree(stream);
    trovixFileClose(context);
    trovixFree(context);
}

struct RoundCase {
    const char* family;
    const char* fixture;
    void (*round)(const std::string&, HostCount&, int);
};

class Repetition : public ::testing::TestWithParam<RoundCase> {};

TEST_P(Repetition, AThousandRoundsLeaveMemoryThreadsAndHandlesFlat) {
    const std::string path = fixture(GetParam().fixture);
    HostCount count;
    Usage warm;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_NO_FATAL_FAILURE(GetParam().round(path, count, round)) << "round " << round;
        ASSERT_EQ(count.allocations, count.releases) << "round " << round;
        if (round == kWarmRounds) warm = usage();
    }
    const Usage last = usage();
    EXPECT_EQ(last.handles, warm.handles);
    EXPECT_EQ(last.threads, warm.threads);
    if (kResidentSetTells) {
        EXPECT_LT(last.resident - warm.resident, kFlatKib)
            << warm.resident << " KiB after " << kWarmRounds << " rounds";
    }
}

INSTANTIATE_TEST_SUITE_P(Families, Repetition,
                         ::testing::Values(RoundCase{"importer", "robust_mpeg2.ts", importer_round},
                                           RoundCase{"container", "robust_mpeg2.ts", container_round}),
                         [](const auto& test) { return std::string(test.param.family); });

}  // namespace
}  // namespace trovix::test
