/*
 * Scans a window for the next sync, testing only offsets that leave a whole sync window.
 */
#include "parsers/base/parser.h"

#include <algorithm>

namespace trovix::SPL {

void BaseParserSimple::SetData(ByteSpan data) {
    data_ = data;
    position_ = 0;
    sync_found_ = false;
}

ByteSpan BaseParserSimple::FindSync() {
    sync_found_ = false;
    if (GetRemaining() < sync_window_) return {};

    const size_t last = data_.size() - sync_window_;
    for (size_t at = position_; at <= last; ++at) {
        // May land beyond last when no candidate remains, hence the second bound check.
        at += FindCandidate(data_.subspan(at));
        if (at <= last && IsSync(data_.subspan(at))) {
            sync_found_ = true;
            position_ = at + sync_window_;
            return data_.subspan(at);
        }
    }
    position_ = last;
    return {};
}

size_t BaseParserSimple::Skip(size_t count) {
    const size_t available = GetAvailable();
    // Counts from the start of a found sync: at 10 with a window of 2, Skip(1) gives 11, not 13.
    position_ = data_.size() - available + std::min(count, available);
    sync_found_ = false;
    return available;
}

}  // namespace trovix::SPL
