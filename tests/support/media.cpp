/*
 * Runs shell commands and turns what they print into paths, raw bytes, pictures or key-value
 * fields for tests. The fixture script, ffmpeg and ffprobe are started through output_of, so a
 * failing tool surfaces as an exception and not as short data. Plain file helpers and a
 * self-deleting folder complete the set.
 */
#include "tests/support/media.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace trovix::test {
namespace fs = std::filesystem;

namespace {
std::string text_of(const std::string& command) {
    const Bytes bytes = output_of(command);
    return {bytes.begin(), bytes.end()};
}
}  // namespace

std::string fixture(const std::string& name) {
    std::string path = text_of("'" TROVIX_SOURCE_DIR "/scripts/make-fixture' '" + name + "'");
    path.pop_back();  // The line end.
    return path;
}

Bytes output_of(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot start: " + command);
    Bytes output;
    Bytes block(1 << 16);
    while (const size_t count = std::fread(block.data(), 1, block.size(), pipe)) {
        output.insert(output.end(), block.data(), block.data() + count);
    }
    // The exit status is known only once the pipe is closed, so output already collected is
    // dropped when the command fails.
    if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
    return output;
}

Bytes ffmpeg_output(const std::string& path, const std::string& options) {
    // Options follow the input, so they apply to the output; the closing dash sends that to
    // standard output.
    return output_of("ffmpeg -nostdin -v fatal -i '" + path + "' " + options + " -");
}

// The raw stream has no frame headers, so pictures are cut purely by size: `pixel_format` must be
// 8-bit planar 4:2:0.
std::vector<Bytes> ffmpeg_i420_pictures(const std::string& path, uint32_t width, uint32_t height,
                                        const std::string& pixel_format) {
    // Cropped AVC and HEVC pictures are decoded as the decoder modules decode them: not padded to alignment.
    const Bytes bytes =
        output_of("ffmpeg -nostdin -v fatal -flags unaligned -i '" + path +
                  "' -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt " + pixel_format + " -");
    // Chroma sides round up: 5x3 takes 15 + 2 * 3 * 2 = 27 bytes.
    const size_t size = size_t{width} * height + 2 * size_t{(width + 1) / 2} * ((height + 1) / 2);
    std::vector<Bytes> pictures;
    // A zero size would never advance; an incomplete picture at the end is left out.
    for (size_t offset = 0; size > 0 && offset + size <= bytes.size(); offset += size) {
        pictures.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(offset),
                              bytes.begin() + static_cast<ptrdiff_t>(offset + size));
    }
    return pictures;
}

std::map<std::string, std::string> ffprobe_stream(const std::string& path, const std::string& stream) {
    std::istringstream lines(
        text_of("ffprobe -v fatal -show_streams -select_streams " + stream + " '" + path + "'"));
    std::map<std::string, std::string> fields;
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        // Splits at the first equals sign, so "a=b=c" gives "a" and "b=c". Section lines without
        // one are skipped, and the first of duplicate keys stays.
        if (equals != std::string::npos) fields.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    return fields;
}

Bytes read_file(const std::string& path) {
    Bytes bytes(fs::file_size(path));
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), bytes.size());
    return bytes;
}

void write_file(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream file(path, std::ios::binary);
    // A file that did not open fails here too.
    if (!file.write(reinterpret_cast<const char*>(bytes.data()), bytes.size())) {
        throw std::runtime_error("cannot write " + path);
    }
}

ScratchFolder::ScratchFolder() : path_(fs::temp_directory_path() / "trovix-XXXXXX") {
    // mkdtemp replaces the six X in place, so path_ then names the new folder.
    if (!mkdtemp(path_.data())) throw std::runtime_error("cannot make " + path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ignored);
}

std::string ScratchFolder::copy_in(const std::string& source, const std::string& name) const {
    std::string target = file(name.empty() ? fs::path(source).filename().string() : name);
    // Throws if the target file already exists.
    fs::copy(source, target, fs::copy_options::recursive);
    return target;
}

}  // namespace trovix::test
