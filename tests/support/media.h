// Real media files, and what FFmpeg's tools make of them.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace trovix::test {

using Bytes = std::vector<uint8_t>;

/// The path of a file made by its recipe in tests/media. The file is shared: never write to it or beside it.
std::string fixture(const std::string& name);

/// The standard output of a shell command. Throws when the command fails.
Bytes output_of(const std::string& command);

/// What ffmpeg writes for a file with the given output options, e.g. "-map 0:a -f s16le".
Bytes ffmpeg_output(const std::string& path, const std::string& options);

/// FFmpeg's pictures of the first video stream as I420, one for each coded picture, in display order.
/// `pixel_format` yuvj420p keeps the full range of JPEG pictures, as the Motion JPEG decoder does.
std::vector<Bytes> ffmpeg_i420_pictures(const std::string& path, uint32_t width, uint32_t height,
                                        const std::string& pixel_format = "yuv420p");

/// The fields that ffprobe shows for one stream ("v:0", "a:1") of a file.
std::map<std::string, std::string> ffprobe_stream(const std::string& path, const std::string& stream);

Bytes read_file(const std::string& path);
void write_file(const std::string& path, std::span<const uint8_t> bytes);

/// A folder of a test's own, removed with all that is in it.
class ScratchFolder {
public:
    ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    /// Copies a file or folder here, under its own name unless another is given, and answers the new path.
    std::string copy_in(const std::string& source, const std::string& name = {}) const;

private:
    std::string path_;
};

}  // namespace trovix::test
