#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "platform/io/byte_source.h"
#include "platform/io/bytes.h"

namespace trovix::mp2 {

/// Buffered reading at any position. Reads start small, so that a seek costs little, and grow while the file
/// is read in order.
class FileWindow {
public:
    explicit FileWindow(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}

    /// At least `count` bytes from `position` on; fewer only at the end of the file or after a failure. They
    /// are valid until the next call.
    ByteSpan at(int64_t position, size_t count) {
        const ByteSpan held = held_from(position);
        return held.size() >= count ? held : load(position, count);
    }

    /// Reads ahead no further than `end` (exclusive) from now on: `at` still gives the bytes asked for, but
    /// gets no more than those past it. A reader bounded by a position sets it, so that it does not read
    /// bytes that only a reading beyond the bound would look at.
    void set_read_end(int64_t end) { read_end_ = end; }
    static constexpr int64_t kNoReadEnd = std::numeric_limits<int64_t>::max();

    /// Whether the last read from the file failed.
    bool failed() const { return failed_; }

    /// Null closes the file; every read then fails.
    void replace_source(std::unique_ptr<ByteSource> source);

private:
    static constexpr size_t kSmallestRead = 32 << 10;
    static constexpr size_t kLargestRead = 256 << 10;

    ByteSpan held_from(int64_t position) const {
        const auto offset = static_cast<uint64_t>(position - start_);
        return offset < filled_ ? ByteSpan(buffer_.get() + offset, filled_ - offset) : ByteSpan();
    }
    ByteSpan load(int64_t position, size_t count);

    std::unique_ptr<ByteSource> source_;
    /// Left uncleared where the file has not been read into it: a read of 256 KiB into a short file would
    /// otherwise clear what it never fills.
    std::unique_ptr<uint8_t[]> buffer_;
    size_t capacity_ = 0;
    int64_t start_ = 0;
    size_t filled_ = 0;
    size_t read_size_ = kSmallestRead;
    int64_t read_end_ = kNoReadEnd;
    bool failed_ = false;
};

}  // namespace trovix::mp2
