/*
 * Buffers pushed bytes and gives them out as coded frames by one of three rules: where a probe
 * finds frames, one frame for each push, or blocks of a set size. The callers push and then call
 * `next` until it answers nothing. The synced and block splitters read from a buffer by moving
 * `start_` forward, and `push` is where the bytes already read are erased.
 */
#include "modules/audio_core/frame_splitters.h"

namespace trovix::adec {
namespace {

/// The read position of a buffer moves on; what lies before it is dropped once it is worth the copy.
void compact(Bytes& buffer, size_t& start) {
    // Erasing moves all unread bytes, so it waits until everything is read, which costs nothing to
    // move, or until 65536 read bytes have gathered.
    if (start == 0 || (start < buffer.size() && start < (64u << 10))) return;
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(start));
    start = 0;
}

}  // namespace

SyncedFrameSplitter::SyncedFrameSplitter(std::unique_ptr<FrameProbe> probe, bool group_units)
    : probe_(std::move(probe)), group_units_(group_units) {}

void SyncedFrameSplitter::push(ByteSpan bytes) {
    if (bytes.empty()) return;
    compact(buffer_, start_);
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    // Input after an end makes an incomplete frame wait for more bytes again.
    ended_ = false;
}

void SyncedFrameSplitter::reset() {
    buffer_.clear();
    start_ = 0;
    ended_ = false;
    probe_->reset();
}

FrameStart SyncedFrameSplitter::probe_at(size_t at) { return probe_->start(ByteSpan(buffer_).subspan(at)); }

// Finds where the unit that starts at `start_` ends, taking in following frames that continue it:
// 1000 bytes and a dependent 500 end at `start_` + 1500. Null means that a following frame is
// still incomplete and more input may complete it.
std::optional<size_t> SyncedFrameSplitter::unit_end(const FrameStart& first) {
    size_t end = start_ + first.size;
    while (group_units_ && end < buffer_.size()) {
        const FrameStart following = probe_at(end);
        if (following.result == FrameStart::need_more && !ended_) return std::nullopt;
        if (following.result != FrameStart::frame || !following.continues_unit) break;
        if (end + following.size > buffer_.size()) {
            if (!ended_) return std::nullopt;
            break;
        }
        end += following.size;
    }
    return end;
}

std::optional<CodedAudioFrame> SyncedFrameSplitter::next() {
    while (start_ < buffer_.size()) {
        const FrameStart found = probe_at(start_);
        if (found.result == FrameStart::no_frame) {
            // One byte at a time, so that a frame behind stray bytes is found wherever it begins.
            ++start_;
            continue;
        }
        if (found.result == FrameStart::need_more || start_ + found.size > buffer_.size()) {
            if (!ended_) return std::nullopt;
            ++start_;  // Cut short by the end of the input: what follows may still hold a frame.
            continue;
        }
        const auto end = unit_end(found);
        // `start_` has not moved, so the next call probes the same unit again with more bytes.
        if (!end) return std::nullopt;
        // The information is that of the first frame, also when the bytes cover several.
        CodedAudioFrame frame = found.info;
        frame.bytes.assign(buffer_.begin() + static_cast<ptrdiff_t>(start_),
                           buffer_.begin() + static_cast<ptrdiff_t>(*end));
        start_ = *end;
        return frame;
    }
    return std::nullopt;
}

void PacketSplitter::push(ByteSpan bytes) {
    if (bytes.empty()) return;
    packets_.emplace_back(bytes.begin(), bytes.end());
    bytes_ += bytes.size();
}

std::optional<CodedAudioFrame> PacketSplitter::next() {
    if (packets_.empty()) return std::nullopt;
    CodedAudioFrame frame{.bytes = std::move(packets_.front())};
    packets_.pop_front();
    // Counted from `frame`, as the queue's own entry has been moved from and popped.
    bytes_ -= frame.bytes.size();
    return frame;
}

void PacketSplitter::reset() {
    packets_.clear();
    bytes_ = 0;
}

void BlockSplitter::push(ByteSpan bytes) {
    compact(buffer_, start_);
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<CodedAudioFrame> BlockSplitter::next() {
    const size_t left = buffer_.size() - start_;
    // Without a block size, all that is buffered makes one frame. With blocks of 10 and 25 bytes
    // buffered, two frames come out and 5 bytes wait for more.
    const size_t size = block_bytes_ ? block_bytes_ : left;
    if (left == 0 || left < size) return std::nullopt;
    CodedAudioFrame frame;
    frame.bytes.assign(buffer_.begin() + static_cast<ptrdiff_t>(start_),
                       buffer_.begin() + static_cast<ptrdiff_t>(start_ + size));
    start_ += size;
    return frame;
}

void BlockSplitter::reset() {
    buffer_.clear();
    start_ = 0;
}

}  // namespace trovix::adec
