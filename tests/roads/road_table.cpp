/*
 * Reads a tab-separated table into Road records in two passes over the same stream. The first
 * makes a road of each line tagged "file", the second hangs the "restart" lines on the roads by
 * file name. Lines with another tag are skipped, while a malformed line of these two kinds throws
 * with its text.
 */
#include "tests/roads/road_table.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace trovix::test {
namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) parts.push_back(part);
    // getline reports no empty part after a final separator, so it is added here; otherwise a line
    // with an empty last column would fail the callers' column counts.
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

}  // namespace

void PrintTo(const Road& road, std::ostream* out) { *out << road.file; }

// "-" stands for no entries. Only the first "=" divides key from text, so "a=x=y|b=z" gives a the
// text "x=y"; a repeated key keeps its last text.
std::map<std::string, std::string> keyed_texts(const std::string& field) {
    std::map<std::string, std::string> texts;
    if (field == "-") return texts;
    for (const std::string& part : split(field, '|')) {
        const size_t equals = part.find('=');
        if (equals == std::string::npos) throw std::runtime_error("roads: no key in \"" + part + "\"");
        texts[part.substr(0, equals)] = part.substr(equals + 1);
    }
    return texts;
}

std::vector<Road> read_roads(const std::string& path) {
    std::ifstream table(path);
    if (!table) throw std::runtime_error("roads: cannot read " + path);
    std::vector<Road> roads;
    for (std::string line; std::getline(table, line);) {
        if (!line.starts_with("file\t")) continue;
        const std::vector<std::string> fields = split(line, '\t');
        // The count includes the tag itself in fields[0].
        if (fields.size() != 10) throw std::runtime_error("roads: a file line of another length: " + line);
        Road road{
            .file = fields[1], .row = fields[2], .video = fields[3], .audio = fields[4], .tool = fields[5]};
        std::istringstream modes(fields[6]);
        for (std::string mode; modes >> mode;) road.modes.insert(mode);
        // A refusal is its reason, then the host's text in quotes.
        for (const auto& [key, refusal] : keyed_texts(fields[7])) {
            // Taking the outermost quotes lets the text contain quotes of its own. A single quote
            // makes both positions equal and is refused like none.
            const size_t first = refusal.find('"');
            const size_t last = refusal.rfind('"');
            if (first == std::string::npos || last == first)
                throw std::runtime_error("roads: a refusal without its text in quotes: " + refusal);
            road.refused[key] = refusal.substr(first + 1, last - first - 1);
        }
        road.pending = keyed_texts(fields[8]);
        roads.push_back(std::move(road));
    }
    // A restart line follows the file line it belongs to: restart NAME KEYS BOUND REASON.
    table.clear();
    // The rewind depends on the clear before it: the getline that ended the first pass left the
    // stream failed, and the second pass would read nothing.
    table.seekg(0);
    for (std::string line; std::getline(table, line);) {
        if (!line.starts_with("restart\t")) continue;
        const std::vector<std::string> fields = split(line, '\t');
        if (fields.size() != 5) throw std::runtime_error("roads: a restart line of another length: " + line);
        const auto road =
            std::find_if(roads.begin(), roads.end(), [&](const Road& r) { return r.file == fields[1]; });
        if (road == roads.end()) throw std::runtime_error("roads: a restart line of no file line: " + line);
        std::istringstream keys(fields[2]);
        for (std::string key; keys >> key;) {
            if (!key.ends_with(".audio")) throw std::runtime_error("roads: a restart of audio only: " + line);
            // Every key of the line gets the same bound and reason.
            road->restarted[key] = Restart{.bound = std::stoi(fields[3]), .reason = fields[4]};
        }
    }
    return roads;
}

}  // namespace trovix::test
