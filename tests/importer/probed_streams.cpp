/*
 * Runs ffprobe on a file and turns its flat `key=value` lines into one record per stream. Lines
 * are sorted by pattern into maps first, and programs are joined to streams only after the last
 * line, so the order of the sections does not matter.
 */
#include "tests/importer/probed_streams.h"

#include <map>
#include <regex>
#include <sstream>

#include "tests/support/media.h"

namespace trovix::test {

std::vector<ProbedStream> ffprobe_streams(const std::string& path) {
    const Bytes output = output_of(
        "ffprobe -v fatal -of flat -show_entries "
        "program=program_id:program_stream=index:stream=index,codec_name,id '" +
        path + "'");
    std::istringstream lines(std::string(output.begin(), output.end()));
    std::map<int, ProbedStream> streams;
    std::map<int, int> program_ids;
    // The quotes are optional because ffprobe puts them around strings but not around numbers.
    const std::regex stream_field(R"(^streams\.stream\.(\d+)\.(\w+)=\"?([^"]*)\"?$)");
    const std::regex program_id(R"(^programs\.program\.(\d+)\.program_id=(\d+)$)");
    const std::regex program_stream(R"(^programs\.program\.(\d+)\.streams\.stream\.\d+\.index=(\d+)$)");
    std::map<int, int> program_of_index;
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, stream_field)) {
            ProbedStream& stream = streams[std::stoi(match[1])];
            const std::string value = match[3];
            if (match[2] == "index") stream.index = std::stoi(value);
            if (match[2] == "codec_name") stream.codec_name = value;
            // "0x100" gives 256; a value without the prefix leaves the id at -1.
            if (match[2] == "id" && value.rfind("0x", 0) == 0) stream.id = std::stoi(value, nullptr, 16);
        } else if (std::regex_match(line, match, program_id)) {
            program_ids[std::stoi(match[1])] = std::stoi(match[2]);
        } else if (std::regex_match(line, match, program_stream)) {
            // A stream listed in several programs keeps the last one.
            program_of_index[std::stoi(match[2])] = std::stoi(match[1]);
        }
    }
    std::vector<ProbedStream> list;
    for (auto& [index, stream] : streams) {
        // Two steps: stream index to program position, then position to `program_id`. A stream in
        // no program keeps 0.
        if (const auto program = program_of_index.find(stream.index); program != program_of_index.end()) {
            stream.program = program_ids[program->second];
        }
        list.push_back(stream);
    }
    return list;
}

}  // namespace trovix::test
