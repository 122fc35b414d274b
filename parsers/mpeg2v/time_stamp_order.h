// Whether the time stamps of MPEG-1/2 video follow the order of decoding instead of the order of display.
#pragma once

#include <cstdint>

namespace trovix::SPL_VES {

/// A B picture is shown before the anchor picture that it follows in decoding (ISO/IEC 13818-2 6.1.1.11), so
/// its presentation time is the smaller of the two. Some muxers stamp each picture with the time at which it
/// is decoded instead: there the B picture's time is the larger one. The first B picture that has a time,
/// after an anchor picture that has one, decides.
class TimeStampOrder {
public:
    enum class Verdict { kUnknown, kDisplayOrder, kDecodeOrder };

    /// The next picture in decoding order: its picture_coding_type and its time stamp (negative when it has
    /// none). Answers the verdict so far, which does not change once it is known.
    Verdict Add(uint8_t picture_coding_type, int64_t time);

    Verdict verdict() const { return verdict_; }

private:
    int64_t anchor_time_ = -1;
    Verdict verdict_ = Verdict::kUnknown;
};

}  // namespace trovix::SPL_VES
