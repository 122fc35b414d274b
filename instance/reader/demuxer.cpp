/*
 * Keeps the hosts of the attached readers under one recursive lock and picks the one to hear the
 * module, even in the midst of a call.
 */
#include "instance/reader/demuxer.h"

#include <algorithm>

namespace trovix {

const Host* Demuxer::listener() {
    const std::lock_guard hold(lock_);
    if (!speakers_.empty()) return speakers_.back();
    return readers_.empty() ? nullptr : readers_.back();
}

void Demuxer::join(const Host& reader) {
    const std::lock_guard hold(lock_);
    readers_.push_back(&reader);
}

void Demuxer::leave(const Host& reader) {
    const std::lock_guard hold(lock_);
    // With A, B, A, leaving A drops the last.
    const auto found = std::find(readers_.rbegin(), readers_.rend(), &reader);
    if (found != readers_.rend()) readers_.erase(std::next(found).base());
}

}  // namespace trovix
