#include "coded.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace mediadump {
namespace {

/// Coded audio frames of one request.
constexpr int32_t kRequestFrames = 16;
/// aac_frame_length has 13 bits (ISO/IEC 13818-7, 6.2.1).
constexpr size_t kLongestAdtsFrame = 8191;

/// Pass-through: each request answers whole coded frames, and fewer than asked at the end of the audio.
int write_coded_audio(ImporterHost& host, const Options& options) {
    host.info()->audio_passthrough = 1;
    // The frames as the file holds them, from its first: also those heard before the first picture.
    host.info()->keep_audio_start = 1;
    // No picture is asked for, so every codec's video may be opened as for a frame of ours (SR mode reads
    // whole groups into the library's buffers all the same).
    host.info()->use_external_frame = 1;
    if (!host.open(options.file.c_str(), options.mode)) return 1;
    mpegInInfo& info = *host.info();
    int result = 0;
    if (!info.audio_present) {
        std::fprintf(stderr, "mediadump: error: the file has no audio that can be read\n");
        result = 1;
    }
    // The library writes whole frames without knowing the room: enough for frames of twice the size of the
    // first, and for the longest ADTS frame.
    const size_t frame_room = std::max<size_t>(size_t{2} * info.max_audio_frame_bytes, kLongestAdtsFrame);
    std::vector<uint8_t> frames(kRequestFrames * frame_room);
    while (result == 0) {
        const int32_t got = mpegInGetNextSample(&info, frames.data(), kRequestFrames);
        if (got < 0) result = 1;
        if (got <= 0) break;
        if (std::fwrite(frames.data(), 1, info.coded_bytes_returned, stdout) != info.coded_bytes_returned)
            result = 1;
        if (got < kRequestFrames) break;
    }
    std::fflush(stdout);
    mpegInClose(&info);
    return result;
}

}  // namespace

int run_coded(ImporterHost& host, const Options& options) {
    if (options.audio) return write_coded_audio(host, options);
    mpegInInfo& info = *host.info();
    host.probe(options.file.c_str());
    mpegInClose(&info);
    // Coded frames come from whole groups of pictures, which SR mode reads.
    if (!host.open(options.file.c_str(), options.mode, true)) return 1;
    int result = 0;
    for (;;) {
        // The end of the video is told as an error too, which it is not to this host.
        host.hold_errors();
        const uint32_t step = mpegInGetNextCodedFrame(&info);
        host.release_errors(step != 0 && step != 2);
        if (step == 2) break;
        if (step != 0 ||
            std::fwrite(info.coded_frame, 1, info.coded_frame_size, stdout) != info.coded_frame_size) {
            result = 1;
            break;
        }
    }
    std::fflush(stdout);
    mpegInClose(&info);
    return result;
}

}  // namespace mediadump
