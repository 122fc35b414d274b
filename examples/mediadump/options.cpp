/*
 * Turns the command line into an Options value, or into a reason why it cannot. parse_options
 * reads the command first, because it decides which options are allowed and what --at means, then
 * takes the file and the options in whatever order they come. Flags are set on the spot, while an
 * option with a value goes to take_value, which looks it up in a name table or splits it with the
 * list parsers. The first failure ends the parse, with its text in problem for main to print above
 * the usage.
 */
#include "options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace mediadump {
namespace {

// Accepts decimal digits alone, so a sign or a space is refused and the result cannot be negative.
std::optional<int64_t> number(std::string_view text) {
    // Eighteen digits are at most 999,999,999,999,999,999, which fits in int64_t, so the loop
    // needs no overflow test.
    if (text.empty() || text.size() > 18) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

/// Comma-separated items, none of them empty.
std::optional<std::vector<std::string_view>> items(std::string_view text) {
    // The parts are views into the caller's text, not copies, so they are valid only as long as
    // that text is.
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        // Also catches a comma at either end: "3," gives "3" and then an empty rest, and the whole
        // list is refused.
        if (part.empty()) return std::nullopt;
        parts.push_back(part);
        // Must come before the prefix is removed: npos + 1 wraps to 0, so nothing would be removed
        // and the last item would be read again without end.
        if (comma == std::string_view::npos) return parts;
        text.remove_prefix(comma + 1);
    }
}

/// N (one frame) or FIRST:COUNT (a run) a item.
std::optional<std::vector<SampleRange>> frame_list(std::string_view text) {
    // For example, "12,40:3" becomes {12, 1} and {40, 3}.
    const auto parts = items(text);
    if (!parts) return std::nullopt;
    std::vector<SampleRange> frames;
    for (std::string_view part : *parts) {
        const size_t colon = part.find(':');
        const auto first = number(part.substr(0, colon));
        const auto count =
            colon == std::string_view::npos ? std::optional<int64_t>(1) : number(part.substr(colon + 1));
        // A run of no frames is refused here, whereas range_list accepts a count of 0.
        if (!first || !count || *count == 0) return std::nullopt;
        frames.push_back({*first, *count});
    }
    return frames;
}

// Unlike in frame_list, the colon is required: "0:4096,9000:0" gives {0, 4096} and {9000, 0}, but
// "100" fails. A second colon fails too, since number takes digits alone.
std::optional<std::vector<SampleRange>> range_list(std::string_view text) {
    const auto parts = items(text);
    if (!parts) return std::nullopt;
    std::vector<SampleRange> ranges;
    for (std::string_view part : *parts) {
        const size_t colon = part.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        const auto first = number(part.substr(0, colon));
        const auto count = number(part.substr(colon + 1));
        if (!first || !count) return std::nullopt;
        ranges.push_back({*first, *count});
    }
    return ranges;
}

// Holds the enumerator as an int so that one type serves the tables of all three enums.
struct Named {
    std::string_view name;
    int value;
};

// Finds an exact, case-sensitive match and casts its value back to Enum. The caller has to pair
// the enum with its own table, as an int from the wrong one would be cast without complaint.
template <class Enum, size_t Size>
std::optional<Enum> named(std::string_view text, const Named (&names)[Size]) {
    for (const Named& entry : names) {
        if (entry.name == text) return static_cast<Enum>(entry.value);
    }
    return std::nullopt;
}

// An enumerator can be reached from the command line only through a row in its table, so a new one
// needs a row here or in the tables below.
constexpr Named kCommands[] = {{"info", int(Command::info)},
                               {"frames", int(Command::frames)},
                               {"samples", int(Command::samples)},
                               {"coded", int(Command::coded)},
                               {"index", int(Command::index)}};
constexpr Named kModes[] = {{"scan", int(Mode::scan)},
                            {"index", int(Mode::index)},
                            {"sr", int(Mode::sr)},
                            {"saved", int(Mode::saved)}};
constexpr Named kApis[] = {{"importer", int(Api::importer)}, {"container", int(Api::container)}};

/// An option that only some commands take.
bool allowed(std::string_view option, Command command) {
    // A name that is not listed here passes, even an unknown one; take_value is what refuses that.
    if (option == "--fourcc") return command == Command::frames;
    if (option == "--s16") return command == Command::samples;
    if (option == "--subpictures") return command == Command::frames;
    if (option == "--audio") return command == Command::coded;
    if (option == "--at") return command == Command::frames || command == Command::samples;
    return true;
}

/// Takes the value of an option that has one: false, with the reason in `problem`, when the option is unknown
/// or its value is not understood.
bool take_value(Options& options, std::string_view argument, std::string_view value, std::string& problem) {
    bool understood = true;
    if (argument == "--mode") {
        const auto mode = named<Mode>(value, kModes);
        understood = mode.has_value();
        if (mode) options.mode = *mode;
    } else if (argument == "--api") {
        const auto api = named<Api>(value, kApis);
        understood = api.has_value();
        if (api) options.api = *api;
    } else if (argument == "--fourcc") {
        // Only the length is checked here, not whether the four characters name a known format.
        understood = value.size() == 4;
        options.fourcc = value;
    } else if (argument == "--at" && options.command == Command::frames) {
        // The same option fills frames or ranges depending on the command, so options.command must
        // be set before this call. A repeated --at replaces the earlier list.
        const auto frames = frame_list(value);
        understood = frames.has_value();
        if (frames) options.frames = *frames;
    } else if (argument == "--at") {
        const auto ranges = range_list(value);
        understood = ranges.has_value();
        if (ranges) options.ranges = *ranges;
    } else {
        problem = "unknown option " + std::string(argument);
        return false;
    }
    if (!understood) {
        problem = "bad value " + std::string(value) + " for " + std::string(argument);
        return false;
    }
    return true;
}

}  // namespace

std::optional<Options> parse_options(int argc, char** argv, std::string& problem) {
    // argc counts the program's name too, so 2 means a command with nothing after it.
    if (argc < 3) {
        problem = argc < 2 ? "no command" : "no file";
        return std::nullopt;
    }
    Options options;
    const auto command = named<Command>(argv[1], kCommands);
    if (!command) {
        problem = std::string("unknown command ") + argv[1];
        return std::nullopt;
    }
    options.command = *command;
    for (int i = 2; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Whatever does not begin with two dashes is a file name, even "-x".
        if (argument.size() < 2 || argument.substr(0, 2) != "--") {
            if (!options.file.empty()) {
                problem = "more than one file";
                return std::nullopt;
            }
            options.file = argv[i];
            continue;
        }
        if (!allowed(argument, options.command)) {
            problem = std::string(argument) + " does not go with " + argv[1];
            return std::nullopt;
        }
        // Flags are handled before the test for a following argument; otherwise --s16 at the end
        // of the line would be refused for want of a value.
        if (argument == "--s16" || argument == "--audio") {
            (argument == "--s16" ? options.s16 : options.audio) = true;
            continue;
        }
        if (argument == "--subpictures") {
            options.subpictures = true;
            continue;
        }
        // The next argument is the value whatever it looks like: "--mode --s16" is reported as a
        // bad value for --mode.
        if (i + 1 >= argc) {
            problem = std::string(argument) + " needs a value";
            return std::nullopt;
        }
        // The increment steps over the value, so the loop does not take it for a file name.
        if (!take_value(options, argument, argv[++i], problem)) return std::nullopt;
    }
    // Still needed after the test of argc: "info --mode sr" has enough arguments but names no
    // file.
    if (options.file.empty()) {
        problem = "no file";
        return std::nullopt;
    }
    return options;
}

// Nothing ties this text to the tables and to allowed, so a change to a command, mode or option
// has to be made here as well.
void print_usage() {
    std::fputs(
        "usage: mediadump info    FILE                              streams, counts, rates: one key=value a "
        "line\n"
        "       mediadump frames  FILE [--fourcc I420] [--at N,N,...] [--subpictures]\n"
        "                         raw pictures, rows without padding; an item FIRST:COUNT seeks FIRST\n"
        "                         and reads on; --subpictures draws the subpictures into them\n"
        "       mediadump samples FILE [--s16] [--at FIRST:COUNT,...] interleaved PCM; of DTS, which is "
        "never\n"
        "                                                           decoded, the coded frames that hold "
        "them\n"
        "       mediadump coded   FILE [--audio]                    coded video (or audio) frames, one "
        "after\n"
        "                                                           the other\n"
        "       mediadump index   FILE                              builds and saves the two index files\n"
        "options: --mode scan|index|sr|saved   --api importer|container\n"
        "Data goes to standard output, messages to standard error. Exit status: 0 done, 1 the library\n"
        "failed (its message is printed), 2 the command line is not understood.\n",
        stderr);
}

}  // namespace mediadump
