#include "modules/subpicture_core/timeline.h"

#include <limits>

namespace trovix::subpic {
namespace {

/// A caller that feeds far ahead of what it shows loses the oldest units, not its memory.
constexpr size_t kMostUnits = 64;

}  // namespace

void Timeline::add(int64_t time, Phases phases) {
    if (units_.size() == kMostUnits) units_.pop_front();
    units_.push_back({time, std::move(phases)});
}

void Timeline::clear() { units_.clear(); }

int64_t Timeline::reach() const {
    return units_.empty() ? std::numeric_limits<int64_t>::min() : units_.back().time;
}

std::shared_ptr<Shown> Timeline::shown_at(int64_t time) {
    // The last unit fed that has begun; the times of a stream may go back, and feeding order decides.
    size_t active = units_.size();
    while (active > 0 && units_[active - 1].time > time) --active;
    if (active == 0) return nullptr;
    units_.erase(units_.begin(), units_.begin() + static_cast<ptrdiff_t>(active - 1));
    std::shared_ptr<Shown> shown;
    for (const Phase& phase : units_.front().phases) {
        if (phase.begin > time) break;
        shown = phase.shown;
    }
    return shown;
}

}  // namespace trovix::subpic
