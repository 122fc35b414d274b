/*
 * Refills the window's single buffer when `at` finds too few bytes held. `load` keeps the bytes it
 * already has from the position on, picks a read size, and has `read_into` append the rest behind
 * them. `fill_size` decides whether a bounded span is instead read at once through the
 * PartedReader, and a failure there turns such reads off until a load that is out of order.
 */
#include "modules/mp2_demux/packets/file_window.h"

#include <algorithm>
#include <cstring>

namespace trovix::mp2 {

// With `filled_` at 0 nothing counts as held and the next load is out of order, so reading
// restarts at the smallest size and with a new buffer.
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
    if (!in_order) fill_failed_ = false;

    const ByteSpan kept = held_from(position);
    const int64_t from = position + static_cast<int64_t>(kept.size());
    const size_t ahead =
        read_end_ > from ? static_cast<size_t>(std::min<int64_t>(read_end_ - from, read_size_)) : 0;
    const size_t ordinary = std::max(count - kept.size(), ahead);
    const size_t fill = in_order ? fill_size(from, ordinary) : 0;
    const size_t wanted = std::max(ordinary, fill);
    // Position 5000 gives a lead of 904, its offset in the file's second page.
    const auto lead = static_cast<size_t>(static_cast<uint64_t>(position) % kPageSize);
    if (capacity_ < lead + kept.size() + wanted) {
        PageAlignedBytes larger = allocate(lead + kept.size() + wanted);
        if (!kept.empty()) std::memcpy(larger.get() + lead, kept.data(), kept.size());
        buffer_ = std::move(larger);
        capacity_ = lead + kept.size() + wanted;
    } else if (!kept.empty()) {
        // Old and new place can overlap within the one buffer, hence memmove.
        std::memmove(buffer_.get() + lead, kept.data(), kept.size());
    }
    start_ = position;
    lead_ = lead;
    filled_ = kept.size();

    const std::span<uint8_t> room(held() + filled_, wanted);
    const int64_t received = read_into(from, room, ordinary, fill > 0);
    failed_ = received < 0;
    if (!failed_) filled_ += received;
    if (!failed_ && read_end_ != kNoReadEnd) bounded_read_ += received;
    return held_from(position);
}

size_t FileWindow::fill_size(int64_t from, size_t needed) {
    // After a seek the reads are 32, 64 and 128 KiB, so the third is the first to reach kFillFrom.
    if (bounded_read_ < bounded_before_fills_ || read_size_ < kFillFrom || read_end_ == kNoReadEnd ||
        fill_failed_ || !source_ || !source_->reads_at_from_threads())
        return 0;
    // No further than the file reaches now: the end of a file that grows is read as it comes, not in parts
    // that could each meet another end.
    const int64_t size = source_->size();
    const int64_t rest = std::min({read_end_ - from, size - from, static_cast<int64_t>(kLargestFill)});
    // With 3 MiB left to the bound all of it is read; with 600 KiB left the ordinary read goes on.
    // A file that ends before `from` makes `rest` negative and also ends here.
    if (rest < static_cast<int64_t>(std::max(kShortestFill, needed))) return 0;
    return static_cast<size_t>(rest);
}

int64_t FileWindow::read_into(int64_t from, std::span<uint8_t> room, size_t ordinary, bool fill) {
    if (!source_) return -1;
    if (!fill) return source_->read_at(from, room);
    if (!parts_) parts_ = std::make_unique<PartedReader>();
    const int64_t received = parts_->read_at(*source_, from, room);
    if (received >= 0) return received;
    // The file fails somewhere in the span: the ordinary read tells whether the bytes asked for can be had.
    fill_failed_ = true;
    return source_->read_at(from, room.first(ordinary));
}

}  // namespace trovix::mp2
