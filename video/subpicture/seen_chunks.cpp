/*
 * Keeps the chunks in one array sorted by position, which lookups search by bisection. The note
 * functions add chunks and link each to the one the reader went to next. shown_at then follows
 * those links upwards and answers only where a chain reaches a later time, the known end or a
 * quiet stretch. A chunk must be entered before note_last or note_quiet names it, or the call does
 * nothing.
 */
#include "video/subpicture/seen_chunks.h"

#include <algorithm>

namespace trovix {

size_t SeenSubpictureChunks::index_of(int64_t position) const {
    const auto begin = chunks_.begin();
    // Only the first count_ entries are searched, as those behind them may be leftovers from
    // before a restart. A position above all of them gives count_.
    const auto found = std::lower_bound(begin, begin + static_cast<ptrdiff_t>(count_), position,
                                        [](const Chunk& chunk, int64_t at) { return chunk.position < at; });
    return static_cast<size_t>(found - begin);
}

SeenSubpictureChunks::Chunk* SeenSubpictureChunks::find(int64_t position) {
    const size_t index = index_of(position);
    return index < count_ && chunks_[index].position == position ? &chunks_[index] : nullptr;
}

const SeenSubpictureChunks::Chunk* SeenSubpictureChunks::find(int64_t position) const {
    const size_t index = index_of(position);
    return index < count_ && chunks_[index].position == position ? &chunks_[index] : nullptr;
}

SeenSubpictureChunks::Chunk* SeenSubpictureChunks::at(int64_t position, int64_t time) {
    // A known chunk keeps its first time and its link; the time passed in is ignored.
    if (Chunk* known = find(position)) return known;
    if (count_ == kMostChunks) {
        // Full: start over rather than keep chains with holes.
        count_ = 0;
        last_ = kUnknown;
        quiet_.reset();
    }
    // Looked up after the possible restart, which changes count_ and with it the place.
    const size_t index = index_of(position);
    // The ranges overlap, so the copy runs from the back. With positions 10, 30, 40 and a new 20,
    // index is 1 and 30 and 40 move up one slot.
    std::copy_backward(chunks_.begin() + static_cast<ptrdiff_t>(index),
                       chunks_.begin() + static_cast<ptrdiff_t>(count_),
                       chunks_.begin() + static_cast<ptrdiff_t>(count_ + 1));
    chunks_[index] = {.position = position, .time = time, .next = kUnknown};
    ++count_;
    return &chunks_[index];
}

void SeenSubpictureChunks::note_entered(int64_t position, int64_t time, int64_t left) {
    if (position < 0) return;
    // Adding the chunk may start the record over, and so lose the one left; look that up afterwards.
    at(position, time < 0 ? -1 : time);
    // Links lead only to higher positions, which lets shown_at walk the array forwards.
    if (left < 0 || left >= position) return;
    Chunk* before = find(left);
    if (before) before->next = position;
}

void SeenSubpictureChunks::note_last(int64_t position, const SeenEnd& end) {
    if (position < 0 || !find(position)) return;
    last_ = position;
    last_end_ = end;
}

void SeenSubpictureChunks::note_quiet(int64_t position, int64_t clock, int64_t resume) {
    const Chunk* chunk = find(position);
    if (!chunk || resume <= position || clock < 0) return;
    // A walk that stopped earlier from the same chunk tells less than the one kept.
    if (quiet_ && quiet_->position == position && quiet_->clock >= clock) return;
    quiet_ = Quiet{.position = position, .time = chunk->time, .clock = clock, .resume = resume};
}

bool SeenSubpictureChunks::known_last(int64_t position, const SeenEnd& end) const {
    return position >= 0 && last_ == position && last_end_ == end;
}

std::optional<int64_t> SeenSubpictureChunks::shown_at(int64_t time, const SeenEnd& end) const {
    std::optional<int64_t> shown;
    for (size_t index = 0; index < count_; ++index) {
        const Chunk& candidate = chunks_[index];
        if (candidate.time < 0 || candidate.time > time) continue;
        // Follow the chain past chunks without a time up to one with a later time, or the end.
        bool ends_shown = false;
        for (size_t step = index;;) {
            const Chunk& chunk = chunks_[step];
            const bool quiet_by_then = quiet_ && quiet_->position == chunk.position && time <= quiet_->clock;
            if (known_last(chunk.position, end) || quiet_by_then) {
                ends_shown = true;
                break;
            }
            // A link counts only while its target is the very next entry; a chunk entered between
            // the two later breaks the chain.
            if (chunk.next == kUnknown || step + 1 >= count_ || chunks_[step + 1].position != chunk.next)
                break;
            const Chunk& next = chunks_[++step];
            if (next.time > time) {
                ends_shown = true;
                break;
            }
            // That chunk gets its own turn as candidate.
            if (next.time >= 0) break;  // A later chunk that is shown by `time` too.
        }
        if (!ends_shown) continue;
        // With linked chunks timed 100, 300, 200, 400 and time 250, both 100 and 200 qualify, so
        // there is no answer.
        if (shown) return std::nullopt;
        shown = candidate.position;
    }
    return shown;
}

}  // namespace trovix
