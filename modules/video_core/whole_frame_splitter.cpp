/*
 * Collects the pushed bytes in one buffer and turns each whole frame in it into a queued unit. The
 * scan asks find_frame for a place and measure for the length there, both supplied by the derived
 * class; emit copies the frame out and has describe fill in its records, and compact then drops
 * what was passed. Positions are relative to the buffer, so buffer_offset_ has to grow by just
 * what compact erases.
 */
#include "modules/video_core/whole_frame_splitter.h"

#include <algorithm>
#include <cstring>

namespace trovix::vdec {

void WholeFrameSplitter::push(std::span<const uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    scan();
    compact();
}

void WholeFrameSplitter::finish() {
    scan();
    // A frame cut short is answered too, as one that cannot be decoded whole.
    const size_t begin = find_frame(buffer_, position_);
    if (begin < buffer_.size() && measure(std::span(buffer_).subspan(begin)).measure == Measure::need_more) {
        emit(begin, buffer_.size());
    }
    position_ = buffer_.size();
    compact();
}

std::optional<CodedUnit> WholeFrameSplitter::next() {
    if (units_.empty()) return std::nullopt;
    std::optional<CodedUnit> unit(std::move(units_.front()));
    units_.pop_front();
    return unit;
}

void WholeFrameSplitter::reset() {
    buffer_.clear();
    buffer_offset_ = 0;
    position_ = 0;
    units_.clear();
    // With the format zeroed, the next frame is not compared with one from before the reset and
    // can bring its sequence again.
    last_format_ = {};
}

uint32_t WholeFrameSplitter::command(uint32_t, uint32_t code, const void*, uint32_t) {
    return code == DECODER_INIT_FRAME_PARSER ? 0 : BUFSTREAM_NOT_SERVED;
}

void WholeFrameSplitter::scan() {
    for (;;) {
        const size_t begin = find_frame(buffer_, position_);
        if (begin >= buffer_.size()) {
            // Keeps the tail that may begin a frame: with 10 bytes, a tail of 3 and position_ 0
            // the search goes on at 7. The max stops it from going back over bytes already passed.
            position_ = std::max(position_, buffer_.size() - std::min(buffer_.size(), kept_tail()));
            return;
        }
        const Extent extent = measure(std::span(buffer_).subspan(begin));
        switch (extent.measure) {
            case Measure::need_more: position_ = begin; return;
            // One byte on, or find_frame could give the same place again and the loop would not
            // end.
            case Measure::no_frame: position_ = begin + 1; break;
            case Measure::frame:
                emit(begin, begin + extent.size);
                position_ = begin + extent.size;
                break;
        }
    }
}

void WholeFrameSplitter::emit(size_t begin, size_t end) {
    CodedUnit unit;
    unit.bytes.assign(buffer_.begin() + static_cast<ptrdiff_t>(begin),
                      buffer_.begin() + static_cast<ptrdiff_t>(end));
    unit.has_picture = true;
    unit.picture_offset = buffer_offset_ + begin;
    unit.picture_kind = VIDEO_PICTURE_I;
    unit.picture = {.picture_coding_type = VIDEO_PICTURE_I,
                    .picture_type = VIDEO_PICTURE_I,
                    .picture_structure = VIDEO_FRAME_PICTURE,
                    .top_field_first = 1,
                    .progressive_frame = 1};
    if (describe(unit.bytes, unit) && unit.sequence) {
        // A frame of another format than the one before begins a sequence of its own.
        if (std::memcmp(&unit.sequence->format, &last_format_, sizeof last_format_) == 0) {
            unit.sequence.reset();
        } else {
            last_format_ = unit.sequence->format;
        }
    } else {
        // Headers that could not be read give no sequence, and last_format_ stays as it was.
        unit.sequence.reset();
    }
    units_.push_back(std::move(unit));
}

void WholeFrameSplitter::compact() {
    const size_t dropped = std::min(position_, buffer_.size());
    if (dropped == 0) return;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(dropped));
    buffer_offset_ += dropped;
    position_ -= dropped;
}

}  // namespace trovix::vdec
