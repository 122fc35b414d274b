// The times that come with the input, and the pictures that they belong to.
#pragma once

#include <trovix/module/decoder.h>

#include <deque>

namespace trovix::vdec {

/// A time belongs to the first picture whose header begins in the bytes that follow it (as a PES packet's
/// time stamp does, ISO/IEC 13818-1 2.4.3.7). A later picture of the same bytes gets no time of its own but
/// the values sent with them.
class TimeMarks {
public:
    /// `offset` counts the bytes taken before the time was sent.
    void add(uint64_t offset, const decoder_time& time);
    decoder_time claim(uint64_t picture_offset);
    void clear() { marks_.clear(); }

private:
    struct Mark {
        uint64_t offset;
        decoder_time time;
        bool claimed;
    };
    std::deque<Mark> marks_;
};

}  // namespace trovix::vdec
