#include "modules/video_core/time_marks.h"

namespace trovix::vdec {

void TimeMarks::add(uint64_t offset, const decoder_time& time) { marks_.push_back({offset, time, false}); }

decoder_time TimeMarks::claim(uint64_t picture_offset) {
    // The last time sent before the picture header; the ones before it belong to no picture.
    size_t last = 0;
    while (last < marks_.size() && marks_[last].offset <= picture_offset) ++last;
    if (last == 0) return {.time = TROVIX_NO_TIME};
    marks_.erase(marks_.begin(), marks_.begin() + static_cast<ptrdiff_t>(last - 1));

    Mark& mark = marks_.front();
    decoder_time time = mark.time;
    if (mark.claimed) time.time = TROVIX_NO_TIME;
    mark.claimed = true;
    return time;
}

}  // namespace trovix::vdec
