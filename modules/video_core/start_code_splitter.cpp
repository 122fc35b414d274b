/*
 * Gathers pushed bytes in one buffer, finds the start codes and passes a segment to handle once
 * the next code, or finish, shows where it ends. From within handle the codec marks positions
 * through the protected methods, and cut turns them into a queued unit. Positions are indexes into
 * buffer_, so its front is erased by compact after the scan, not during it.
 */
#include "modules/video_core/start_code_splitter.h"

#include <algorithm>

#include "parsers/base/start_code.h"

namespace trovix::vdec {

void StartCodeSplitter::push(std::span<const uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    scan();
    if (buffer_.size() - unit_start_ > kMaxUnitBytes) finish();  // Cut where it stands.
    compact();
}

void StartCodeSplitter::finish() {
    const size_t end = buffer_.size();
    // The last segment has no start code after it, so the buffer's end closes it; it goes first,
    // as it may still add a picture or headers to the unit.
    if (segment_start_) handle({buffer_.data() + *segment_start_, end - *segment_start_}, *segment_start_);
    close_sequence(end);
    cut(end);
    // Must come before compact: this position now lies before unit_start_, and the subtraction
    // there would wrap.
    segment_start_.reset();
    search_from_ = end;
    compact();
}

std::optional<CodedUnit> StartCodeSplitter::next() {
    if (units_.empty()) return std::nullopt;
    std::optional<CodedUnit> unit(std::move(units_.front()));
    units_.pop_front();
    return unit;
}

void StartCodeSplitter::reset() {
    buffer_.clear();
    buffer_offset_ = 0;
    unit_start_ = search_from_ = 0;
    segment_start_.reset();
    unit_ = CodedUnit();
    sequence_begin_.reset();
    sequence_end_.reset();
    units_.clear();
}

size_t StartCodeSplitter::find_code(std::span<const uint8_t> bytes, size_t from) const {
    return SPL::find_start_code(bytes, from);
}

void StartCodeSplitter::scan() {
    for (;;) {
        const size_t at = find_code(buffer_, search_from_);
        // Also true for a code whose fourth byte has not arrived; the search then resumes at its
        // first byte.
        if (at + kCodeSize > buffer_.size()) {
            // Two zero bytes at the end may begin a start code.
            const size_t resume = at < buffer_.size() ? at : std::max(buffer_.size(), size_t{2}) - 2;
            // Not back into the open segment's own code: with a segment at 6 of 10 bytes and
            // nothing found, resume is 8 but the search goes on from 10.
            search_from_ = std::max({resume, unit_start_, segment_start_ ? *segment_start_ + kCodeSize : 0});
            if (!segment_start_)
                unit_start_ = search_from_;  // Nothing before a start code belongs to a unit.
            return;
        }
        if (segment_start_) {
            handle({buffer_.data() + *segment_start_, at - *segment_start_}, *segment_start_);
        } else {
            unit_start_ = at;
        }
        segment_start_ = at;
        search_from_ = at + kCodeSize;
    }
}

void StartCodeSplitter::cut(size_t at) {
    // Bytes with neither a picture nor sequence headers are dropped, yet the next unit still
    // starts at the cut.
    if (unit_.has_picture || unit_.sequence) {
        const uint8_t* bytes = buffer_.data();
        unit_.bytes.assign(bytes + unit_start_, bytes + at);
        if (unit_.sequence && sequence_begin_) {
            // Headers that were not closed run to the end of the unit.
            unit_.sequence->bytes.assign(bytes + *sequence_begin_, bytes + sequence_end_.value_or(at));
        }
        units_.push_back(std::move(unit_));
    }
    unit_ = CodedUnit();
    sequence_begin_.reset();
    sequence_end_.reset();
    unit_start_ = at;
}

SequenceHeaders& StartCodeSplitter::begin_sequence(size_t at) {
    if (!unit_.sequence) unit_.sequence = std::make_unique<SequenceHeaders>();
    // An earlier mark_sequence_start keeps its place, so the headers' bytes include what was
    // marked ahead of them.
    if (!sequence_begin_) sequence_begin_ = at;
    return *unit_.sequence;
}

void StartCodeSplitter::mark_sequence_start(size_t at) {
    if (!sequence_begin_) sequence_begin_ = at;
}

void StartCodeSplitter::close_sequence(size_t at) {
    if (sequence_begin_ && !sequence_end_) sequence_end_ = at;
}

void StartCodeSplitter::begin_picture(size_t at) {
    unit_.has_picture = true;
    // Counted in the stream, not the buffer: with 1000 bytes already dropped, 20 becomes 1020.
    unit_.picture_offset = buffer_offset_ + at;
}

void StartCodeSplitter::drop_before(size_t at) {
    if (unit_.has_picture || unit_.sequence) return;
    unit_start_ = std::max(unit_start_, at);
    sequence_begin_.reset();
    sequence_end_.reset();
}

void StartCodeSplitter::compact() {
    if (unit_start_ == 0) return;
    const size_t dropped = unit_start_;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(dropped));
    buffer_offset_ += dropped;
    unit_start_ = 0;
    search_from_ -= std::min(search_from_, dropped);
    for (auto* position : {&segment_start_, &sequence_begin_, &sequence_end_}) {
        // Set positions must not lie before unit_start_; with 100 bytes dropped, 140 becomes 40.
        if (*position) *position = **position - dropped;
    }
}

}  // namespace trovix::vdec
