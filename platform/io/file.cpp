/*
 * Wraps a C stream in an owning object whose calls first settle the closed, empty and negative
 * cases, then go to stdio or to the per-platform functions.
 */
#include "platform/io/file.h"

#include "platform/os/os.h"

namespace trovix {

File File::open(const Path& path) {
    File file;
    file.file_.reset(file_open(path, false));
    // Readers bring their own buffers, and a buffer here would hide what is appended to the file.
    if (file) std::setvbuf(file.file_.get(), nullptr, _IONBF, 0);
    return file;
}

File File::create(const Path& path) {
    File file;
    file.file_.reset(file_open(path, true));
    return file;
}

int64_t File::size() const { return file_ ? file_size(file_.get()) : -1; }

bool File::seek(int64_t position) { return file_ && position >= 0 && file_seek(file_.get(), position); }

int64_t File::read(std::span<uint8_t> buffer) {
    if (!file_) return -1;
    if (buffer.empty()) return 0;
    // Drops an end mark left by an earlier read, which could otherwise keep fread from seeing
    // bytes appended since.
    std::clearerr(file_.get());
    const size_t count = std::fread(buffer.data(), 1, buffer.size(), file_.get());
    return std::ferror(file_.get()) ? -1 : static_cast<int64_t>(count);
}

int64_t File::read_at(int64_t position, std::span<uint8_t> buffer) {
    if (!file_ || position < 0) return -1;
    return buffer.empty() ? 0 : file_read_at(file_.get(), position, buffer);
}

bool File::reads_at_from_threads() { return kFileReadsAtFromThreads; }

bool File::write(std::span<const uint8_t> bytes) {
    return file_ &&
           (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) == bytes.size());
}

// Releasing first keeps Closer from closing the stream twice, and leaves the object empty even on
// failure. Buffered bytes are written here, so a failed write may show only now.
bool File::close() { return !file_ || std::fclose(file_.release()) == 0; }

}  // namespace trovix
