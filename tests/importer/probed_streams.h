// The streams of a file as ffprobe lists them.
#pragma once

#include <string>
#include <vector>

namespace trovix::test {

struct ProbedStream {
    int index = 0;
    std::string codec_name;
    int id = -1;      ///< PID in a transport stream, else the stream id (or the sub-stream id); -1 for none.
    int program = 0;  ///< 0 outside programs.
};

std::vector<ProbedStream> ffprobe_streams(const std::string& path);

}  // namespace trovix::test
