// Subtitle streams of real files, and what FFmpeg makes of them: the reference of these tests.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/modules_subpicture/subpicture_module.h"

namespace trovix::test {

/// The first subtitle stream of a file, read with libavformat: its samples, with times in 27 MHz ticks.
struct SubtitleTrack {
    int codec = 0;  ///< An AVCodecID.
    Bytes extra_data;
    std::vector<Unit> units;
};

/// DVD subpicture units are joined when the demuxer hands out one in pieces.
SubtitleTrack read_subtitle_track(const std::string& path);

struct ReferenceRect {
    int x = 0, y = 0, width = 0, height = 0;
    Bytes pixels;                   ///< `width` bytes a row.
    std::vector<uint32_t> colours;  ///< 0xAARRGGBB
};

/// One subtitle as libavcodec decodes it: shown from time + start to time + end.
struct ReferenceSubtitle {
    int64_t time = 0;
    uint32_t start_ms = 0, end_ms = 0;
    bool forced = false;
    std::vector<ReferenceRect> rects;
};

/// Decodes every sample of the track with libavcodec, given the decoder's options ("palette" and the like).
std::vector<ReferenceSubtitle> reference_subtitles(const SubtitleTrack& track,
                                                   const std::map<std::string, std::string>& options = {});

/// The times that ffprobe shows for the packets of the first subtitle stream, in seconds.
struct ProbedPacket {
    double time = 0;
    std::optional<double> duration;
};
std::vector<ProbedPacket> probed_subtitle_packets(const std::string& path);

/// The ticks of a time in seconds, as ffprobe prints it with six decimals.
int64_t ticks_of_seconds(double seconds);

}  // namespace trovix::test
