/*
 * Makes the phases of a unit that shows one thing: its start, then a blank if it ends later.
 */
#include "modules/subpicture_core/subpicture.h"

namespace trovix::subpic {

Phases phases_of(std::shared_ptr<Shown> shown) {
    Phases phases;
    // Read before the pointer is moved away.
    const int64_t start = shown->start_time, end = shown->end_time;
    phases.push_back({start, std::move(shown)});
    if (end > start) phases.push_back({end, nullptr});
    return phases;
}

}  // namespace trovix::subpic
