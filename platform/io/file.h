#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

#include "platform/os/path.h"

namespace trovix {

/// An open file of the file system, closed with the object.
class File {
public:
    File() = default;
    static File open(const Path& path);
    static File create(const Path& path);

    explicit operator bool() const { return file_ != nullptr; }

    /// The present length, which follows a file that grows; negative for a failure.
    int64_t size() const;
    bool seek(int64_t position);
    /// The bytes read, fewer only at the end; negative for a failure.
    int64_t read(std::span<uint8_t> buffer);
    /// The same at a position, which the next `read` does not start from.
    int64_t read_at(int64_t position, std::span<uint8_t> buffer);
    /// Whether `read_at` may be called from several threads at once.
    static bool reads_at_from_threads();
    bool write(std::span<const uint8_t> bytes);
    /// False when written bytes did not reach the file.
    bool close();

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace trovix
