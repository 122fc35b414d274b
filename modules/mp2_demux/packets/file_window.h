#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "modules/mp2_demux/packets/parted_read.h"
#include "platform/io/byte_source.h"
#include "platform/io/bytes.h"

namespace trovix::mp2 {

/// Buffered reading at any position. Reads start small, so that a seek costs little, and grow while the file
/// is read in order. Of a span read in order up to a bound, the rest is read at once, in parts on several
/// threads, where the source takes that, the file is known to reach so far and the reader has read enough
/// such spans (a search back over many windows); the buffer then holds up to kLargestFill bytes beyond those
/// asked for.
class FileWindow {
public:
    /// A reader reads its first spans up to a bound, as many bytes as this, on its own: helper threads cost
    /// more than they save on the one or two windows that an open's searches read (an open of a program
    /// stream that started them took some milliseconds longer), and pay on a search back over many.
    static constexpr int64_t kBoundedBeforeFills = int64_t{8} << 20;

    explicit FileWindow(std::unique_ptr<ByteSource> source,
                        int64_t bounded_before_fills = kBoundedBeforeFills)
        : source_(std::move(source)), bounded_before_fills_(bounded_before_fills) {}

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
    /// The rest of a bounded span is read at once from the third read in order on (a reading that stops
    /// soon after a seek does not pay for it), when there is this much of it at least, and this much at most
    /// (a search window of a few MiB takes one such read).
    static constexpr size_t kFillFrom = 4 * kSmallestRead;
    static constexpr size_t kShortestFill = 1 << 20;
    static constexpr size_t kLargestFill = 4 << 20;

    /// Pages of memory and of the file, in whose size the buffer lines them up.
    static constexpr size_t kPageSize = 4096;

    struct PageAlignedDelete {
        void operator()(uint8_t* bytes) const { ::operator delete[](bytes, std::align_val_t{kPageSize}); }
    };
    using PageAlignedBytes = std::unique_ptr<uint8_t[], PageAlignedDelete>;
    static PageAlignedBytes allocate(size_t size) {
        return PageAlignedBytes(static_cast<uint8_t*>(::operator new[](size, std::align_val_t{kPageSize})));
    }

    uint8_t* held() const { return buffer_.get() + lead_; }
    ByteSpan held_from(int64_t position) const {
        const auto offset = static_cast<uint64_t>(position - start_);
        return offset < filled_ ? ByteSpan(held() + offset, filled_ - offset) : ByteSpan();
    }
    ByteSpan load(int64_t position, size_t count);
    /// The bytes to read at once from `from` on, which is where an in-order reading of the file has got to;
    /// 0 for an ordinary read.
    size_t fill_size(int64_t from, size_t needed);
    int64_t read_into(int64_t from, std::span<uint8_t> room, size_t ordinary, bool fill);

    std::unique_ptr<ByteSource> source_;
    /// Left uncleared where the file has not been read into it: a read of 256 KiB into a short file would
    /// otherwise clear what it never fills.
    PageAlignedBytes buffer_;
    size_t capacity_ = 0;
    /// The byte at `start_` is held `lead_` bytes into the buffer, at the offset in its page that it has in
    /// the file's: the system copies a file's bytes out of its cache several times faster into memory of the
    /// same offset in the page than into memory a few bytes past it (on some processors).
    size_t lead_ = 0;
    int64_t start_ = 0;
    size_t filled_ = 0;
    size_t read_size_ = kSmallestRead;
    int64_t read_end_ = kNoReadEnd;
    bool failed_ = false;
    /// A read at once met a failure: the reading goes on with ordinary reads until the next seek.
    bool fill_failed_ = false;
    int64_t bounded_before_fills_;
    /// Bytes read in spans up to a bound.
    int64_t bounded_read_ = 0;
    std::unique_ptr<PartedReader> parts_;
};

}  // namespace trovix::mp2
