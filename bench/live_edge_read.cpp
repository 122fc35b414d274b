// A player at the live edge of a recording: opens a transport stream through its growing index files (made by
// `mediadump index` beside it), then reads the last frames and the audio that goes with them, frame by frame,
// through the growing forms of the frame and sample functions. Every call there lies past three quarters of
// the index, so each one reads the index files again for new records.
//
// usage: live_edge_read FILE [--frames N] [--rounds R] [--on-disk]
//   N: the frames read from the end (default 100); R: how many times they are read, each time from a seek
//   (default 10), so that the time is well above the clock's noise; --on-disk: the records stay in the index
//   files, else they are copied into memory.
// Prints "read_seconds=S" (the reading alone, without the open and the set-up) and the frames and samples
// read.
#include <trovix/mpegin.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string beside(const std::string& file, const char* extension) {
    const size_t dot = file.find_last_of('.');
    const size_t slash = file.find_last_of('/');
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_extension ? file.substr(0, dot) : file) + extension;
}

int fail(const char* what) {
    std::fprintf(stderr, "live_edge_read: error: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: live_edge_read FILE [--frames N] [--rounds R] [--on-disk]\n", stderr);
        return 2;
    }
    const std::string file = argv[1];
    uint32_t wanted = 100;
    uint32_t rounds = 10;
    uint32_t into_memory = 1;
    for (int at = 2; at < argc; ++at) {
        if (std::strcmp(argv[at], "--frames") == 0 && at + 1 < argc) {
            wanted = static_cast<uint32_t>(std::strtoul(argv[++at], nullptr, 10));
        } else if (std::strcmp(argv[at], "--rounds") == 0 && at + 1 < argc) {
            rounds = static_cast<uint32_t>(std::strtoul(argv[++at], nullptr, 10));
        } else if (std::strcmp(argv[at], "--on-disk") == 0) {
            into_memory = 0;
        } else {
            std::fputs("usage: live_edge_read FILE [--frames N] [--rounds R] [--on-disk]\n", stderr);
            return 2;
        }
    }
    mpegInInfo* info = mpegInCreate(nullptr, nullptr);
    if (!info) return fail("the instance could not be made");
    info->file_name = file.c_str();
    info->output_flags = MPEGIN_OUTPUT_VIDEO | MPEGIN_OUTPUT_AUDIO;
    info->output_fourcc = FOURCC_I420;
    const std::string audio = beside(file, ".adx");
    const std::string video = beside(file, ".vdx");
    if (mpegInOpenTSFile(info, audio.c_str(), video.c_str(), into_memory) != 0) return fail("open");
    if (mpegInInitTS(info) != 0) return fail("the index files are not ready");
    if (info->frame_count < wanted || !info->audio_present) return fail("too few frames, or no audio");

    const uint32_t first = info->frame_count - wanted;
    const double samples_per_frame = info->sample_rate / info->frame_rate;
    const auto per_frame = static_cast<uint32_t>(samples_per_frame + 0.5);
    std::vector<uint8_t> samples(size_t{per_frame} * info->bytes_per_sample_frame);
    uint64_t frames = 0;
    uint64_t delivered = 0;
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t round = 0; round < rounds; ++round) {
        if (mpegInSeekFrameTS(info, first) != 0) return fail("the seek to the first frame");
        ++frames;
        uint32_t got = 0;
        const auto sample = static_cast<int64_t>(first * samples_per_frame);
        if (mpegInSeekSample64TS(info, samples.data(), sample, per_frame, &got) != 0)
            return fail("the sample seek");
        delivered += got;
        for (uint32_t step = 1; step < wanted; ++step) {
            if (mpegInGetNextFrameTS(info) != 0) return fail("a frame");
            ++frames;
            if (mpegInGetNextSampleTS(info, samples.data(), per_frame, &got) != 0) return fail("the samples");
            delivered += got;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("read_seconds=%.4f\nframes=%llu\nsamples=%llu\nindex_frames=%u\n", seconds,
                static_cast<unsigned long long>(frames), static_cast<unsigned long long>(delivered),
                info->frame_count);
    mpegInClose(info);
    mpegInFree(info);
    return 0;
}
