// The units that a decoder has been fed, and what they show when.
#pragma once

#include <deque>

#include "modules/subpicture_core/subpicture.h"

namespace trovix::subpic {

class Timeline {
public:
    /// A unit from `time` on, which replaces what the units before it show from then on.
    void add(int64_t time, Phases phases);
    void clear();

    /// The time of the last unit added; INT64_MIN before the first.
    int64_t reach() const;
    /// What is shown at `time`, or null. Units before the one that shows at `time` are dropped.
    std::shared_ptr<Shown> shown_at(int64_t time);

private:
    struct Unit {
        int64_t time;
        Phases phases;
    };
    std::deque<Unit> units_;
};

}  // namespace trovix::subpic
