#include "modules/mp2_demux/packets/file_window.h"

#include <algorithm>
#include <cstring>

namespace trovix::mp2 {

void FileWindow::replace_source(std::unique_ptr<ByteSource> source) {
    source_ = std::move(source);
    buffer_.reset();
    capacity_ = 0;
    filled_ = 0;
}

ByteSpan FileWindow::load(int64_t position, size_t count) {
    const bool in_order =
        filled_ > 0 && position >= start_ && position - start_ <= static_cast<int64_t>(filled_ + read_size_);
    read_size_ = in_order ? std::min(2 * read_size_, kLargestRead) : kSmallestRead;

    const ByteSpan kept = held_from(position);
    if (!kept.empty()) std::memmove(buffer_.get(), kept.data(), kept.size());
    start_ = position;
    filled_ = kept.size();

    const int64_t from = start_ + static_cast<int64_t>(filled_);
    const size_t ahead =
        read_end_ > from ? static_cast<size_t>(std::min<int64_t>(read_end_ - from, read_size_)) : 0;
    const size_t wanted = std::max(count - filled_, ahead);
    if (capacity_ < filled_ + wanted) {
        auto larger = std::make_unique_for_overwrite<uint8_t[]>(filled_ + wanted);
        if (filled_ > 0) std::memcpy(larger.get(), buffer_.get(), filled_);
        buffer_ = std::move(larger);
        capacity_ = filled_ + wanted;
    }
    const std::span<uint8_t> room(buffer_.get() + filled_, wanted);
    const int64_t received = source_ ? source_->read_at(from, room) : -1;
    failed_ = received < 0;
    if (!failed_) filled_ += received;
    return held_from(position);
}

}  // namespace trovix::mp2
