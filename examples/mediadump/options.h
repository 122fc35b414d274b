// What the command line asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mediadump {

enum class Command { info, frames, samples, coded, index };
enum class Mode { scan, index, sr, saved };
enum class Api { importer, container };

/// A run of samples or frames: the first one and how many.
struct SampleRange {
    int64_t first = 0;
    int64_t count = 0;
};

struct Options {
    Command command = Command::info;
    std::string file;
    Mode mode = Mode::scan;
    Api api = Api::importer;
    std::string fourcc;  ///< frames: four characters, or empty for the library's default.
    /// frames --at: runs in this order, each sought at its first frame and read on from there; empty for all.
    std::vector<SampleRange> frames;
    bool s16 = false;                 ///< samples: narrowed to 16 bits.
    bool subpictures = false;         ///< frames: with the first subpicture stream drawn into them.
    std::vector<SampleRange> ranges;  ///< samples --at: empty for all.
    bool audio = false;               ///< coded: the audio's coded frames, passed through.
};

/// The options, or nothing when the command line is not understood; `problem` then says why.
std::optional<Options> parse_options(int argc, char** argv, std::string& problem);

/// Prints how mediadump is used to standard error.
void print_usage();

}  // namespace mediadump
