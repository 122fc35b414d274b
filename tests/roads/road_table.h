// The table of roads (tests/roads/roads.tsv): each file, the modes its row walks, what the library refuses
// in which mode, and the failures that are still open.
#pragma once

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace trovix::test {

/// Why a decoder restarted at a packet gives other samples than one that decoded from the start, and by
/// how much at most, in steps of a 16-bit sample.
struct Restart {
    int bound = 0;
    std::string reason;
};

/// One "file" line of the table.
struct Road {
    std::string file;   ///< The fixture's name, a recipe of its own.
    std::string row;    ///< The key of its container's row.
    std::string video;  ///< The codec labels of the README's table, "-" for none.
    std::string audio;
    std::string tool;             ///< What wrote the file.
    std::set<std::string> modes;  ///< scan, index, sr, saved (importer); coded, decoded (container).
    /// Mode, or mode.video or mode.audio, that the library leaves out: the exact text the host gets.
    std::map<std::string, std::string> refused;
    /// Mode, or mode.video or mode.audio: what still fails there.
    std::map<std::string, std::string> pending;
    /// Mode.audio: samples after a seek that are not those of reading in order, but those of the reference
    /// decoder restarted where the library restarts its own (a "restart" line of the table).
    std::map<std::string, Restart> restarted;
};

/// A row by its file's name, in the tests' messages.
void PrintTo(const Road& road, std::ostream* out);

/// The file lines of the table, in its order, with the restart lines of each file.
std::vector<Road> read_roads(const std::string& path);

/// "mode=text|mode=text" into its parts; "-" is none.
std::map<std::string, std::string> keyed_texts(const std::string& field);

}  // namespace trovix::test
