// mediadump: shows a media file's streams through the importer family, and dumps its pictures, samples and
// coded frames, so that they can be compared with another decoder's.
#include <cstdio>
#include <string>

#include "coded.h"
#include "container_host.h"
#include "frames.h"
#include "importer_host.h"
#include "info.h"
#include "options.h"
#include "samples.h"

using namespace mediadump;

namespace {

constexpr int kDone = 0;
constexpr int kLibraryFailed = 1;
constexpr int kUsage = 2;

int run_info(ImporterHost& host, const Options& options) {
    if (!host.probe(options.file.c_str(), true)) return kLibraryFailed;
    print_streams(*host.info());
    std::fflush(stdout);
    // No picture is fetched, so every codec may be opened for pictures into a frame of the host's.
    host.info()->use_external_frame = 1;
    if (!host.open(options.file.c_str(), options.mode)) return kLibraryFailed;
    print_open_file(*host.info());
    mpegInClose(host.info());
    return kDone;
}

/// Indexes the file and saves the index of each stream found beside it, each on its own, so that one that
/// cannot be saved does not keep the other back. Prints the names of the files saved. With --mode sr the
/// index is built from whole groups of pictures, as SR mode builds it.
int run_index(ImporterHost& host, const Options& options) {
    if (options.mode == Mode::saved) {
        std::fprintf(stderr, "mediadump: error: the index command builds the index itself (--mode index)\n");
        return kLibraryFailed;
    }
    mpegInInfo& info = *host.info();
    // The index is built without a picture being decoded, so every codec may be opened for pictures into a
    // frame of the host's; DTS, which is never decoded, is indexed as it is passed through.
    host.probe(options.file.c_str());
    mpegInClose(&info);
    info.use_external_frame = 1;
    // The audio index holds the sound from its own start, so that an open from it may keep that start too.
    info.keep_audio_start = 1;
    if (!host.open(options.file.c_str(), Mode::index, options.mode == Mode::sr)) return kLibraryFailed;
    bool any_saved = false;
    bool all_saved = true;
    if (info.video_present) {
        const std::string video = index_file_name(options.file, kVideoIndexExtension);
        const bool saved = mpegInSaveIdx(&info, nullptr, video.c_str()) == 0;
        if (saved) std::printf("video_index=%s\nframe_count=%u\n", video.c_str(), info.frame_count);
        any_saved = any_saved || saved;
        all_saved = all_saved && saved;
    }
    // An audio index file holds no DTS, which is only passed through: it could not be opened again.
    if (info.audio_present && info.audio_type == AUDIO_DTS) {
        std::fputs("mediadump: DTS audio is kept in no index file; --mode saved reads the video only\n",
                   stderr);
    } else if (info.audio_present) {
        const std::string audio = index_file_name(options.file, kAudioIndexExtension);
        const bool saved = mpegInSaveIdx(&info, audio.c_str(), nullptr) == 0;
        if (saved) {
            std::printf("audio_index=%s\ntotal_samples=%lld\n", audio.c_str(),
                        static_cast<long long>(info.total_samples));
        }
        any_saved = any_saved || saved;
        all_saved = all_saved && saved;
    }
    mpegInClose(&info);
    if (any_saved && !all_saved) std::fprintf(stderr, "mediadump: warning: not every index was saved\n");
    return any_saved ? kDone : kLibraryFailed;
}

}  // namespace

int main(int argc, char** argv) {
    std::string problem;
    const std::optional<Options> options = parse_options(argc, argv, problem);
    if (!options) {
        std::fprintf(stderr, "mediadump: %s\n", problem.c_str());
        print_usage();
        return kUsage;
    }
    if (options->api == Api::container) return run_container(*options);
    ImporterHost host;
    if (!host.info()) return kLibraryFailed;
    switch (options->command) {
        case Command::info: return run_info(host, *options);
        case Command::frames: return run_frames(host, *options);
        case Command::samples: return run_samples(host, *options);
        case Command::coded: return run_coded(host, *options);
        case Command::index: return run_index(host, *options);
    }
    return kUsage;
}
