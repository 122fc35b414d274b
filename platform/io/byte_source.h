// The bytes of a media file, from the file system or through any of the three kinds of host callbacks.
#pragma once

#include <trovix/host_io.h>

#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "platform/os/path.h"

namespace trovix {

/// One open handle on a file, for one thread at a time, unless it reads at a position from several.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    /// The bytes read, fewer only at the end of the file; negative for a failure.
    int64_t read_at(int64_t position, std::span<uint8_t> buffer);
    /// Whether `read_at` may be called from several threads at once, each reading a span of its own (and
    /// nothing else called meanwhile). A host's callbacks are not known to take that.
    virtual bool reads_at_from_threads() const { return false; }
    /// The present length, or the one that the host stated; negative for a failure.
    virtual int64_t size() = 0;

protected:
    /// A source whose position others move too is positioned before every read.
    explicit ByteSource(bool shared_position = false) : shared_position_(shared_position) {}

private:
    /// `read_at` for a source that reads at a position in one step; the others seek and read.
    virtual std::optional<int64_t> read_in_place(int64_t, std::span<uint8_t>) { return std::nullopt; }
    virtual bool seek(int64_t position) = 0;
    virtual int64_t read(std::span<uint8_t> buffer) = 0;

    bool shared_position_;
    int64_t position_ = 0;
};

struct FileSystemAccess {};

struct ImporterCallbackAccess {
    mpegin_open_fn open;
    mpegin_open_w_fn open_w;
    mpegin_seek_fn seek;
    mpegin_read_fn read;
    mpegin_close_fn close;
    void* handle;
    int64_t length;
};

/// The host has the file open already; the name is not used.
struct SplitterCallbackAccess {
    mpegsplit_read_fn read;
    mpegsplit_seek_fn seek;
    void* handle;
    int64_t length;
};

/// How files are reached; `tvx_file_io_t` is the container family's callbacks.
using FileAccess =
    std::variant<FileSystemAccess, ImporterCallbackAccess, SplitterCallbackAccess, tvx_file_io_t>;

/// Null when the file cannot be opened or a callback that is needed is missing.
std::unique_ptr<ByteSource> open_byte_source(const FileAccess& access, const Path& name);

}  // namespace trovix
