/*
 * Gives one way to read at a position over the file system and three sets of host callbacks.
 * open_byte_source picks the source by the alternative held in the access variant and returns it
 * only if it opened. From then on read_at does the work: it first tries a read in place, and
 * otherwise seeks if it must and repeats short reads. The position it remembers between calls
 * saves seeks when reads follow one another.
 */
#include "platform/io/byte_source.h"

#include <algorithm>

#include "platform/io/file.h"

namespace trovix {
namespace {

// Keeps a request within 32 bits; read_at's loop fetches the rest of a larger buffer in further
// calls.
constexpr size_t kLargestCallbackRead = 1 << 30;
// Equal to no position that read_at accepts, so the next read has to seek.
constexpr int64_t kUnknownPosition = -1;

uint32_t callback_count(std::span<uint8_t> buffer) {
    return static_cast<uint32_t>(std::min(buffer.size(), kLargestCallbackRead));
}

class FileSource final : public ByteSource {
public:
    explicit FileSource(const Path& name) : file_(File::open(name)) {}
    bool is_open() const { return static_cast<bool>(file_); }
    int64_t size() override { return file_.size(); }
    bool reads_at_from_threads() const override { return File::reads_at_from_threads(); }

private:
    // One call to the system a read, where a seek and a read would be two.
    std::optional<int64_t> read_in_place(int64_t position, std::span<uint8_t> buffer) override {
        return file_.read_at(position, buffer);
    }
    bool seek(int64_t position) override { return file_.seek(position); }
    int64_t read(std::span<uint8_t> buffer) override { return file_.read(buffer); }

    File file_;
};

class ImporterCallbackSource final : public ByteSource {
public:
    ImporterCallbackSource(const ImporterCallbackAccess& io, const Path& name) : io_(io) {
        // A host without a seek can still be read from the start, as the look at a file's first bytes does.
        if (!io.read) return;
        // The name's kind decides which callback is used, with no conversion; if that one is
        // missing, file_ stays -1 and the source counts as not open.
        if (name.is_wide() && io.open_w) file_ = io.open_w(io.handle, name.wide().c_str());
        if (!name.is_wide() && io.open) file_ = io.open(io.handle, name.narrow().c_str());
    }
    ~ImporterCallbackSource() override {
        if (is_open() && io_.close) io_.close(io_.handle, file_);
    }
    bool is_open() const { return file_ >= 0; }
    int64_t size() override { return io_.length; }

private:
    // Without a seek callback this fails, yet reads that carry on from position 0 never get here.
    bool seek(int64_t position) override { return io_.seek && io_.seek(io_.handle, file_, position) >= 0; }
    int64_t read(std::span<uint8_t> buffer) override {
        return io_.read(io_.handle, file_, buffer.data(), callback_count(buffer));
    }

    ImporterCallbackAccess io_;
    int32_t file_ = -1;
};

class SplitterCallbackSource final : public ByteSource {
public:
    explicit SplitterCallbackSource(const SplitterCallbackAccess& io) : ByteSource(true), io_(io) {}
    // There is no file to open or close here, so being open means only that both callbacks exist.
    bool is_open() const { return io_.read && io_.seek; }
    int64_t size() override { return io_.length; }

private:
    bool seek(int64_t position) override { return io_.seek(io_.handle, position) >= 0; }
    int64_t read(std::span<uint8_t> buffer) override {
        return io_.read(io_.handle, buffer.data(), callback_count(buffer));
    }

    SplitterCallbackAccess io_;
};

class ContainerCallbackSource final : public ByteSource {
public:
    ContainerCallbackSource(const tvx_file_io_t& io, const Path& name) : io_(io) {
        // All three are called later without a check, so a source lacking one must never count as
        // open.
        if (!io.read || !io.seek || !io.size) return;
        is_open_ = name.is_wide() ? io.open_w && io.open_w(io.handle, name.wide().c_str(), &file_) == 0
                                  : io.open && io.open(io.handle, name.narrow().c_str(), &file_) == 0;
    }
    ~ContainerCallbackSource() override {
        // Close takes the address of the file pointer, while the other calls take the pointer
        // itself.
        if (is_open_ && io_.close) io_.close(io_.handle, &file_);
    }
    bool is_open() const { return is_open_; }
    int64_t size() override { return io_.size(io_.handle, file_); }

private:
    bool seek(int64_t position) override { return io_.seek(io_.handle, file_, position) >= 0; }
    int64_t read(std::span<uint8_t> buffer) override {
        return io_.read(io_.handle, file_, buffer.data(), callback_count(buffer));
    }

    tvx_file_io_t io_;
    void* file_ = nullptr;
    bool is_open_ = false;
};

template <class Source, class... Arguments>
std::unique_ptr<ByteSource> open_as(const Arguments&... arguments) {
    // A constructor cannot return a failure, so the source is built first and asked afterwards;
    // one that did not open is destroyed here.
    auto source = std::make_unique<Source>(arguments...);
    if (!source->is_open()) return nullptr;
    return source;
}

}  // namespace

int64_t ByteSource::read_at(int64_t position, std::span<uint8_t> buffer) {
    if (position >= 0) {
        // This path leaves position_ alone, which calls from several threads depend on. An empty
        // result falls through to seek and read.
        if (const std::optional<int64_t> count = read_in_place(position, buffer)) return *count;
    }
    const bool must_seek = shared_position_ || position != position_;
    // Forgotten before anything can fail, so that after an early return the next call seeks
    // instead of trusting a stale position.
    position_ = kUnknownPosition;
    if (position < 0 || (must_seek && !seek(position))) return -1;
    size_t total = 0;
    while (total < buffer.size()) {
        const int64_t count = read(buffer.subspan(total));
        // A count above what was asked for would make the remaining size wrap round and the total
        // pass the buffer's end.
        if (count < 0 || static_cast<uint64_t>(count) > buffer.size() - total) return -1;
        if (count == 0) break;
        total += count;
    }
    // After 100 bytes read from position 0 this is 100, so an unshared source reads on at 100
    // without a seek.
    position_ = position + static_cast<int64_t>(total);
    return static_cast<int64_t>(total);
}

std::unique_ptr<ByteSource> open_byte_source(const FileAccess& access, const Path& name) {
    if (auto* io = std::get_if<ImporterCallbackAccess>(&access))
        return open_as<ImporterCallbackSource>(*io, name);
    if (auto* io = std::get_if<SplitterCallbackAccess>(&access)) return open_as<SplitterCallbackSource>(*io);
    if (auto* io = std::get_if<tvx_file_io_t>(&access)) return open_as<ContainerCallbackSource>(*io, name);
    return open_as<FileSource>(name);
}

}  // namespace trovix
